// The user's regional settings used when dates and amounts are shown: one process-wide record.
// Defaults are the Russian ones. Reads and writes are thread-safe (readers get a copy).
#pragma once

#include <string>

namespace quillet {

struct RegionalSettings {
    char dateSeparator = '.';     // printed for "/" in date patterns
    char timeSeparator = ':';     // printed for ":" in date patterns
    char decimalSeparator = ',';  // replaces the point of amount texts
    // Pattern of the short date (tokens as FormatDateTime understands them).
    std::string shortDatePattern = "DD.MM.YYYY";
};

// A copy of the current settings.
RegionalSettings GetRegionalSettings();

// Replaces the settings; a zero separator or an empty pattern is taken from the defaults.
void SetRegionalSettings(const RegionalSettings& settings);

}  // namespace quillet
