// Archive and notification files: the fixed headers and the TLV record framing that Dokar forms
// and the archive library writes and reads back.
//
// A file is a fixed-size header, then records (16-bit tag, 16-bit length L, L value bytes), all
// integers little-endian. One CRC-32 (zlib's) over every file byte except the header's CRC field
// is stored in that field. Text fields of the headers are code page 866, left-aligned, padded
// with blanks; readers take them up to the first NUL and strip the blanks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "quillet/types.h"

namespace dokar {

// ---- Record framing ----------------------------------------------------------------------------

inline constexpr std::size_t kTlvHeadSize = 4;           // tag + length
inline constexpr std::size_t kMaxDocumentRecord = 2048;  // one fiscal document record, whole
// A whole document with its items (the drive's own TLV): as long as a record's length can say.
inline constexpr std::size_t kMaxFullDocumentRecord = kTlvHeadSize + 0xFFFF;

// Tags of our own, above the fiscal data format's range, for records and values that format has
// no tag for.
inline constexpr ushort kTagErrorRecord = 0xFF01;   // a document that could not be formed: text
inline constexpr ushort kTagDriveData = 0xFF02;     // drive bytes without a known meaning
inline constexpr ushort kTagDocumentText = 0xFF03;  // the text line of a receipt summary
inline constexpr ushort kTagNotification = 0xFF04;  // one marking notification, as delivered

// ---- Archive file header (358 bytes) -----------------------------------------------------------

struct ArchiveLayout {
    static constexpr std::size_t kFileName = 0, kFileNameSize = 53;
    static constexpr std::size_t kAppText = 53, kAppTextSize = 256;
    static constexpr std::size_t kRegNumber = 309, kRegNumberSize = 20;
    static constexpr std::size_t kFnNumber = 329, kFnNumberSize = 16;
    static constexpr std::size_t kFormatVersion = 345;
    static constexpr std::size_t kShifts = 346;
    static constexpr std::size_t kCount = 350;
    static constexpr std::size_t kCrc = 354;
    static constexpr std::size_t kSize = 358;
};

// ---- Notification file header (375 bytes) ------------------------------------------------------

struct NotificationLayout {
    static constexpr std::size_t kFileName = 0, kFileNameSize = 66;  // name padded to 53, then NULs
    static constexpr std::size_t kAppText = 66, kAppTextSize = 256;
    static constexpr std::size_t kRegNumber = 322, kRegNumberSize = 20;
    static constexpr std::size_t kFnNumber = 342, kFnNumberSize = 16;
    static constexpr std::size_t kFormatVersion = 358;
    static constexpr std::size_t kFirst = 359;
    static constexpr std::size_t kEnd = 363;  // first + number of notifications
    static constexpr std::size_t kCount = 367;
    static constexpr std::size_t kCrc = 371;
    static constexpr std::size_t kSize = 375;
};

inline constexpr std::size_t kPaddedNameSize = 53;  // file names are padded to this many characters

// ---- Header data as the downloads hand it to MakeTLV_new / MakeKmOutTLV ------------------------
// Text members are code page 866, padded with blanks, NUL-terminated; FillHeaderText fills one
// from UTF-8.

#pragma pack(push, 1)
struct ArcHeaderRec {
    uchar FormatVersion;  // tag 1189 of the last registration: 0 unknown, 1 1.0/1.05 … 4 1.2
    char FileName[54];    // file name without folder
    char AppText[257];    // application name and version
    char RegNumber[21];   // registration number of the register (last registration)
    uchar Zero[3];
    ulong32 Shifts;  // last shift number when the session was opened
    ulong32 Count;   // documents requested
    ulong32 Crc;     // 0; the file writer fills the CRC
};
static_assert(sizeof(ArcHeaderRec) == 348);

struct McHeaderRec {
    uchar FormatVersion;
    char FileName[67];  // padded to 53 characters, NUL-terminated, the rest zero
    char AppText[257];
    char RegNumber[21];
    uchar Zero[2];
    ulong32 First;  // number of the first notification
    ulong32 End;    // First + Count
    ulong32 Count;  // number of notifications
    ulong32 Crc;
};
static_assert(sizeof(McHeaderRec) == 364);
#pragma pack(pop)

// Converts UTF-8 `text` to code page 866 into `field` (of `fieldSize` bytes including the NUL),
// padded with blanks to `padTo` characters (at most fieldSize - 1) and NUL-terminated; the bytes
// after the terminator are zeroed. A longer text is cut to padTo characters.
void FillHeaderText(char* field, std::size_t fieldSize, std::size_t padTo, std::string_view text);

// Little-endian helpers shared by the writers and readers of these files.
inline ulong32 LoadLE32(const uchar* p) {
    return ulong32(p[0]) | ulong32(p[1]) << 8 | ulong32(p[2]) << 16 | ulong32(p[3]) << 24;
}
inline ushort LoadLE16(const uchar* p) {
    return ushort(p[0] | p[1] << 8);
}
// The fiscal sign of tag 1077: four bytes little-endian in our own records, six bytes with the
// sign big-endian in the last four in the drive's own TLV. Any other length is no sign.
inline std::optional<ulong32> FiscalSignValue(std::span<const uchar> v) {
    if (v.size() == 4) return LoadLE32(v.data());
    if (v.size() == 6) return ulong32(v[2]) << 24 | ulong32(v[3]) << 16 | ulong32(v[4]) << 8 | v[5];
    return std::nullopt;
}
inline void StoreLE32(uchar* p, ulong32 v) {
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
    p[2] = uchar(v >> 16);
    p[3] = uchar(v >> 24);
}
inline void StoreLE16(uchar* p, ushort v) {
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
}

}  // namespace dokar
