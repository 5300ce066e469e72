// UTF-8 inside the program, UTF-16 at every Windows call: the conversions the Windows platform
// files of every library share. Built only for Windows; no portable code includes this header.
#pragma once

#include <string>
#include <string_view>

namespace quillet::windows {

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring Widen(std::string_view utf8);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Narrow(std::wstring_view utf16);
// The text of a Windows error code (GetLastError), in UTF-8, without the trailing line break.
std::string ErrorText(unsigned long code);

}  // namespace quillet::windows
