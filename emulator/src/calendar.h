// Scenario dates: text to moments and moments to the calendar values of Quillet.
#pragma once

#include <optional>
#include <string_view>

#include "fnemu/scenario.h"
#include "quillet/types.h"

namespace fnemu {

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM", "YYYY-MM-DDTHH:MM:SS"; years 2000-2037 (the drive's dates
// start in 2000; its Unix time stamps are signed 32-bit).
std::optional<Moment> ParseMoment(std::string_view text);
TDateTime ToDateTime(Moment m);

}  // namespace fnemu
