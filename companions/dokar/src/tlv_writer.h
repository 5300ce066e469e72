// A bounded TLV writer over a caller's buffer: every Put checks the room left and a failed one
// marks the writer as overflowed, so callers check once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "dokar/tlv_format.h"

namespace dokar {

class TlvWriter {
public:
    explicit TlvWriter(std::span<uchar> out) : out_(out) {}

    bool Ok() const { return !overflow_; }
    std::size_t Size() const { return pos_; }

    void Put(ushort tag, std::span<const uchar> value);
    // Unsigned integer in exactly `width` bytes (the fixed-width fields).
    void PutFixed(ushort tag, std::uint64_t value, std::size_t width);
    // Unsigned integer in as few bytes as it needs, at least one (amounts, like the format's VLN).
    void PutVarying(ushort tag, std::uint64_t value);
    // UTF-8 text stored as code page 866, trailing blanks dropped.
    void PutText(ushort tag, std::string_view utf8);
    // Bytes copied as they are (already TLV).
    void PutRaw(std::span<const uchar> bytes);

    // A nested structure: Begin reserves its head, End fills in the length.
    std::size_t Begin(ushort tag);
    void End(std::size_t head);

private:
    uchar* Reserve(std::size_t n);

    std::span<uchar> out_;
    std::size_t pos_ = 0;
    bool overflow_ = false;
};

// True when `bytes` is a whole sequence of TLV records (every length inside the bytes).
bool IsTlvSequence(std::span<const uchar> bytes);

}  // namespace dokar
