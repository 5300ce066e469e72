// The words of a text as the store searches them: runs of letters and digits, in lower case
// (Cyrillic too). PostgreSQL indexes these words, made here rather than by the server's
// text parser, which costs more than the rest of an import together; SQLite's FTS5 splits a text
// the same way, so a searched "16.12.2026" becomes the words 16, 12 and 2026 for both.
#pragma once

#include <string>
#include <string_view>

namespace store::detail {

// Appends the words of `text` to `out`, each followed by one blank.
void AppendSearchWords(std::string_view text, std::string& out);

// A tsquery holding every word of `words` (all of them must be there); empty when there is none.
std::string PostgresQuery(std::string_view words);

// The same as an FTS5 query: every word a quoted term, none read as query syntax; without
// words, a query that matches nothing.
std::string FtsQuery(std::string_view words);

}  // namespace store::detail
