// Header texts of a mail: which character set holds a text, encoded words, RFC 2231 parameters
// and the folding of long header lines. Shared by the composer and the address list reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrel::documents::mail_text {

bool IsAscii(std::string_view s);

// True when Windows-1251 holds every character of the UTF-8 text.
bool FitsCp1251(std::string_view utf8);

// The text's own form in the named character set ("windows-1251" or "utf-8").
std::string InCharset(std::string_view utf8, std::string_view charset);

// "windows-1251" when it holds the text, else "utf-8".
std::string_view CharsetFor(std::string_view utf8);

// The text for a file name parameter in plain ASCII: every other character, a quote or a
// backslash becomes '_'.
std::string AsciiFallback(std::string_view utf8);

// `name`="value" for an ASCII value; otherwise the RFC 2231 form name*=charset''%XX…, cut into
// numbered sections (name*0*=…; name*1*=…) between characters when long. Each element is one
// parameter, ready to be joined with ";" and folding whitespace.
std::vector<std::string> Parameter(std::string_view name, std::string_view utf8);

// `head` (e.g. "Subject:") followed by the pieces separated by blanks, folded before a piece
// that would make the line longer than 78 characters (never before the first piece).
std::string Fold(std::string_view head, const std::vector<std::string>& pieces);

}  // namespace tavrel::documents::mail_text
