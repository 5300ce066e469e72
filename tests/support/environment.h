// Setting the process environment from tests (the time zone): one implementation per OS.
#pragma once

namespace tavrel::testing {

// Sets (value non-null) or removes (null) the variable, then lets the C runtime re-read TZ.
void SetEnvironment(const char* name, const char* value);

}  // namespace tavrel::testing
