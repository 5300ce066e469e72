// Hashing for maps keyed by text that are looked up by a string_view without making a string:
// std::unordered_map<std::string, T, TextHash, std::equal_to<>>.
#pragma once

#include <functional>
#include <string_view>

namespace store::detail {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace store::detail
