// The table of error names (UTF-8, Russian).
#pragma once

#include "quillet/types.h"

namespace mistrel {
// The name of an error code, or null for a code without one.
const char* FindName(ushort code);
// The name of an extended (adapter step) code, or null.
const char* FindExName(ushort exCode);
}  // namespace mistrel
