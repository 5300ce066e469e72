#include "tavrel/report_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "quillet/datetime.h"
#include "quillet/dump.h"
#include "quillet/text.h"

namespace tavrel {
namespace {

// A value taken from a fixed-width drive field ends at its first NUL, as a C string would.
std::string_view UpToNul(std::string_view raw) {
    return raw.substr(0, raw.find('\0'));
}

bool Decode(TDateTime value, quillet::DateTimeFields& f) {
    return value.Val != 0.0 && quillet::DecodeDateTime(value, f);
}

// Length of the valid UTF-8 sequence at `s[i]` that XML may carry, or 0.
std::size_t XmlCharLength(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        const bool allowed = b0 >= 0x20 || b0 == '\t' || b0 == '\n' || b0 == '\r';
        return allowed && b0 != 0x7F ? 1 : 0;
    }
    std::size_t len;
    std::uint32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    const bool nonChar = cp == 0xFFFE || cp == 0xFFFF || cp > 0x10FFFF;
    // C1 controls are legal XML 1.0 but never meaningful in our texts and unprintable.
    const bool c1 = cp >= 0x80 && cp <= 0x9F;
    return overlong || surrogate || nonChar || c1 ? 0 : len;
}

}  // namespace

std::string FormatDec(std::int64_t value) {
    return std::to_string(value);
}

std::string FormatUdec(std::uint64_t value) {
    return std::to_string(value);
}

std::string FormatReportDateTime(TDateTime value) {
    quillet::DateTimeFields f;
    if (!Decode(value, f)) return std::string(kNoDateTime);
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d", f.year, f.month, f.day, f.hour,
                  f.minute);
    return text;
}

std::string FormatReportDate(TDateTime value) {
    quillet::DateTimeFields f;
    if (!Decode(value, f)) return std::string(kNoDate);
    char text[12];
    std::snprintf(text, sizeof text, "%04d%02d%02d", f.year, f.month, f.day);
    return text;
}

std::string FormatHexdump(std::span<const std::uint8_t> bytes) {
    // Dumps in a report are at most a drive answer (30 KiB), far below the count's range.
    return BufferToString(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

std::string FormatFloat(double value) {
    // to_chars in general form with precision 6 is "%g" without the locale's decimal comma.
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, r.ptr);
}

std::string CleanText(std::string_view raw) {
    std::string text(UpToNul(raw));
    strch(text);
    trim(text);
    return text;
}

std::string MaskText(std::string_view raw) {
    std::string text(UpToNul(raw));
    strch(text);
    return text;
}

std::string TrimText(std::string_view raw) {
    std::string text(UpToNul(raw));
    trim(text);
    return text;
}

std::string XmlSafeText(std::string_view raw) {
    raw = UpToNul(raw);
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        const std::size_t len = XmlCharLength(raw, i);
        if (len == 0) {
            text += '#';
            ++i;
        } else {
            text.append(raw.substr(i, len));
            i += len;
        }
    }
    return text;
}

}  // namespace tavrel
