#include "quillet/checksum.h"

#include <array>

namespace {

constexpr ushort kPoly = 0x1021;

// Entry i is the CRC of the single byte i from 0 (MSB first).
constexpr std::array<ushort, 256> MakeTable() {
    std::array<ushort, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ kPoly : crc << 1;
        table[i] = static_cast<ushort>(crc);
    }
    return table;
}

constexpr std::array<ushort, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x1021 && kTable[255] == 0x1EF0);

ushort TableCrc(ushort crc, const uchar* data, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i)
        crc = static_cast<ushort>(kTable[((crc >> 8) ^ data[i]) & 0xFF] ^ (crc << 8));
    return crc;
}

}  // namespace

ushort CalcCS16(const uchar* data, ushort len) {
    return TableCrc(0xFFFF, data, len);
}

ushort CRC16_ccitt_29B1(const uchar* data, ulong32 count, ushort init) {
    unsigned crc = init;
    for (ulong32 i = 0; i < count; ++i) {
        crc ^= static_cast<unsigned>(data[i]) << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ kPoly : crc << 1;
        crc &= 0xFFFF;
    }
    return static_cast<ushort>(crc);
}

bool CalcCS16_Cmd23(const uchar* record, ushort len, ushort* crc) {
    if (len < 4) return false;
    // The CRC runs over bytes 0..1 and 4..len-1 as one stream; continuing the table CRC over the
    // second piece gives the same value as a joined copy, without one.
    const ushort computed = TableCrc(TableCrc(0xFFFF, record, 2), record + 4, len - 4u);
    if (crc) *crc = computed;
    return computed == static_cast<ushort>(record[2] | (record[3] << 8));
}

bool CheckBuf(const uchar* buf, std::int32_t len, uchar value) {
    for (std::int32_t i = 0; i < len; ++i)
        if (buf[i] != value) return false;
    return true;
}
