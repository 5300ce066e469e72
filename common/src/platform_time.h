// The operating system's local time zone, behind one small interface (one source file per OS).
#pragma once

#include <cstdint>
#include <ctime>

namespace quillet::platform {

// Local broken-down time of Unix seconds; false when the conversion fails.
bool LocalTime(std::int64_t unixSeconds, std::tm& out);

// Unix seconds of a local broken-down time (mktime); -1 when it cannot be represented.
std::int64_t MakeLocalTime(std::tm& local);

}  // namespace quillet::platform
