// Field encodings of the drive's answers and requests: little-endian integers, FNDateTime and
// plain dates, 5-byte amounts, fixed-width code page 866 texts, TLV structures. The checksums,
// date records and code-page conversion come from Quillet; this file only lays them out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fnemu/scenario.h"

namespace fnemu {

// CRC-16/CCITT-FALSE of a frame's length field, code and data.
std::uint16_t FrameCrc(std::span<const std::uint8_t> bytes);
// Stamps a record that carries its own CRC in bytes 2-3 (computed over the other bytes).
void StampRecordCrc(std::span<std::uint8_t> record);
// UTF-8 to code page 866; characters without a code page 866 form become '?'.
std::string ToCp866(std::string_view utf8);
// 5-byte FNDateTime: year - 2000, month, day, hour, minute as plain values.
void PutFnDateTime(std::uint8_t* out, Moment m);
// 3-byte plain date: year - 2000, month, day.
void PutPlainDate(std::uint8_t* out, Moment m);

// Appends answer fields.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
    Writer& Byte(std::uint8_t v);
    Writer& Word(std::uint16_t v);
    Writer& Dword(std::uint32_t v);
    Writer& Uint(std::uint64_t v, int width);  // little-endian, `width` bytes
    Writer& Amount(std::uint64_t hundredths) { return Uint(hundredths, 5); }
    Writer& DateTime(Moment m);                              // FNDateTime
    Writer& Date(Moment m);                                  // plain date
    Writer& Text(std::string_view utf8, std::size_t width);  // cp866, padded with blanks
    Writer& Bytes(std::span<const std::uint8_t> b);
    Writer& Fill(std::uint8_t v, std::size_t n);
    // One TLV: 2-byte tag, 2-byte length, value.
    Writer& Tlv(std::uint16_t tag, std::span<const std::uint8_t> value);
    Writer& TlvText(std::uint16_t tag, std::string_view utf8);  // cp866, unpadded
    Writer& TlvUint(std::uint16_t tag, std::uint64_t v, int width);
    Writer& TlvUnixTime(std::uint16_t tag, Moment m);
    std::size_t Size() const { return out_.size(); }

private:
    std::vector<std::uint8_t>& out_;
};

// Reads request fields; every read past the end fails the whole request.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
    bool Byte(std::uint8_t& v);
    bool Word(std::uint16_t& v);
    bool Dword(std::uint32_t& v);
    std::size_t Left() const { return in_.size() - pos_; }
    std::span<const std::uint8_t> Rest() const { return in_.subspan(pos_); }

private:
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
};

}  // namespace fnemu
