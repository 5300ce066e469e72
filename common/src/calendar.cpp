#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "quillet/datetime.h"
#include "quillet/regional.h"

namespace quillet {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;
constexpr std::int64_t kSerialOf1970 = 25569;  // 1 January 1970 counted from 30 December 1899

bool IsLeap(int y) {
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

int DaysInMonth(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1 January 1970 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400) + (m <= 2);
}

// The value with leading zeros up to `width` digits (fields are never negative).
void AppendNumber(std::string& out, int value, int width) {
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    const int digits = static_cast<int>(end - text);
    if (digits < width) out.append(static_cast<std::size_t>(width - digits), '0');
    out.append(text, end);
}

}  // namespace

bool DecodeDateTime(TDateTime value, DateTimeFields& fields) {
    fields = DateTimeFields{};
    // Outside 0001-01-01 .. 9999-12-31 (and NaN) there is no calendar date.
    if (!(value.Val > -693594.0 && value.Val < 2958466.0)) return false;
    // Rounding the whole value to the millisecond first carries 23:59:59.9999 into the next day.
    const std::int64_t ms = std::llround(value.Val * kMsPerDay);
    const std::int64_t days = ms / kMsPerDay;  // toward zero: the fraction counts from midnight
    std::int64_t msOfDay = (ms < 0 ? -ms : ms) % kMsPerDay;
    int y, m, d;
    CivilFromDays(days - kSerialOf1970, y, m, d);
    if (y < 1 || y > 9999) return false;
    fields.year = y;
    fields.month = m;
    fields.day = d;
    fields.hour = static_cast<int>(msOfDay / 3600000);
    msOfDay %= 3600000;
    fields.minute = static_cast<int>(msOfDay / 60000);
    msOfDay %= 60000;
    fields.second = static_cast<int>(msOfDay / 1000);
    fields.millisecond = static_cast<int>(msOfDay % 1000);
    return true;
}

DateTimeFields DecodeDateTime(TDateTime value) {
    DateTimeFields f;
    DecodeDateTime(value, f);
    return f;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    value = TDateTime(static_cast<double>(DaysFromCivil(year, month, day) + kSerialOf1970));
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value) {
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
        millisecond < 0 || millisecond >= 1000)
        return false;
    const std::int64_t ms =
        ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
    value = TDateTime(static_cast<double>(ms) / kMsPerDay);
    return true;
}

bool TryEncodeDateTime(const DateTimeFields& f, TDateTime& value) {
    TDateTime date, time;
    if (!TryEncodeDate(f.year, f.month, f.day, date) ||
        !TryEncodeTime(f.hour, f.minute, f.second, f.millisecond, time))
        return false;
    // Before 30 December 1899 the time of day still counts forward from midnight.
    value = TDateTime(date.Val < 0 ? date.Val - time.Val : date.Val + time.Val);
    return true;
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
    const DateTimeFields f = DecodeDateTime(value);
    const RegionalSettings regional = GetRegionalSettings();
    std::string out;
    bool afterHour = false;  // "mm" right after an hour token is the minute
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '\'' || c == '"') {
            const std::size_t close = pattern.find(c, i + 1);
            const std::size_t end = close == std::string_view::npos ? pattern.size() : close;
            out.append(pattern.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t run = 1;
        while (i + run < pattern.size() &&
               std::tolower(static_cast<unsigned char>(pattern[i + run])) == lc)
            ++run;
        const int width = run >= 2 ? 2 : 1;
        switch (lc) {
            case 'd':
                AppendNumber(out, f.day, width);
                break;
            case 'm':
                AppendNumber(out, afterHour ? f.minute : f.month, width);
                break;
            case 'y':
                if (run <= 2)
                    AppendNumber(out, f.year % 100, 2);
                else
                    AppendNumber(out, f.year, 4);
                break;
            case 'h':
                AppendNumber(out, f.hour, width);
                break;
            case 'n':
                AppendNumber(out, f.minute, width);
                break;
            case 's':
                AppendNumber(out, f.second, width);
                break;
            case 'z':
                AppendNumber(out, f.millisecond, run >= 3 ? 3 : 1);
                break;
            case '/':
                out.append(run, regional.dateSeparator);
                break;
            case ':':
                out.append(run, regional.timeSeparator);
                break;
            default:
                out.append(pattern.substr(i, run));
                break;
        }
        if (std::isalpha(static_cast<unsigned char>(c))) afterHour = lc == 'h';
        i += run;
    }
    return out;
}

std::string DateToStr(TDateTime value) {
    return FormatDateTime(GetRegionalSettings().shortDatePattern, value);
}

}  // namespace quillet
