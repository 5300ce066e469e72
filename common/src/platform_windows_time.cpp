// Windows local time: the C runtime's _s forms write into the caller's record, so any thread may
// call them; the time zone is the system's (or TZ when set).
#include <time.h>

#include "platform_time.h"

namespace quillet::platform {

bool LocalTime(std::int64_t unixSeconds, std::tm& out) {
    const __time64_t t = unixSeconds;
    return _localtime64_s(&out, &t) == 0;
}

std::int64_t MakeLocalTime(std::tm& local) {
    return static_cast<std::int64_t>(_mktime64(&local));
}

}  // namespace quillet::platform
