// The drive's text fields as the download workers keep them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace sorrel {

// A drive text without its trailing blanks.
inline std::string TrimRight(const char* text) {
    std::string s(text);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Copies `text` into a fixed field, cut to fit and NUL-terminated.
template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

}  // namespace sorrel
