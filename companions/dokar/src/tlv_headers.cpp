// The fixed headers of archive and notification files.
#include <algorithm>
#include <cstring>

#include "dokar/tlv_records.h"
#include "quillet/codepage.h"

namespace dokar {

namespace {

// Copies a NUL-terminated (or full-width) code page 866 member into a file field, padded with
// blanks to `padTo` and with zeros after that.
void PutField(uchar* field, std::size_t width, std::size_t padTo, const char* member,
              std::size_t memberSize) {
    std::size_t n = std::find(member, member + memberSize, '\0') - member;
    n = std::min({n, width, padTo});
    std::memcpy(field, member, n);
    std::size_t pad = std::min(padTo, width);
    std::memset(field + n, ' ', pad - n);
    std::memset(field + pad, 0, width - pad);
}

void PutDriveNumber(uchar* field, std::string_view fnNumber) {
    std::string text = Utf8ToCp866(fnNumber);
    PutField(field, 16, 16, text.data(), text.size());
}

}  // namespace

void FillHeaderText(char* field, std::size_t fieldSize, std::size_t padTo, std::string_view text) {
    if (fieldSize == 0) return;
    std::string converted = Utf8ToCp866(text);  // one byte per character
    padTo = std::min(padTo, fieldSize - 1);
    std::size_t n = std::min(converted.size(), padTo);
    std::memcpy(field, converted.data(), n);
    std::memset(field + n, ' ', padTo - n);
    std::memset(field + padTo, 0, fieldSize - padTo);
}

// The fields that the archive and the notification header share, at their layout's offsets.
template <typename L, typename Rec>
void PutCommonFields(uchar* h, const Rec& rec, std::string_view fnNumber) {
    PutField(h + L::kFileName, L::kFileNameSize, kPaddedNameSize, rec.FileName,
             sizeof rec.FileName);
    PutField(h + L::kAppText, L::kAppTextSize, L::kAppTextSize, rec.AppText, sizeof rec.AppText);
    PutField(h + L::kRegNumber, L::kRegNumberSize, L::kRegNumberSize, rec.RegNumber,
             sizeof rec.RegNumber);
    PutDriveNumber(h + L::kFnNumber, fnNumber);
    h[L::kFormatVersion] = rec.FormatVersion;
}

bool MakeArchiveHeader(const ArcHeaderRec& rec, std::string_view fnNumber, std::span<uchar> out,
                       std::size_t& outLen) {
    using L = ArchiveLayout;
    outLen = 0;
    if (out.size() < L::kSize) return false;
    uchar* h = out.data();
    PutCommonFields<L>(h, rec, fnNumber);
    StoreLE32(h + L::kShifts, rec.Shifts);
    StoreLE32(h + L::kCount, rec.Count);
    StoreLE32(h + L::kCrc, 0);
    outLen = L::kSize;
    return true;
}

bool MakeNotificationHeader(const McHeaderRec& rec, std::string_view fnNumber, std::span<uchar> out,
                            std::size_t& outLen) {
    using L = NotificationLayout;
    outLen = 0;
    if (out.size() < L::kSize) return false;
    uchar* h = out.data();
    PutCommonFields<L>(h, rec, fnNumber);
    StoreLE32(h + L::kFirst, rec.First);
    StoreLE32(h + L::kEnd, rec.End);
    StoreLE32(h + L::kCount, rec.Count);
    StoreLE32(h + L::kCrc, 0);
    outLen = L::kSize;
    return true;
}

}  // namespace dokar
