// The words of a text as the store searches them: runs of letters and digits, in lower case
// (Cyrillic too). PostgreSQL indexes these words, made here rather than by the server's
// text parser, which costs more than the rest of an import together; SQLite's FTS5 splits a text
// the same way, so a searched "16.12.2026" becomes the words 16, 12 and 2026 for both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace store::detail {

// Appends the words of `text` to `out`, each followed by one blank.
void AppendSearchWords(std::string_view text, std::string& out);

// A tsquery holding every word of `words` (all of them must be there); empty when there is none.
std::string PostgresQuery(std::string_view words);

// The words of `text`, one string each.
std::vector<std::string> SearchWords(std::string_view text);

// `word` as an FTS5 term: quoted, never read as query syntax.
std::string FtsTerm(std::string_view word);

// SQLite: the word standing in a document's index entry for the words of its shape (the tags'
// names). It starts with a private-use character, which FTS5 counts as a letter and which no
// document's text holds (their texts come from 8-bit code pages).
std::string ShapeWord(std::int64_t shape);

}  // namespace store::detail
