// Value formats of the test report document. Every function is reentrant and locale-independent.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "quillet/types.h"

namespace tavrel {

// Written for a zero (or unrepresentable) date-time and date.
inline constexpr std::string_view kNoDateTime = "############";
inline constexpr std::string_view kNoDate = "########";

// "%d" and "%u".
std::string FormatDec(std::int64_t value);
std::string FormatUdec(std::uint64_t value);
// "YYYYMMDDHHMM" in local time (TDateTime carries no zone); kNoDateTime for 0, NaN and values
// outside the years 1..9999.
std::string FormatReportDateTime(TDateTime value);
// "YYYYMMDD"; kNoDate for 0, NaN and values outside the years 1..9999.
std::string FormatReportDate(TDateTime value);
// Every byte as two upper-case hexadecimal digits and a blank: 01 0A FF -> "01 0A FF ".
std::string FormatHexdump(std::span<const std::uint8_t> bytes);
// "%g": shortest general form with six significant digits, always with a decimal point '.'.
std::string FormatFloat(double value);

// Cleaned: bytes above 127 and control characters become '#', then leading and trailing blanks,
// tabs and line feeds go. A value from a drive's fixed field ends at its first NUL.
std::string CleanText(std::string_view raw);
// Only the '#' replacement (no trimming).
std::string MaskText(std::string_view raw);
// Only the trimming.
std::string TrimText(std::string_view raw);

// Text as an XML 1.0 document can carry it: up to the first NUL; every byte of invalid UTF-8 and
// every control character other than tab, line feed and carriage return becomes '#'.
std::string XmlSafeText(std::string_view raw);

}  // namespace tavrel
