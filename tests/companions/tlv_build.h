// Building TLV records in tests from tag/value lists, as the format's tables describe them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "quillet/codepage.h"
#include "quillet/types.h"

namespace tlvb {

using Bytes = std::vector<uchar>;

inline Bytes Field(ushort tag, const Bytes& value) {
    Bytes out = {uchar(tag), uchar(tag >> 8), uchar(value.size()), uchar(value.size() >> 8)};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// Unsigned little-endian in `width` bytes (byte, integer, enumeration, bitmask, UnixTime).
inline Bytes U(ushort tag, std::uint64_t value, std::size_t width) {
    Bytes v;
    for (std::size_t i = 0; i < width; ++i) v.push_back(uchar(value >> (8 * i)));
    return Field(tag, v);
}

// VLN: as few bytes as the number needs, at least one.
inline Bytes M(ushort tag, std::uint64_t kopecks) {
    Bytes v;
    do {
        v.push_back(uchar(kopecks));
        kopecks >>= 8;
    } while (kopecks != 0);
    return Field(tag, v);
}

// FVLN: the digits after the point, then the number in as few bytes as it needs.
inline Bytes Q(ushort tag, uchar point, std::uint64_t number) {
    Bytes v = {point};
    do {
        v.push_back(uchar(number));
        number >>= 8;
    } while (number != 0);
    return Field(tag, v);
}

// A text of the format: code page 866.
inline Bytes S(ushort tag, std::string_view utf8) {
    const std::string text = Utf8ToCp866(utf8);
    return Field(tag, Bytes(text.begin(), text.end()));
}

// The drive's fiscal sign: six bytes, the sign big-endian in the last four.
inline Bytes Sign(ushort tag, std::uint32_t sign) {
    return Field(tag, {0, 0, uchar(sign >> 24), uchar(sign >> 16), uchar(sign >> 8), uchar(sign)});
}

inline Bytes St(ushort tag, std::initializer_list<Bytes> children) {
    Bytes v;
    for (const Bytes& c : children) v.insert(v.end(), c.begin(), c.end());
    return Field(tag, v);
}

}  // namespace tlvb
