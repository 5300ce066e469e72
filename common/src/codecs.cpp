#include "quillet/codecs.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Number of VLQ bytes (7-bit groups) that `value` needs.
std::size_t VlqLength(std::uint64_t value) {
    std::size_t n = 1;
    while (value >>= 7) ++n;
    return n;
}

constexpr std::string_view kAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!#$%&'()*+-./:;<=>?@[]^_`{|}~";
static_assert(kAlphabet.size() == 65);

}  // namespace

// ---- Packed BCD ---------------------------------------------------------------------------

void int2pck(std::uint64_t value, uchar* out, short len) {
    for (int i = len - 1; i >= 0; --i) {
        uchar b = static_cast<uchar>(value % 10);
        value /= 10;
        b |= static_cast<uchar>((value % 10) << 4);
        value /= 10;
        out[i] = b;
    }
}

bool pck2int(const uchar* bcd, short len, std::uint64_t& result) {
    result = 0;
    bool ok = true;
    short k = 0;
    for (int i = len - 1; i >= 0; --i) {
        for (unsigned nibble : {bcd[i] & 0x0Fu, static_cast<unsigned>(bcd[i] >> 4)}) {
            if (nibble > 9) ok = false;  // still counted with its face value
            result += nibble * degree(10, k++);
        }
    }
    return ok;
}

bool bcd2str(const uchar* bcd, ushort len, char* out) {
    return bcd2str(bcd, len, out, kUnbounded);
}

bool bcd2str(const uchar* bcd, ushort len, char* out, std::size_t capacity) {
    std::size_t need = 1;
    for (ushort i = 0; i < len; ++i)
        for (unsigned nibble : {static_cast<unsigned>(bcd[i] >> 4), bcd[i] & 0x0Fu})
            need += (nibble >= 10 && nibble != 0xF) ? 2 : 1;
    if (need > capacity) {
        if (capacity > 0) out[0] = '\0';
        return false;
    }
    char* p = out;
    for (ushort i = 0; i < len; ++i) {
        for (unsigned nibble : {static_cast<unsigned>(bcd[i] >> 4), bcd[i] & 0x0Fu}) {
            if (nibble == 0xF) {
                *p++ = ' ';
            } else {
                if (nibble >= 10) *p++ = '1';
                *p++ = static_cast<char>('0' + nibble % 10);
            }
        }
    }
    *p = '\0';
    return true;
}

bool str2bcd(const char* text, ushort len, uchar* out) {
    return str2bcd(text, len, out, kUnbounded);
}

bool str2bcd(const char* text, ushort len, uchar* out, std::size_t capacity) {
    if (!text || len % 2 != 0 || len > 16 || len / 2u > capacity) return false;
    char pair[16] = {};
    std::memcpy(pair, text, strnlen(text, len));  // a shorter text leaves zeros: not hex digits
    for (ushort i = 0; i < len; ++i)
        if (pair[i] == ' ') pair[i] = 'F';
    for (ushort i = 0; i < len / 2; ++i) {
        const int hi = HexDigit(pair[2 * i]);
        const int lo = HexDigit(pair[2 * i + 1]);
        out[i] = static_cast<uchar>(hi < 0 ? 0xFF : lo < 0 ? hi : hi * 16 + lo);
    }
    return true;
}

// ---- VLQ ----------------------------------------------------------------------------------

void int2vlq(std::uint64_t value, uchar* out, ushort* count) {
    int2vlq(value, out, 8, count);
}

bool int2vlq(std::uint64_t value, uchar* out, std::size_t capacity, ushort* count) {
    const std::size_t n = VlqLength(value);
    if (n > capacity) {
        *count = 0;
        return false;
    }
    for (std::size_t i = n; i-- > 0; value >>= 7)
        out[i] = static_cast<uchar>((value & 0x7F) | (i + 1 < n ? 0x80 : 0));
    *count = static_cast<ushort>(n);
    return true;
}

bool vlq2int(const uchar* in, ushort* count, std::uint64_t& result) {
    vlq2int(in, kUnbounded, count, result);
    return true;
}

bool vlq2int(const uchar* in, std::size_t available, ushort* count, std::uint64_t& result) {
    result = 0;
    std::size_t i = 0;
    bool ended = false;
    while (i < available && !ended) {
        const uchar b = in[i++];
        result = (result << 7) | (b & 0x7F);
        ended = (b & 0x80) == 0;
    }
    *count = static_cast<ushort>(i > 0xFFFF ? 0xFFFF : i);
    return ended;
}

// ---- Fixed-width integers -----------------------------------------------------------------

uchar* pack_bin(uchar* out, short len, std::uint64_t value) {
    const int n = len < 8 ? len : 8;
    for (int i = n - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<uchar>(value);
    return out;
}

std::uint64_t unpack_bin(const uchar* in, short len) {
    std::uint64_t v = 0;
    for (int i = 0; i < len && i < 8; ++i) v = (v << 8) | in[i];
    return v;
}

std::uint64_t unpack_bin1(const uchar* in, short len) {
    std::uint64_t v = 0;
    for (int i = (len < 8 ? len : 8) - 1; i >= 0; --i) v = (v << 8) | in[i];
    return v;
}

ushort iton(ushort value) {
    return static_cast<ushort>((value >> 8) | (value << 8));
}

ulong32 lton(ulong32 value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// ---- Numbers ------------------------------------------------------------------------------

std::uint64_t degree(std::uint64_t base, short n) {
    std::uint64_t r = 1;
    for (short i = 0; i < n; ++i) r *= base;
    return r;
}

short GetIntLen(std::uint64_t value) {
    short n = 1;
    while (value >>= 8) ++n;
    return n;
}

// Both loops end: once the value is beyond 2^53 (or infinite) it has no fractional bits left,
// and a NaN compares false.
int GetPointPos(double value) {
    int n = 0;
    double whole;
    while (std::modf(value, &whole) > 1e-10) {
        value *= 10;
        ++n;
    }
    return n;
}

std::int64_t FloatToInt(double value) {
    double whole;
    while (std::modf(value, &whole) > 1e-5) value *= 10;
    if (std::isnan(value)) return 0;
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

double dround(double value) {
    // to_chars with a precision rounds exactly as printf("%.2f") does, without the locale.
    char text[400];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    if (ec != std::errc()) return value;
    double r = value;
    std::from_chars(text, end, r);
    return r;
}

// ---- Bits ---------------------------------------------------------------------------------

void SetBitVal(uchar* byte, int bit, bool on) {
    if (bit < 1 || bit > 8) return;
    const uchar mask = static_cast<uchar>(1u << (bit - 1));
    *byte = static_cast<uchar>(on ? *byte | mask : *byte & ~mask);
}

void SetBitVal(ulong32* word, int bit, bool on) {
    if (bit < 1 || bit > 32) return;
    const ulong32 mask = ulong32{1} << (bit - 1);
    *word = on ? *word | mask : *word & ~mask;
}

bool GetBitVal(ulong32 word, int bit) {
    return bit >= 1 && bit <= 32 && ((word >> (bit - 1)) & 1u);
}

uchar GetBitsVal(uchar value, int first, int count) {
    if (first < 1 || first > 8) return 0;
    const unsigned mask = (count >= 2 && count <= 8) ? (1u << count) - 1 : 1u;
    return static_cast<uchar>((value >> (first - 1)) & mask);
}

// ---- Digit texts --------------------------------------------------------------------------

bool checkDigit(const char* text) {
    if (!text) return false;
    const std::size_t n = strnlen(text, 33);
    if (n > 32) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (text[i] != ' ' && text[i] != '\t' && (text[i] < '0' || text[i] > '9')) return false;
    return true;
}

int ChckRegNum(char* regNum, const char* inn) {
    return ChckRegNum(regNum, kUnbounded, inn);
}

int ChckRegNum(char* regNum, std::size_t capacity, const char* inn) {
    if (!regNum || capacity < 12) return -1;
    char seq[21];
    std::memset(seq, '0', sizeof seq);
    std::memcpy(seq, regNum, strnlen(regNum, 11));
    if (inn) std::memcpy(seq + 11, inn, strnlen(inn, 10));
    int sum = 0;
    for (int i = 0; i < 21; ++i) {
        int v = seq[i] - '0';
        if (i % 2 == 0) {
            v *= 2;
            if (v > 9) v -= 9;
        }
        sum += v;
    }
    const int digit = (10 - ((sum % 10) + 10) % 10) % 10;
    regNum[11] = static_cast<char>(digit);
    return digit;
}

char* NSconvert(const char* text, std::int32_t fromBase, std::int32_t toBase) {
    if (!text || fromBase < 2 || fromBase > 65 || toBase < 2 || toBase > 65) return nullptr;
    // Unsigned arithmetic: an over-long text wraps modulo 2^32 instead of overflowing.
    std::uint32_t value = 0;
    for (const char* p = text; *p; ++p) {
        const std::size_t d = kAlphabet.find(*p);
        value = value * static_cast<std::uint32_t>(fromBase) +
                static_cast<std::uint32_t>(d == std::string_view::npos ? 65 : d);
    }
    char digits[33];  // 32 binary digits at most
    char* p = digits + sizeof digits;
    do {
        *--p = kAlphabet[value % static_cast<std::uint32_t>(toBase)];
        value /= static_cast<std::uint32_t>(toBase);
    } while (value != 0);
    const std::size_t n = static_cast<std::size_t>(digits + sizeof digits - p);
    char* result = static_cast<char*>(std::malloc(n + 1));
    if (!result) return nullptr;
    std::memcpy(result, p, n);
    result[n] = '\0';
    return result;
}
