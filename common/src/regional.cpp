#include "quillet/regional.h"

#include <mutex>

namespace quillet {
namespace {

std::mutex g_mutex;
RegionalSettings g_settings;

}  // namespace

RegionalSettings GetRegionalSettings() {
    std::lock_guard lock(g_mutex);
    return g_settings;
}

void SetRegionalSettings(const RegionalSettings& settings) {
    const RegionalSettings defaults;
    RegionalSettings s = settings;
    if (s.dateSeparator == '\0') s.dateSeparator = defaults.dateSeparator;
    if (s.timeSeparator == '\0') s.timeSeparator = defaults.timeSeparator;
    if (s.decimalSeparator == '\0') s.decimalSeparator = defaults.decimalSeparator;
    if (s.shortDatePattern.empty()) s.shortDatePattern = defaults.shortDatePattern;
    std::lock_guard lock(g_mutex);
    g_settings = std::move(s);
}

}  // namespace quillet
