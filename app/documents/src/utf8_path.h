// File names inside the program are UTF-8 strings; std::filesystem needs to be told so, or a
// Windows build would read them in the ANSI code page.
#pragma once

#include <filesystem>
#include <string_view>

namespace tavrel::documents {

inline std::filesystem::path PathFromUtf8(std::string_view name) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

}  // namespace tavrel::documents
