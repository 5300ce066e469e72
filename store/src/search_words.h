// The words of a text as the store searches them, one splitter for both engines: runs of
// letters and digits (combining marks dropped, so "че́к" is "чек"), in lower case, ё as е, Latin
// letters without diacritics, full-width letters and digits as ASCII ones; every punctuation mark
// and symbol separates words. Both engines index these words and each document keeps them for
// the check of its block (PostgreSQL's own text parser would cost more than the rest of an import
// together). SQLite's FTS5 (unicode61) reads each of them as the one word it is, so a searched
// "16.12.2026" becomes the words 16, 12 and 2026 for both.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database.h"
#include "quillet/types.h"

namespace store::detail {

// Appends the words of `text` to `out`, each followed by one blank.
void AppendSearchWords(std::string_view text, std::string& out);

// The words of `text`, one string each.
std::vector<std::string> SearchWords(std::string_view text);
// The same words as earlier versions of the store made them (ё kept, full-width letters kept),
// for the words that documents and shapes kept before still hold.
std::vector<std::string> LegacySearchWords(std::string_view text);

// `word` as a term of the engine's text query (an FTS5 query or a tsquery): quoted, never read as
// query syntax.
std::string QueryTerm(Dialect dialect, std::string_view word);

// The word standing in a document's index entry for the words of its shape (the tags' names).
// It starts with a private-use character, which FTS5 counts as a letter (PostgreSQL takes the
// program's words as they are) and which no document's text holds (their texts come from 8-bit
// code pages).
// SQLite names a shape by its row's id, PostgreSQL by the start of its names' SHA-256, which an
// import knows before the shape has a row.
std::string ShapeWord(std::int64_t shape);
std::string ShapeWord(std::span<const uchar> digest);

}  // namespace store::detail
