// Documents from outside issuers may be written in Windows-1251 and say so in their XML
// declaration; the XML reader knows only the Unicode encodings and Latin-1, and would take such a
// text for UTF-8. The text is therefore converted before it is parsed.
#pragma once

#include <string>

namespace tavrel::documents {

// Turns a document declared as Windows-1251 into UTF-8 (declaration included). Documents in an
// encoding the XML reader handles itself (UTF-8, UTF-16, UTF-32, ISO-8859-1, or no declaration)
// stay as they are. False, with `reason` set, for any other declared encoding.
bool DocumentToUtf8(std::string& xml, std::string& reason);

}  // namespace tavrel::documents
