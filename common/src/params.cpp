// Answer field readers: the cursor walk, the type-code table and the six _GetParam overloads.
#include "quillet/params.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include "quillet/codecs.h"
#include "quillet/codepage.h"
#include "quillet/datetime.h"
#include "quillet/regional.h"

namespace {

// Stands for "the classic contract": the caller's buffer holds what the field needs.
constexpr std::size_t kClassic = std::numeric_limits<std::size_t>::max();
constexpr std::uint32_t kFixedPointDivisor = 100000000;

// clang-format off
enum class Kind : uchar {
    Byte, Word, WordBE, UInt24BE, Dword, DwordBE,  // plain integers
    Fixed40, Fixed48, Fixed64,                     // little-endian, 8 decimals
    Bcd, BcdOrBytes, BcdAmount,                    // packed BCD
    Amount, Decimal, VlqAmount,                    // amounts
    BcdDate, Date, DateOf5, FNDate, NKMTime, UnixLocal, Unix,
    Text, Tlv, Bytes,
};
// clang-format on

// The type-code table: every code not listed is a byte string.
constexpr std::array<Kind, 256> MakeKinds() {
    std::array<Kind, 256> t{};
    t.fill(Kind::Bytes);
    for (int c :
         {2, 3, 4, 5, 9, 19, 20, 21, 23, 25, 27, 28, 29, 32, 41, 42, 43, 44, 45, 46, 47, 59, 61})
        t[c] = Kind::Byte;
    for (int c : {22, 30, 49}) t[c] = Kind::Dword;
    for (int c : {11, 14}) t[c] = Kind::Amount;
    for (int c : {12, 16}) t[c] = Kind::Decimal;
    for (int c : {1, 8, 56, 97}) t[c] = Kind::Text;
    t[33] = Kind::Word;
    t[34] = Kind::WordBE;
    t[48] = Kind::UInt24BE;
    t[65] = Kind::DwordBE;
    t[54] = Kind::Fixed40;
    t[52] = Kind::Fixed48;
    t[68] = Kind::Fixed64;
    t[6] = Kind::Bcd;
    t[17] = Kind::BcdOrBytes;
    t[10] = Kind::BcdAmount;
    t[13] = Kind::VlqAmount;
    t[7] = Kind::BcdDate;
    t[26] = Kind::Date;
    t[31] = Kind::DateOf5;
    t[51] = Kind::FNDate;
    t[67] = Kind::NKMTime;
    t[57] = Kind::UnixLocal;
    t[66] = Kind::Unix;
    t[15] = Kind::Tlv;
    return t;
}
constexpr std::array<Kind, 256> kKinds = MakeKinds();

Kind KindOf(uchar type) {
    return kKinds[type];
}

// Width of the fields that always decode a fixed number of bytes; 0 for the others.
int FixedWidth(Kind k) {
    switch (k) {
        case Kind::Byte:
            return 1;
        case Kind::Word:
        case Kind::WordBE:
            return 2;
        case Kind::UInt24BE:
        case Kind::BcdDate:
        case Kind::Date:
        case Kind::NKMTime:
            return 3;
        case Kind::Dword:
        case Kind::DwordBE:
        case Kind::UnixLocal:
        case Kind::Unix:
            return 4;
        case Kind::Fixed40:
        case Kind::DateOf5:
        case Kind::FNDate:
            return 5;
        case Kind::Fixed48:
            return 6;
        case Kind::Fixed64:
            return 8;
        default:
            return 0;
    }
}

bool IsPlainInteger(Kind k) {
    return k <= Kind::DwordBE;
}
bool IsFixedPoint(Kind k) {
    return k >= Kind::Fixed40 && k <= Kind::Fixed64;
}
bool IsDate(Kind k) {
    return k >= Kind::BcdDate && k <= Kind::Unix;
}

std::uint64_t IntegerAt(Kind k, const uchar* p) {
    switch (k) {
        case Kind::WordBE:
            return unpack_bin(p, 2);
        case Kind::UInt24BE:
            return unpack_bin(p, 3);
        case Kind::DwordBE:
            return unpack_bin(p, 4);
        default:
            return unpack_bin1(p, static_cast<short>(FixedWidth(k)));
    }
}

// Packed BCD of any width: only the last 32 bytes can change a 64-bit value (10^64 is a
// multiple of 2^64), every byte is checked for nibbles above 9.
bool BcdValue(const uchar* p, int width, std::uint64_t& value) {
    const int tail = width < 32 ? width : 32;
    bool ok = pck2int(p + (width - tail), static_cast<short>(tail), value);
    for (int i = 0; i < width - tail; ++i)
        if ((p[i] & 0x0F) > 9 || (p[i] >> 4) > 9) ok = false;
    return ok;
}

// Little-endian value of the first min(width, 8) bytes.
std::uint64_t LittleEndian(const uchar* p, int width) {
    return unpack_bin1(p, static_cast<short>(width < 8 ? width : 8));
}

// Where the cursor stands and how much data is left before the CRC.
struct Field {
    uchar* start = nullptr;
    uchar** cursor = nullptr;
    std::size_t offset = 0;
    int room = 0;

    const uchar* at() const { return start + offset; }
    void Advance(int n) const { *cursor = start + offset + static_cast<std::size_t>(n); }
};

bool Open(uchar* buf, ushort len, uchar** cursor, Field& f) {
    if (!buf || !cursor) return false;
    f.start = buf;
    f.cursor = cursor;
    const auto b = reinterpret_cast<std::uintptr_t>(buf);
    const auto c = reinterpret_cast<std::uintptr_t>(*cursor);
    f.offset = c > b ? c - b : 0;  // a cursor before the start counts as the start
    f.room = f.offset >= len ? 0 : static_cast<int>(len - f.offset) - 2;
    return true;
}

std::string AmountText(double value) {
    char text[400];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    std::string s(text, ec == std::errc() ? end : text);
    const std::size_t point = s.find('.');
    if (point != std::string::npos) s[point] = quillet::GetRegionalSettings().decimalSeparator;
    return s;
}

// The value of an amount field (codes 10..16), its bytes and its result.
struct Amount {
    double value = 0.0;
    int consumed = 0;
    int result = 0;
    bool read = false;  // false: nothing was read (result is the error)
};

Amount ReadAmount(Kind k, const Field& f, int width) {
    const uchar* p = f.at();
    switch (k) {
        case Kind::BcdAmount: {
            if (width == 0) width = f.room < 6 ? f.room : 6;
            std::uint64_t v = 0;
            const bool ok = BcdValue(p, width, v);
            return {static_cast<double>(v) / 100, width, ok ? 0 : kParamError, true};
        }
        case Kind::Amount:
            if (width == 0) return {0.0, 0, kParamError, false};
            return {static_cast<double>(LittleEndian(p, width)) / 100, width, 0, true};
        case Kind::Decimal: {
            if (width == 0) return {0.0, 0, kParamError, false};
            // 10^p in 32-bit arithmetic is 0 from p = 32 on: no divisor. Below that the exact
            // power is used (the 32-bit product wraps from p = 10).
            const int places = p[0];
            if (places >= 32) return {0.0, 0, kParamError, false};
            double divisor = 1;
            for (int i = 0; i < places; ++i) divisor *= 10;
            const std::uint64_t v = LittleEndian(p + 1, width - 1);
            return {static_cast<double>(v) / divisor, width, 0, true};
        }
        case Kind::VlqAmount: {
            const int limit = width != 0 ? width : 6;
            ushort used = 0;
            std::uint64_t v = 0;
            const bool ended = vlq2int(p, static_cast<std::size_t>(f.room), &used, v);
            const bool ok = ended && used <= limit;
            return {static_cast<double>(v) / 100, used, ok ? 0 : kParamError, true};
        }
        default:
            return {0.0, 0, kParamError, false};
    }
}

// Date and time fields as a value; false for the kinds that are not dates.
TDateTime DateAt(Kind k, const uchar* p) {
    TDateTime t;
    switch (k) {
        case Kind::BcdDate: {
            EKDate r{p[0], p[1], p[2], 0, 0};
            BezantToDate(t, &r);
            break;
        }
        case Kind::Date:
        case Kind::DateOf5: {
            EKDate r{p[0], p[1], p[2], 0, 0};
            BezantToDateDec(t, &r);
            break;
        }
        case Kind::FNDate: {
            FNDateTime r{p[0], p[1], p[2], p[3], p[4]};
            BezantToDateTime(t, &r);
            break;
        }
        case Kind::NKMTime: {
            NKMTime r{p[0], p[1], p[2]};
            BezantToTime1(t, &r);
            break;
        }
        case Kind::UnixLocal: {
            short day, month, year, second, minute, hour;
            UTC_DateTime(static_cast<ulong32>(unpack_bin1(p, 4)), day, month, year, second, minute,
                         hour);
            if (!quillet::TryEncodeDateTime({year, month, day, hour, minute, second, 0}, t))
                t = TDateTime{};
            break;
        }
        case Kind::Unix:
            t = LongToUNIXdt(static_cast<ulong32>(unpack_bin1(p, 4)));
            break;
        default:
            break;
    }
    return t;
}

std::string DateText(Kind k, TDateTime t) {
    switch (k) {
        case Kind::BcdDate:
        case Kind::Date:
        case Kind::DateOf5:
            return quillet::DateToStr(t);
        case Kind::FNDate:
            return quillet::FormatDateTime("DD/MM/YYYY HH:MM", t);
        case Kind::NKMTime:
            return quillet::FormatDateTime("HH:MM:SS", t);
        default:
            return quillet::FormatDateTime("DD/MM/YYYY HH:MM:SS", t);
    }
}

// Width of a byte-string or text field whose size was given as 0.
int StringWidth(Kind k, const Field& f, bool nestedLength) {
    if (k == Kind::Tlv && nestedLength && f.room >= 4) {
        const int whole = static_cast<int>(unpack_bin1(f.at() + 2, 2)) + 4;
        return whole < f.room ? whole : f.room;
    }
    return f.room;
}

// Copies a byte-string or text field of `width` bytes into `out` (capacity as the readers
// take it). Text is terminated and, with the OEM flag set, converted to UTF-8.
int CopyField(Kind k, uchar type, const Field& f, int width, uchar* out, std::size_t capacity,
              uchar* conv, ushort& size) {
    const uchar* src = f.at();
    std::size_t n = static_cast<std::size_t>(width);
    if (type == 97) {  // the flag byte leads the field; the text is the rest of it
        if (conv) *conv = src[0];
        ++src;
        --n;
    }
    const bool text = k == Kind::Text;
    const bool convert = text && conv && *conv != 0;
    if (convert) {
        // The classic contract gives the converted text the field's room plus its terminator.
        const std::size_t limit = capacity == kClassic ? n + 1 : capacity;
        if (limit == 0) return kParamError;
        Cp866ToUtf8(std::string_view(reinterpret_cast<const char*>(src), n),
                    reinterpret_cast<char*>(out), limit);
    } else {
        const std::size_t need = n + (text ? 1 : 0);
        if (capacity != kClassic && need > capacity) return kParamError;
        std::memmove(out, src, n);
        if (text) out[n] = 0;
    }
    size = static_cast<ushort>(width);
    f.Advance(width);
    return 0;
}

// Text (numbers, amounts, dates) into the caller's buffer.
bool PutText(const std::string& text, uchar* out, std::size_t capacity) {
    if (capacity != kClassic && text.size() + 1 > capacity) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

int ReadText(uchar* buf, ushort len, uchar** cursor, uchar* out, std::size_t capacity, uchar* conv,
             uchar type, ushort& size, int radix) {
    Field f;
    if (!out || !Open(buf, len, cursor, f)) return kParamError;
    if (f.room <= 0) {
        size = 0;
        if (capacity > 0) out[0] = 0;
        return 0;
    }
    const Kind k = KindOf(type);
    int width = size < f.room ? size : f.room;
    std::string text;
    int result = 0;
    int advance = 0;
    if (const int fixed = FixedWidth(k); fixed != 0) {
        if (f.room < fixed) return kParamError;
        if (width == 0) width = fixed;
        advance = width;
        if (IsPlainInteger(k)) {
            if (radix < 2 || radix > 36) return kParamError;
            char digits[72];
            auto [end, ec] =
                std::to_chars(digits, digits + sizeof digits, IntegerAt(k, f.at()), radix);
            text.assign(digits, end);
        } else if (IsFixedPoint(k)) {
            char digits[kFormatPrecSize];
            FormatPrecUnsigned(IntegerAt(k, f.at()), kFixedPointDivisor, digits);
            text = digits;
        } else {
            text = DateText(k, DateAt(k, f.at()));
        }
    } else if (k == Kind::Bcd) {
        if (width == 0) width = f.room < 6 ? f.room : 6;
        std::uint64_t v = 0;
        result = BcdValue(f.at(), width, v) ? 0 : kParamError;
        text = std::to_string(v);
        advance = width;
    } else if (k == Kind::BcdAmount || k == Kind::Amount || k == Kind::Decimal ||
               k == Kind::VlqAmount) {
        const Amount a = ReadAmount(k, f, width);
        if (!a.read) return a.result;
        text = AmountText(a.value);
        result = a.result;
        width = advance = a.consumed;
    } else {  // byte strings and texts (17 included)
        if (width == 0) width = StringWidth(k, f, false);
        return CopyField(k, type, f, width, out, capacity, conv, size);
    }
    if (!PutText(text, out, capacity)) return kParamError;
    size = static_cast<ushort>(width);
    f.Advance(advance);
    return result;
}

// The codes that the raw reader takes.
bool RawCode(uchar type) {
    static constexpr uchar kCodes[] = {1, 8, 15, 24, 40, 50, 56, 58, 64, 97};
    return std::find(std::begin(kCodes), std::end(kCodes), type) != std::end(kCodes);
}

int ReadRaw(uchar* buf, ushort len, uchar** cursor, uchar** out, std::size_t capacity, uchar* conv,
            uchar type, ushort& size) {
    Field f;
    if (!out || !RawCode(type) || !Open(buf, len, cursor, f)) return kParamError;
    if (f.room <= 0) {
        size = 0;
        return 0;
    }
    const Kind k = KindOf(type);
    int width = size < f.room ? size : f.room;
    if (width == 0) width = StringWidth(k, f, true);
    if (*out == nullptr) {
        // Room for the text, its terminator and the growth of a conversion to UTF-8 (up to
        // three bytes for one byte of code page 866).
        const bool text = k == Kind::Text;
        const bool convert = text && (type == 97 ? f.at()[0] != 0 : conv && *conv != 0);
        capacity = static_cast<std::size_t>(width) * (convert ? 3 : 1) + (text ? 1 : 0);
        *out = new (std::nothrow) uchar[capacity];
        if (!*out) return kParamError;
    }
    return CopyField(k, type, f, width, *out, capacity, conv, size);
}

template <typename T>
int ReadInteger(uchar* buf, ushort len, uchar** cursor, T& out, uchar type, bool wide) {
    out = 0;
    Field f;
    if (!Open(buf, len, cursor, f)) return kParamError;
    if (f.room <= 0) return 0;
    const Kind k = KindOf(type);
    if (k == Kind::Bcd || k == Kind::BcdOrBytes) {
        if (f.room < 6) return kParamError;
        std::uint64_t v = 0;
        const bool ok = pck2int(f.at(), 6, v);
        out = static_cast<T>(v);
        f.Advance(6);
        return ok ? 0 : kParamError;
    }
    if (!IsPlainInteger(k) && !(wide && IsFixedPoint(k))) return kParamError;
    const int width = FixedWidth(k);
    if (f.room < width) return kParamError;
    out = static_cast<T>(IntegerAt(k, f.at()));
    f.Advance(width);
    return 0;
}

}  // namespace

int _GetParam(uchar* buf, ushort len, uchar** cursor, uchar* out, uchar* conv, uchar type,
              ushort& size, int radix) {
    return ReadText(buf, len, cursor, out, kClassic, conv, type, size, radix);
}

int _GetParam(uchar* buf, ushort len, uchar** cursor, uchar* out, std::size_t capacity, uchar* conv,
              uchar type, ushort& size, int radix) {
    if (capacity == kClassic) --capacity;  // a real capacity, however large
    return ReadText(buf, len, cursor, out, capacity, conv, type, size, radix);
}

int _GetParam(uchar* buf, ushort len, uchar** cursor, uchar** out, uchar* conv, uchar type,
              ushort& size, int /*radix*/) {
    return ReadRaw(buf, len, cursor, out, kClassic, conv, type, size);
}

int _GetParam(uchar* buf, ushort len, uchar** cursor, uchar** out, std::size_t capacity,
              uchar* conv, uchar type, ushort& size, int /*radix*/) {
    if (capacity == kClassic) --capacity;
    return ReadRaw(buf, len, cursor, out, capacity, conv, type, size);
}

int _GetParam(uchar* buf, ushort len, uchar** cursor, double& out, uchar type, ushort& size) {
    out = 0.0;
    Field f;
    if (!Open(buf, len, cursor, f)) return kParamError;
    if (f.room <= 0) {
        size = 0;
        return 0;
    }
    const Kind k = KindOf(type);
    if (k != Kind::Amount && k != Kind::Decimal && k != Kind::VlqAmount) return kParamError;
    const Amount a = ReadAmount(k, f, size < f.room ? size : f.room);
    if (!a.read) return a.result;
    out = a.value;
    f.Advance(a.consumed);
    return a.result;
}

int _GetParam(uchar* buf, ushort len, uchar** cursor, TDateTime& out, uchar type) {
    out = TDateTime{};
    Field f;
    if (!Open(buf, len, cursor, f)) return kParamError;
    if (f.room <= 0) return 0;
    const Kind k = KindOf(type);
    if (!IsDate(k)) return kParamError;
    const int width = FixedWidth(k);
    if (f.room < width) return kParamError;
    out = DateAt(k, f.at());
    f.Advance(width);
    return 0;
}

int _GetParam(uchar* buf, ushort len, uchar** cursor, ulong32& out, uchar type) {
    return ReadInteger(buf, len, cursor, out, type, false);
}

int _GetParam(uchar* buf, ushort len, uchar** cursor, std::uint64_t& out, uchar type) {
    return ReadInteger(buf, len, cursor, out, type, true);
}
