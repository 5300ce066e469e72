// Unix time: through the local time zone, and without one.
#include <chrono>
#include <cmath>
#include <thread>

#include "platform_time.h"
#include "quillet/datetime.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kSerialOf1970 = 25569;  // 1 January 1970 counted from 30 December 1899

}  // namespace

void UTC_DateTime(ulong32 unixSeconds, short& day, short& month, short& year, short& second,
                  short& minute, short& hour) {
    std::tm tm{};
    if (!quillet::platform::LocalTime(unixSeconds, tm)) {
        tm = std::tm{};
        tm.tm_mday = 1;
        tm.tm_year = 0;  // 1 January 1900 00:00:00
    }
    day = static_cast<short>(tm.tm_mday);
    month = static_cast<short>(tm.tm_mon + 1);
    year = static_cast<short>(tm.tm_year + 1900);
    second = static_cast<short>(tm.tm_sec);
    minute = static_cast<short>(tm.tm_min);
    hour = static_cast<short>(tm.tm_hour);
}

ulong32 DateTime_UTC(short day, short month, short year, short second, short minute, short hour) {
    std::tm tm{};
    tm.tm_mday = day;
    tm.tm_mon = month - 1;
    tm.tm_year = year - 1900;
    tm.tm_sec = second;
    tm.tm_min = minute;
    tm.tm_hour = hour;
    tm.tm_isdst = 0;
    return static_cast<ulong32>(quillet::platform::MakeLocalTime(tm));  // -1 stays 0xFFFFFFFF
}

// The seconds count as signed 32-bit; whole days and the time of day are split with floor
// division, which equals the classic year-table calendar over its whole range (1901..2038).
TDateTime LongToUNIXdt(ulong32 unixSeconds) {
    const std::int64_t s = static_cast<std::int32_t>(unixSeconds);
    std::int64_t days = s / kSecondsPerDay;
    std::int64_t rest = s % kSecondsPerDay;
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    TDateTime date, time;
    quillet::TryEncodeTime(static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                           static_cast<int>(rest % 60), 0, time);
    date = TDateTime(static_cast<double>(days + kSerialOf1970));
    return TDateTime(date.Val + time.Val);  // every such date lies after 30 December 1899
}

ulong32 UNIXdtToLong(TDateTime value) {
    if (!(std::fabs(value.Val) >= 1.0)) return 0;  // the empty date, a bare time, or NaN
    quillet::DateTimeFields f;
    if (!quillet::DecodeDateTime(value, f)) return 0;
    TDateTime midnight;
    quillet::TryEncodeDate(f.year, f.month, f.day, midnight);
    const std::int64_t days = static_cast<std::int64_t>(midnight.Val) - kSerialOf1970;
    const std::int64_t seconds = days * kSecondsPerDay + f.hour * 3600 + f.minute * 60 + f.second;
    return static_cast<ulong32>(seconds);  // truncated to 32 bits
}

void wwait(short milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
