// The port argument of the open functions: "COMn" in any letter case, or a device path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorrel {

// "com3" -> "COM3"; a name containing '/' is returned as it is; anything else (empty, "COM",
// "COM0", "COMx", "ttyS0") -> nothing.
std::optional<std::string> NormalizePort(std::string_view port);

}  // namespace sorrel
