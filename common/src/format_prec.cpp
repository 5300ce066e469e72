#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "quillet/params.h"

char* FormatPrec(std::int64_t value, std::int32_t divisor, char* out) {
    return FormatPrec(value, divisor, out, kFormatPrecSize);
}

namespace {

char* FormatMagnitude(bool negative, std::uint64_t v, std::uint64_t d, char* out,
                      std::size_t capacity) {
    if (d == 0) d = 1;
    const std::uint64_t whole = v / d;
    const std::uint64_t fraction = v % d;
    char text[48];
    std::snprintf(text, sizeof text, "%s%02" PRIu64 ".%08" PRIu64, negative ? "-" : "", whole,
                  fraction);
    const std::size_t n = std::strlen(text);
    if (n + 1 <= capacity)
        std::memcpy(out, text, n + 1);
    else if (capacity > 0)
        out[0] = '\0';
    return out;
}

}  // namespace

char* FormatPrec(std::int64_t value, std::int32_t divisor, char* out, std::size_t capacity) {
    // Magnitudes in unsigned arithmetic: no overflow for INT64_MIN or a divisor of -1.
    const std::uint64_t v = value < 0 ? 0 - static_cast<std::uint64_t>(value) : value;
    const std::uint64_t d = divisor < 0 ? 0 - static_cast<std::uint64_t>(divisor) : divisor;
    const bool negative = (value < 0) != (divisor < 0) && v != 0;
    return FormatMagnitude(negative, v, d, out, capacity);
}

char* FormatPrecUnsigned(std::uint64_t value, std::uint32_t divisor, char* out,
                         std::size_t capacity) {
    return FormatMagnitude(false, value, divisor, out, capacity);
}
