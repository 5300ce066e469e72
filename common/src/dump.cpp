#include "quillet/dump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "quillet/codepage.h"
#include "quillet/text.h"

namespace {

// printf formats of the dump's offsets and bytes per radix; null for a radix the dumps lack.
struct RadixFormats {
    const char* address;
    const char* byte;
};

RadixFormats FormatsFor(ushort radix) {
    switch (radix) {
        case 8:
            return {"%04o", "%03o "};
        case 10:
            return {"%04u", "%03u "};
        case 16:
            return {"%04x", "%02x "};
        default:
            return {nullptr, nullptr};
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Up to two hex digits at the start of `pair`, as "%2x" reads them; 0 when there is none.
uchar ReadHexPair(std::string_view pair) {
    const int high = pair.empty() ? -1 : HexDigit(pair[0]);
    if (high < 0) return 0;
    const int low = pair.size() > 1 ? HexDigit(pair[1]) : -1;
    return static_cast<uchar>(low < 0 ? high : high * 16 + low);
}

std::string ToHex(const uchar* bytes, std::int32_t count, const char* format) {
    std::string text;
    if (bytes == nullptr || count <= 0) return text;
    char cell[4];
    for (std::int32_t i = 0; i < count; ++i) {
        std::snprintf(cell, sizeof cell, format, bytes[i]);
        text += cell;
    }
    return text;
}

// The bytes and characters of one dump line; false when the line starts at or beyond the end.
bool DumpLine(const uchar* data, ulong32 length, std::int16_t perLine, ushort radix,
              std::int16_t line, std::string& bytes, std::string* chars) {
    if (data == nullptr || perLine <= 0 || line < 0) return false;
    const ulong32 start = static_cast<ulong32>(line) * static_cast<ulong32>(perLine);
    if (start >= length) return false;
    const ulong32 count = std::min<ulong32>(length - start, static_cast<ulong32>(perLine));
    const char* format = FormatsFor(radix).byte;
    char cell[8];
    for (ulong32 i = 0; i < count; ++i) {
        const uchar b = data[start + i];
        if (format != nullptr) {
            std::snprintf(cell, sizeof cell, format, b);
            bytes += cell;
        }
        if (chars != nullptr) *chars += (b < 0x20 || b == 0x7F) ? '.' : static_cast<char>(b);
    }
    return true;
}

void PutAddress(std::int16_t perLine, ushort radix, std::int16_t line, char* out,
                std::size_t capacity) {
    const char* format = FormatsFor(radix).address;
    if (format == nullptr || perLine <= 0 || line < 0) return;
    char text[16];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(line * perLine));
    CopyBounded(text, out, capacity);
}

}  // namespace

std::string BufferToString(const uchar* bytes, std::int32_t count) {
    return ToHex(bytes, count, "%02X ");
}

std::string BufferToStr(const uchar* bytes, std::int32_t count) {
    return ToHex(bytes, count, "%02X");
}

std::int32_t StringToBuffer(uchar* out, std::int32_t maxCount, const char* text) {
    if (out == nullptr || text == nullptr || maxCount <= 0) return 0;
    std::string digits = text;
    trim_all_ex(digits);
    const std::size_t pairs = std::min<std::size_t>(digits.size() / 2, maxCount);
    for (std::size_t k = 0; k < pairs; ++k) {
        out[k] = ReadHexPair(std::string_view(digits).substr(2 * k, 2));
    }
    return static_cast<std::int32_t>(pairs);
}

std::int32_t StringToBuffer(std::span<uchar> out, std::string_view text) {
    if (out.empty()) return 0;
    const auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && isTrimmed(text.front())) text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back())) text.remove_suffix(1);
    std::string digits(text);
    digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
    const std::size_t count = std::min((digits.size() + 1) / 2, out.size());
    for (std::size_t k = 0; k < count; ++k) {
        out[k] = ReadHexPair(std::string_view(digits).substr(2 * k, 2));
    }
    return static_cast<std::int32_t>(count);
}

bool GetDumpLines(const uchar* data, ulong32 length, std::int16_t perLine, ushort radix,
                  std::int16_t line, char* address, std::size_t addressCapacity, char* bytes,
                  std::size_t bytesCapacity, char* chars, std::size_t charsCapacity) {
    PutAddress(perLine, radix, line, address, addressCapacity);
    std::string byteText;
    std::string charText;
    const bool inside = DumpLine(data, length, perLine, radix, line, byteText, &charText);
    CopyBounded(trim(byteText), bytes, bytesCapacity);
    Cp866ToUtf8(charText, chars, charsCapacity);
    return inside;
}

bool GetFormatLines(const uchar* data, ulong32 length, std::int16_t perLine, ushort radix,
                    std::int16_t line, char* out, std::size_t capacity) {
    std::string text;
    const bool inside = DumpLine(data, length, perLine, radix, line, text, nullptr);
    if (!text.empty()) text.pop_back();
    CopyBounded(text, out, capacity);
    return inside;
}

bool GetFormatLinesStr(const char* text, std::int16_t groupLength, std::int16_t groupsPerLine,
                       std::int16_t line, char* out, std::size_t capacity) {
    CopyBounded("", out, capacity);
    if (text == nullptr || groupLength <= 0 || groupsPerLine <= 0 || line < 0) return false;
    const std::string_view source(text);
    const std::size_t start = static_cast<std::size_t>(line) * groupLength * groupsPerLine;
    std::string result;
    for (std::size_t i = 0; i < static_cast<std::size_t>(groupsPerLine); ++i) {
        const std::size_t at = start + i * groupLength;
        if (at >= source.size()) {
            CopyBounded(result, out, capacity);
            return false;
        }
        result.append(source.substr(at, groupLength)).push_back(' ');
    }
    result.pop_back();
    CopyBounded(result, out, capacity);
    return true;
}
