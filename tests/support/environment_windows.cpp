// Windows: the C runtime's own environment (an empty value removes the variable).
#include <cstdlib>
#include <ctime>

#include "environment.h"

namespace tavrel::testing {

void SetEnvironment(const char* name, const char* value) {
    _putenv_s(name, value != nullptr ? value : "");
    _tzset();
}

}  // namespace tavrel::testing
