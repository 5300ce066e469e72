// Request fields: the write side of the parameter type codes, and the two value warnings.
#include <cmath>
#include <cstring>
#include <limits>

#include "linkor/TLinkor.h"
#include "quillet/codecs.h"
#include "quillet/codepage.h"
#include "quillet/datetime.h"
#include "quillet/prompt.h"

using namespace linkor;

namespace {

constexpr std::size_t kCrcRoom = 2;  // every frame ends with its CRC

enum class IntForm { None, Byte, Bcd, Le, Be, Word, WordBe };

struct IntField {
    IntForm form;
    ushort width;
};

// The integer rows of the type code table.
IntField IntFieldOf(uchar type) {
    switch (type) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 9:
        case 19:
        case 20:
        case 21:
        case 23:
        case 25:
        case 27:
        case 28:
        case 29:
        case 32:
        case 41:
        case 42:
        case 43:
        case 44:
        case 45:
        case 46:
        case 47:
        case 59:
        case 61:
            return {IntForm::Byte, 1};
        case 6:
            return {IntForm::Bcd, 6};
        case 17:
        case 52:
            return {IntForm::Le, 6};
        case 22:
        case 30:
        case 49:
            return {IntForm::Le, 4};
        case 33:
            return {IntForm::Word, 2};
        case 34:
            return {IntForm::WordBe, 2};
        case 48:
            return {IntForm::Be, 3};
        case 54:
            return {IntForm::Le, 5};
        case 65:
            return {IntForm::Be, 4};
        case 68:
            return {IntForm::Le, 8};
        default:
            return {IntForm::None, 0};
    }
}

void PutLe(uchar* dst, std::uint64_t v, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        dst[i] = i < 8 ? static_cast<uchar>(v >> (8 * i)) : 0;
    }
}

void PutBe(uchar* dst, std::uint64_t v, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t shift = width - 1 - i;
        dst[i] = shift < 8 ? static_cast<uchar>(v >> (8 * shift)) : 0;
    }
}

// Both the bytes written and the advance must stay inside dst. A field that does not fit is
// refused as a whole: nothing written, and a width of 0 so that nothing is skipped either.
bool Fits(std::span<uchar> dst, std::size_t written, ushort& len) {
    if (written <= dst.size() && len <= dst.size()) return true;
    len = 0;
    return false;
}

// value x scale + 0.1, truncated. A negative, NaN or too large value has no field form: it is
// corrected to 0 (or the largest value) after the input warning.
std::uint64_t ScaledAmount(double value, double scale) {
    const double v = value * scale + 0.1;
    if (!(v >= 0.0)) {
        TLinkor::DataChWarning(1);
        return 0;
    }
    if (v >= 18446744073709551616.0) {
        TLinkor::DataChWarning(1);
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(v);
}

// Texts (1, 8, 56, 97): UTF-8 to code page 866, left-aligned in a field of blanks, cut to it.
bool SetText(std::span<uchar> dst, uchar type, ushort& len, const uchar* src) {
    const bool withNul = type == 56;
    ushort width = withNul ? static_cast<ushort>(len + 1) : len;
    if (width < len) width = len = 0xFFFF;  // len + 1 wrapped: cannot fit anyway
    if (!Fits(dst, width, width)) {
        len = 0;
        return false;
    }
    // One byte more than the field, so that a text of exactly the field's width keeps all its
    // characters and one that is longer is seen as cut.
    char text[frame::kCommandBufSize + 1];
    const std::size_t n = Utf8ToCp866(reinterpret_cast<const char*>(src), text, width + 1u);
    std::memset(dst.data(), ' ', width);
    const std::size_t copied = n < width ? n : width;
    std::memcpy(dst.data(), text, copied);
    if (withNul && copied < width) dst[copied] = 0;
    len = width;
    return true;
}

}  // namespace

void TLinkor::DataChWarning(short which) {
    quillet::PromptRequest request;
    request.caption = quillet::kLibraryWarningCaption;
    request.icon = quillet::PromptIcon::Warning;
    request.text = which != 0
                       ? "Введено недопустимое значение в качестве параметра команды, оно будет "
                         "скорректировано!"
                       : "Было возвращено недопустимое значение параметра, оно будет "
                         "скорректировано!";
    quillet::Prompt(request);
}

bool TLinkor::SetParam(std::span<uchar> dst, uchar type, ushort& len, const uchar* src) {
    switch (type) {
        case 1:
        case 8:
        case 56:
        case 97:
            return src != nullptr && SetText(dst, type, len, src);
        case 15:
        case 17:
        case 18:
        case 50:
        case 53:
        case 55:
        case 64:
        case 240:
        case 58:
            if (!Fits(dst, len, len) || (len != 0 && src == nullptr)) return false;
            if (len != 0) std::memcpy(dst.data(), src, len);
            // Code 58 carries marking codes, whose group separator is typed as ']'.
            if (type == 58) {
                for (ushort i = 0; i < len; ++i) {
                    if (dst[i] == 0x5D) dst[i] = 0x1D;
                }
            }
            return true;
        default:
            return false;
    }
}

bool TLinkor::SetParam(std::span<uchar> dst, uchar type, ushort& len, const char* text) {
    return SetParam(dst, type, len, reinterpret_cast<const uchar*>(text));
}

bool TLinkor::SetParam(std::span<uchar> dst, uchar type, ushort& len, std::uint64_t value) {
    const IntField f = IntFieldOf(type);
    switch (f.form) {
        case IntForm::None:
            return false;
        case IntForm::Bcd: {
            // A requested length of 0 writes nothing; any other becomes the BCD width.
            ushort width = len == 0 ? 0 : f.width;
            if (!Fits(dst, width, width)) {
                len = 0;
                return false;
            }
            len = width;
            if (width != 0) int2pck(value, dst.data(), static_cast<short>(width));
            return true;
        }
        default:
            break;
    }
    if (!Fits(dst, f.width, len)) return false;
    switch (f.form) {
        case IntForm::Byte:
            if (value > 0xFF) {
                DataChWarning(1);
                value = 0;
            }
            dst[0] = static_cast<uchar>(value);
            break;
        case IntForm::Word:
        case IntForm::WordBe:
            if (value > 0xFFFF) {
                DataChWarning(1);
                value = 0;
            }
            if (f.form == IntForm::Word) {
                PutLe(dst.data(), value, 2);
            } else {
                PutBe(dst.data(), value, 2);
            }
            break;
        case IntForm::Le:
            PutLe(dst.data(), value, f.width);
            break;
        case IntForm::Be:
            PutBe(dst.data(), value, f.width);
            break;
        default:
            break;
    }
    return true;
}

bool TLinkor::SetParam(std::span<uchar> dst, uchar type, ushort& len, double value) {
    switch (type) {
        case 10: {  // packed BCD amount in hundredths
            ushort width = len == 0 ? 0 : 6;
            if (!Fits(dst, width, width)) {
                len = 0;
                return false;
            }
            len = width;
            if (width == 0) return true;
            const std::uint64_t v = ScaledAmount(value, 100.0);
            if (GetIntLen(v) > width) DataChWarning(1);
            int2pck(v, dst.data(), static_cast<short>(width));
            return true;
        }
        case 11:
        case 14: {  // little-endian amount in hundredths, `len` bytes
            if (!Fits(dst, len, len)) return false;
            const std::uint64_t v = ScaledAmount(value, 100.0);
            if (GetIntLen(v) > len) DataChWarning(1);
            PutLe(dst.data(), v, len);
            return true;
        }
        case 12:
        case 16: {  // decimal point position, then the digits as an integer
            ushort limit = len == 0 ? 6 : len;
            if (!Fits(dst, limit, limit)) {
                len = 0;
                return false;
            }
            const int p = GetPointPos(value);
            const std::uint64_t v = ScaledAmount(value, std::pow(10.0, p));
            ushort width = static_cast<ushort>(GetIntLen(v) + 1);
            if (width > limit) {
                DataChWarning(1);
                width = limit;
            }
            dst[0] = static_cast<uchar>(p);
            PutLe(dst.data() + 1, v, width - 1u);
            len = width;
            return true;
        }
        case 13: {  // VLQ amount in hundredths
            ushort limit = len == 0 ? 6 : len;
            if (!Fits(dst, limit, limit)) {
                len = 0;
                return false;
            }
            const std::uint64_t v = ScaledAmount(value, 100.0);
            if (v > (std::uint64_t{1} << 40)) DataChWarning(1);
            uchar vlq[10];
            ushort count = 0;
            int2vlq(v, vlq, sizeof vlq, &count);
            if (count > limit) {
                DataChWarning(1);
                count = limit;
            }
            std::memcpy(dst.data(), vlq, count);
            len = count;
            return true;
        }
        default:
            return false;
    }
}

namespace {

// Seconds since 1970-01-01 of the calendar fields, without any time zone (code 66).
ulong32 CalendarSeconds(const quillet::DateTimeFields& f) {
    static constexpr int kBefore[2][12] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                           {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};
    const std::int64_t y = f.year - 1900;
    const bool leap = y % 4 == 0 && y != 0;
    const std::int64_t days =
        kBefore[leap][f.month - 1] + (y - 1) / 4 - 1 + 365 * y + f.day - 25567;
    return static_cast<ulong32>(days * 86400 + f.hour * 3600 + f.minute * 60 + f.second);
}

ushort DateWidth(uchar type) {
    switch (type) {
        case 7:
        case 26:
        case 67:
            return 3;
        case 57:
        case 66:
            return 4;
        case 31:
        case 51:
            return 5;
        default:
            return 0;
    }
}

}  // namespace

bool TLinkor::SetParam(std::span<uchar> dst, uchar type, ushort& len, TDateTime value) {
    const ushort width = DateWidth(type);
    if (width == 0 || !Fits(dst, width, len)) return false;
    if (std::trunc(value.Val) == 0.0 || std::isnan(value.Val)) {
        std::memset(dst.data(), 0, width);  // the empty date
        return true;
    }
    EKDate ek{};
    switch (type) {
        case 7:
            DateToBezant(&ek, value);
            std::memcpy(dst.data(), &ek, 3);
            break;
        case 26:
            DateToBezantDec(&ek, value);
            std::memcpy(dst.data(), &ek, 3);
            break;
        case 31:
            // The whole plain EKDate: the date, then hour and minute.
            DateToBezantDec(&ek, value);
            TimeToBezant(&ek, value, false);
            std::memcpy(dst.data(), &ek, 5);
            break;
        case 51: {
            FNDateTime dt{};
            DateTimeToBezant(&dt, value);
            std::memcpy(dst.data(), &dt, 5);
            break;
        }
        case 67: {
            NKMTime t{};
            TimeToBezant1(&t, value);
            std::memcpy(dst.data(), &t, 3);
            break;
        }
        case 57:
        case 66: {
            const quillet::DateTimeFields f = quillet::DecodeDateTime(value);
            const ulong32 secs =
                type == 66 ? CalendarSeconds(f)
                           : DateTime_UTC(static_cast<short>(f.day), static_cast<short>(f.month),
                                          static_cast<short>(f.year), static_cast<short>(f.second),
                                          static_cast<short>(f.minute), static_cast<short>(f.hour));
            PutLe(dst.data(), secs, 4);
            break;
        }
    }
    return true;
}

// ---- Fields at the write cursor ---------------------------------------------------------------

namespace {

// The room a field may take at `cursor`: up to the end of the command buffer less the CRC.
std::span<uchar> RoomAt(uchar* buffer, uchar* cursor) {
    const std::size_t used = static_cast<std::size_t>(cursor - buffer);
    const std::size_t limit = frame::kCommandBufSize - kCrcRoom;
    return {cursor, used < limit ? limit - used : 0};
}

}  // namespace

template <class V>
bool TLinkor::AppendField(uchar type, ushort& len, V value) {
    const std::span<uchar> room = RoomAt(command_, commandCursor_);
    const bool ok = SetParam(room, type, len, value);
    // An unknown type code still takes its place; a field past the buffer takes none.
    if (len > room.size()) {
        len = 0;
        return false;
    }
    commandCursor_ += len;
    commandLen_ = static_cast<ushort>(commandLen_ + len);
    return ok;
}

bool TLinkor::AddParam(uchar type, ushort& len, const uchar* bytes) {
    return AppendField(type, len, bytes);
}
bool TLinkor::AddParam(uchar type, ushort& len, const char* text) {
    return AppendField(type, len, text);
}
bool TLinkor::AddParam(uchar type, ushort& len, std::uint64_t value) {
    return AppendField(type, len, value);
}
bool TLinkor::AddParam(uchar type, ushort& len, double value) {
    return AppendField(type, len, value);
}
bool TLinkor::AddParam(uchar type, ushort& len, TDateTime value) {
    return AppendField(type, len, value);
}

bool TLinkor::EdtParam(ushort offset, uchar type, ushort& len, std::uint64_t value) {
    if (type == 30 || type == 46 || type == 47 || type == 59) return false;
    if (offset >= sizeof command_) return false;
    return SetParam(std::span<uchar>(command_ + offset, sizeof command_ - offset), type, len,
                    value);
}
