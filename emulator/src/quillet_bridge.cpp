// The field encodings of wire.h that Quillet provides: CRCs, code page 866, date records.
#include <algorithm>

#include "calendar.h"
#include "quillet/checksum.h"
#include "quillet/codepage.h"
#include "quillet/datetime.h"
#include "wire.h"

namespace fnemu {

std::uint16_t FrameCrc(std::span<const std::uint8_t> bytes) {
    return CalcCS16(bytes.data(), ushort(std::min<std::size_t>(bytes.size(), 0xFFFF)));
}

void StampRecordCrc(std::span<std::uint8_t> record) {
    ushort crc = 0;
    if (record.size() < 4 || record.size() > 0xFFFF) return;
    CalcCS16_Cmd23(record.data(), ushort(record.size()), &crc);
    record[2] = std::uint8_t(crc);
    record[3] = std::uint8_t(crc >> 8);
}

std::string ToCp866(std::string_view utf8) {
    return Utf8ToCp866(utf8);
}

void PutFnDateTime(std::uint8_t* out, Moment m) {
    FNDateTime rec{};
    if (m != 0) DateTimeToBezant(&rec, ToDateTime(m));
    std::copy_n(reinterpret_cast<const std::uint8_t*>(&rec), 5, out);
}

void PutPlainDate(std::uint8_t* out, Moment m) {
    EKDate rec{};
    if (m != 0) DateToBezantDec(&rec, ToDateTime(m));
    std::copy_n(reinterpret_cast<const std::uint8_t*>(&rec), 3, out);
}

}  // namespace fnemu
