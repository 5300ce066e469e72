#include "wire.h"

#include <algorithm>

namespace fnemu {

Writer& Writer::Byte(std::uint8_t v) {
    out_.push_back(v);
    return *this;
}
Writer& Writer::Word(std::uint16_t v) {
    return Uint(v, 2);
}
Writer& Writer::Dword(std::uint32_t v) {
    return Uint(v, 4);
}
Writer& Writer::Uint(std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) out_.push_back(std::uint8_t(v >> (8 * i)));
    return *this;
}
Writer& Writer::DateTime(Moment m) {
    std::uint8_t b[5];
    PutFnDateTime(b, m);
    out_.insert(out_.end(), b, b + 5);
    return *this;
}
Writer& Writer::Date(Moment m) {
    std::uint8_t b[3];
    PutPlainDate(b, m);
    out_.insert(out_.end(), b, b + 3);
    return *this;
}
Writer& Writer::Text(std::string_view utf8, std::size_t width) {
    std::string t = ToCp866(utf8);
    t.resize(width, ' ');
    out_.insert(out_.end(), t.begin(), t.end());
    return *this;
}
Writer& Writer::Bytes(std::span<const std::uint8_t> b) {
    out_.insert(out_.end(), b.begin(), b.end());
    return *this;
}
Writer& Writer::Fill(std::uint8_t v, std::size_t n) {
    out_.insert(out_.end(), n, v);
    return *this;
}
Writer& Writer::Tlv(std::uint16_t tag, std::span<const std::uint8_t> value) {
    Word(tag).Word(std::uint16_t(value.size()));
    return Bytes(value);
}
Writer& Writer::TlvText(std::uint16_t tag, std::string_view utf8) {
    const std::string t = ToCp866(utf8);
    return Tlv(tag, std::span(reinterpret_cast<const std::uint8_t*>(t.data()), t.size()));
}
Writer& Writer::TlvUint(std::uint16_t tag, std::uint64_t v, int width) {
    Word(tag).Word(std::uint16_t(width));
    return Uint(v, width);
}
Writer& Writer::TlvUnixTime(std::uint16_t tag, Moment m) {
    return TlvUint(tag, m, 4);
}

bool Reader::Byte(std::uint8_t& v) {
    if (Left() < 1) return false;
    v = in_[pos_++];
    return true;
}
bool Reader::Word(std::uint16_t& v) {
    if (Left() < 2) return false;
    v = std::uint16_t(in_[pos_] | (in_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
}
bool Reader::Dword(std::uint32_t& v) {
    if (Left() < 4) return false;
    v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | in_[pos_ + i];
    pos_ += 4;
    return true;
}

}  // namespace fnemu
