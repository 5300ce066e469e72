/*
 * Put writes each count, length and integer into data_ highest byte first, as the format demands,
 * and the caller keeps the order: rows with their values, then End.
 */
#include "copy_rows.h"

namespace store::detail {

namespace {
// The explicit length keeps the final zero byte, which a plain C string would lose.
constexpr std::string_view kSignature("PGCOPY\n\377\r\n\0", 11);
}

CopyRows::CopyRows() {
    data_ = kSignature;
    Put(0, 4);  // flags
    Put(0, 4);  // header extension length
}

void CopyRows::Put(std::uint64_t value, int size) {
    // Put(8, 4) appends the bytes 00 00 00 08.
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) data_ += char(value >> shift & 0xFF);
}

void CopyRows::Row(int fields) {
    Put(std::uint64_t(fields), 2);
}

void CopyRows::Null() {
    Put(0xFFFFFFFF, 4);  // length -1
}

void CopyRows::Int8(std::int64_t value) {
    Put(8, 4);
    // The cast keeps a negative value's two's complement bits.
    Put(std::uint64_t(value), 8);
}

void CopyRows::Int4(std::int32_t value) {
    Put(4, 4);
    Put(std::uint32_t(value), 4);
}

void CopyRows::Bytes(std::span<const uchar> bytes) {
    Put(bytes.size(), 4);
    data_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void CopyRows::Text(std::string_view text) {
    Put(text.size(), 4);
    data_ += text;
}

void CopyRows::End() {
    Put(0xFFFF, 2);  // field count -1
}

}  // namespace store::detail
