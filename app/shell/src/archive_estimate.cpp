#include "tavrel/shell/archive_estimate.h"

#include <cmath>

namespace tavrel::shell {

std::int64_t EstimateSecondsLeft(double elapsedSeconds, std::uint32_t done, std::uint32_t left) {
    if (done == 0) return 0;
    double elapsed = std::round(elapsedSeconds * 100.0) / 100.0;
    if (!(elapsed >= 1.0)) elapsed = 1.0;  // also a clock that went back
    const double estimate = double(left) * elapsed / double(done);
    return estimate > 0 ? std::int64_t(estimate) : 0;
}

QString FormatDuration(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace tavrel::shell
