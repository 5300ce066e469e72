#include "quillet/codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return kInvalidUtf8;
    }
    if (s.size() - i < len) {
        ++i;
        return kInvalidUtf8;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kInvalidUtf8;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kInvalidUtf8;
    }
    i += len;
    return cp;
}

std::size_t EncodeUtf8(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Output of the conversions: either a bounded caller buffer or a growing string. Put() appends a
// whole character or nothing; once something did not fit, the rest is dropped.
class BufferSink {
public:
    BufferSink(char* dst, std::size_t capacity) : dst_(dst), room_(capacity ? capacity - 1 : 0) {}
    bool Put(const char* p, std::size_t n) {
        if (full_ || n > room_ - used_) {
            full_ = true;
            return false;
        }
        std::copy(p, p + n, dst_ + used_);
        used_ += n;
        return true;
    }
    std::size_t Finish(std::size_t capacity) {
        if (capacity > 0) dst_[used_] = '\0';
        return used_;
    }

private:
    char* dst_;
    std::size_t room_;
    std::size_t used_ = 0;
    bool full_ = false;
};

class StringSink {
public:
    bool Put(const char* p, std::size_t n) {
        out_.append(p, n);
        return true;
    }
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
};

namespace {

// Unicode code points of the upper halves (bytes 0x80..0xFF); the lower halves are ASCII.
using UpperHalf = std::array<char16_t, 128>;
constexpr char16_t kUndefined = 0;

constexpr UpperHalf kCp866 = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 88
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 98
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // E8
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // F8
};

constexpr UpperHalf kCp1251 = {
    0x0402,     0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC,     0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452,     0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    kUndefined, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0,     0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401,     0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0,     0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451,     0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410,     0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418,     0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420,     0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428,     0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430,     0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438,     0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440,     0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448,     0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// Code point -> byte, sorted by code point for binary search.
using ReverseTable = std::array<std::pair<char16_t, unsigned char>, 128>;

constexpr ReverseTable MakeReverse(const UpperHalf& upper) {
    ReverseTable rev{};
    for (std::size_t i = 0; i < upper.size(); ++i) {
        rev[i] = {upper[i], static_cast<unsigned char>(0x80 + i)};
    }
    std::sort(rev.begin(), rev.end());
    return rev;
}

constexpr ReverseTable kCp866Reverse = MakeReverse(kCp866);
constexpr ReverseTable kCp1251Reverse = MakeReverse(kCp1251);

std::string_view UpToNul(std::string_view s) {
    return s.substr(0, std::min(s.find('\0'), s.size()));
}

template <class Sink>
void EightBitToUtf8(std::string_view src, const UpperHalf& upper, Sink& sink) {
    char buf[4];
    for (const char c : UpToNul(src)) {
        const auto b = static_cast<unsigned char>(c);
        const char32_t cp = b < 0x80 ? b : upper[b - 0x80];
        std::size_t n = 1;
        if (b >= 0x80 && cp == kUndefined) {
            buf[0] = '?';
        } else {
            n = EncodeUtf8(cp, buf);
        }
        if (!sink.Put(buf, n)) return;
    }
}

char ToEightBit(char32_t cp, const ReverseTable& rev) {
    if (cp < 0x80) return static_cast<char>(cp);
    if (cp == kInvalidUtf8 || cp > 0xFFFF) return '?';
    const auto key = static_cast<char16_t>(cp);
    const auto it = std::lower_bound(rev.begin(), rev.end(), key,
                                     [](const auto& e, char16_t k) { return e.first < k; });
    return it != rev.end() && it->first == key ? static_cast<char>(it->second) : '?';
}

template <class Sink>
void Utf8ToEightBit(std::string_view src, const ReverseTable& rev, Sink& sink) {
    src = UpToNul(src);
    for (std::size_t i = 0; i < src.size();) {
        const char c = ToEightBit(DecodeUtf8(src, i), rev);
        if (!sink.Put(&c, 1)) return;
    }
}

template <class Sink>
void CopyUtf8(std::string_view src, Sink& sink) {
    src = UpToNul(src);
    for (std::size_t i = 0; i < src.size();) {
        const std::size_t start = i;
        const bool ok = DecodeUtf8(src, i) != kInvalidUtf8;
        if (!sink.Put(ok ? src.data() + start : "?", ok ? i - start : 1)) return;
    }
}

template <class Convert>
std::size_t ToBuffer(char* dst, std::size_t capacity, Convert convert) {
    if (dst == nullptr || capacity == 0) return 0;
    BufferSink sink(dst, capacity);
    convert(sink);
    return sink.Finish(capacity);
}

template <class Convert>
std::string ToString(Convert convert) {
    StringSink sink;
    convert(sink);
    return sink.Take();
}

}  // namespace

std::size_t Cp866ToUtf8(std::string_view src, char* dst, std::size_t capacity) {
    return ToBuffer(dst, capacity, [&](auto& sink) { EightBitToUtf8(src, kCp866, sink); });
}
std::string Cp866ToUtf8(std::string_view src) {
    return ToString([&](auto& sink) { EightBitToUtf8(src, kCp866, sink); });
}

std::size_t Utf8ToCp866(std::string_view src, char* dst, std::size_t capacity) {
    return ToBuffer(dst, capacity, [&](auto& sink) { Utf8ToEightBit(src, kCp866Reverse, sink); });
}
std::string Utf8ToCp866(std::string_view src) {
    return ToString([&](auto& sink) { Utf8ToEightBit(src, kCp866Reverse, sink); });
}

std::size_t Cp1251ToUtf8(std::string_view src, char* dst, std::size_t capacity) {
    return ToBuffer(dst, capacity, [&](auto& sink) { EightBitToUtf8(src, kCp1251, sink); });
}
std::string Cp1251ToUtf8(std::string_view src) {
    return ToString([&](auto& sink) { EightBitToUtf8(src, kCp1251, sink); });
}

std::size_t Utf8ToCp1251(std::string_view src, char* dst, std::size_t capacity) {
    return ToBuffer(dst, capacity, [&](auto& sink) { Utf8ToEightBit(src, kCp1251Reverse, sink); });
}
std::string Utf8ToCp1251(std::string_view src) {
    return ToString([&](auto& sink) { Utf8ToEightBit(src, kCp1251Reverse, sink); });
}

std::size_t Utf8CopyBounded(std::string_view src, char* dst, std::size_t capacity) {
    return ToBuffer(dst, capacity, [&](auto& sink) { CopyUtf8(src, sink); });
}

namespace {

std::string ReplaceInvalid(std::string_view text, bool controls) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t c = DecodeUtf8(text, at);
        const bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
        if (c == kInvalidUtf8 || (controls && control))
            out += "\xEF\xBF\xBD";
        else
            out.append(text, start, at - start);
    }
    return out;
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
    return ReplaceInvalid(text, false);
}

std::string PrintableUtf8(std::string_view text) {
    return ReplaceInvalid(text, true);
}
