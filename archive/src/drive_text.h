// The drive's text fields as the download workers keep them.
#pragma once

#include <cstddef>
#include <string>

#include "quillet/text.h"

namespace sorrel {

// A drive text without its trailing blanks.
inline std::string TrimRight(const char* text) {
    std::string s(text);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Copies `text` into a fixed field, NUL-terminated and cut to fit before a whole character: a
// drive's Russian text takes two or three bytes a character, more than some fields hold.
template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    CopyBounded(text, field, N);
}

}  // namespace sorrel
