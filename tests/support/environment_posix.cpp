/*
 * Overwrites or removes a variable, then has tzset apply a changed TZ.
 */
#include <cstdlib>
#include <ctime>

#include "environment.h"

namespace tavrel::testing {

void SetEnvironment(const char* name, const char* value) {
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
    tzset();
}

}  // namespace tavrel::testing
