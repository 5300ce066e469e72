// Diagnostic tests on drives that misbehave at random (seeded), including silence and answers
// cut short: every run ends within its timeouts with a report whose result code is the one the
// test returned, and the report renders as protocol text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "diagnostic_fixture.h"
#include "soak_faults.h"
#include "tavrel/report_text.h"
#include "tavrel/verdicts.h"

namespace {

constexpr int kRounds = 16;

TEST(DiagnosticSoak, EveryRunGivesAConsistentReport) {
    soak::FaultDraw draw(31337);
    const std::vector<std::uint8_t> commands = {0x33, 0x6C, 0x30, 0x31, 0x32, 0x3A, 0x40,
                                                0x43, 0x44, 0x20, 0x41, 0x23, 0x35, 0x68};
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fnemu::Scenario s = diagnostic_fixture::DefaultScenario();
        s.faults = {draw.LineOrSilence(commands, 1)};  // most commands go out once
        const auto run = diagnostic_fixture::RunTest(std::move(s));

        char code[9];
        std::snprintf(code, sizeof code, "%08X", unsigned(run->result.resultCode));
        EXPECT_EQ(run->Text("FNResultCode"), std::string(code));
        if (!run->result.answered) {
            EXPECT_EQ(run->result.resultCode & tavrel::result::kNoLink, tavrel::result::kNoLink);
        }
        tavrel::VectorLineSink memo;
        EXPECT_EQ(tavrel::RenderReportText(memo, *run->connection, run->doc, true),
                  tavrel::RenderResult::Rendered);
        EXPECT_FALSE(memo.lines.empty());
    }
}

}  // namespace
