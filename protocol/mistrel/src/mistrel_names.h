// The table of error names (UTF-8, Russian).
#pragma once

#include "quillet/types.h"

namespace mistrel {
// The name of an error code (every code of the drive's answers, 0x301..0x37F, has one), or null
// for a code without one. The text lives as long as the program.
const char* FindName(ushort code);
// The name of an extended (adapter step) code, or null.
const char* FindExName(ushort exCode);
}  // namespace mistrel
