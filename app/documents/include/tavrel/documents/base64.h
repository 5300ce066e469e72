// Base64 (RFC 4648): the standard alphabet with '=' fill, as MIME and its encoded words use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tavrel::documents {

// Characters of the encoding of `size` bytes (no line breaks).
constexpr std::size_t Base64Size(std::size_t size) {
    return (size + 2) / 3 * 4;
}

// The whole encoding on one line.
std::string Base64Encode(std::span<const std::uint8_t> data);

// The encoding cut into lines of `lineLength` characters (rounded down to a multiple of 4; at
// least 4), each ended by CR LF, as a MIME body carries it. Empty data gives an empty text.
std::string Base64EncodeLines(std::span<const std::uint8_t> data, std::size_t lineLength = 76);

}  // namespace tavrel::documents
