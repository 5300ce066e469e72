#include "tavrel/shell/archive_estimate.h"

#include <gtest/gtest.h>

namespace {

using tavrel::shell::EstimateSecondsLeft;

TEST(ArchiveEstimate, SecondsLeft) {
    const struct {
        double elapsed;
        unsigned done, left;
        long long expected;
    } cases[] = {
        {10.0, 30, 270, 90},   // 30 of 300 after 10 s
        {0.2, 1, 50, 50},      // under a second counts as one
        {0.0, 0, 300, 0},      // nothing done yet
        {-5.0, 10, 10, 1},     // a clock that went back counts as one second
        {3.0, 7, 0, 0},        // nothing left
        {2.0, 3, 10, 6},       // 10 * 2 / 3 = 6.67, truncated
        {1.996, 1, 100, 200},  // rounded to 2.00 s first (not 199)
        {1e6, 1, 4000000000u, 4000000000000000LL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EstimateSecondsLeft(c.elapsed, c.done, c.left), c.expected)
            << c.elapsed << " s, " << c.done << " done, " << c.left << " left";
    }
}

TEST(ArchiveEstimate, Duration) {
    EXPECT_EQ(tavrel::shell::FormatDuration(0), QStringLiteral("00:00:00"));
    EXPECT_EQ(tavrel::shell::FormatDuration(3723), QStringLiteral("01:02:03"));
    EXPECT_EQ(tavrel::shell::FormatDuration(100 * 3600 + 59), QStringLiteral("100:00:59"));
    EXPECT_EQ(tavrel::shell::FormatDuration(-4), QStringLiteral("00:00:00"));
}

}  // namespace
