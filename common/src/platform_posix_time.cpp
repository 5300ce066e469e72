// POSIX local time: localtime_r keeps no shared result record, so any thread may call it.
#include "platform_time.h"

namespace quillet::platform {

bool LocalTime(std::int64_t unixSeconds, std::tm& out) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    return localtime_r(&t, &out) != nullptr;
}

std::int64_t MakeLocalTime(std::tm& local) {
    return static_cast<std::int64_t>(std::mktime(&local));
}

}  // namespace quillet::platform
