// Figures shown while the archive downloads.
#pragma once

#include <QString>
#include <cstdint>

namespace tavrel::shell {

// Seconds left: the elapsed seconds rounded to two decimals and at least one, times the
// documents left, over the documents done; 0 while none is done.
std::int64_t EstimateSecondsLeft(double elapsedSeconds, std::uint32_t done, std::uint32_t left);

// "HH:MM:SS" of a duration in whole seconds (hours keep growing past 99).
QString FormatDuration(std::int64_t seconds);

}  // namespace tavrel::shell
