// The protocol text after a test, compared line by line with reviewed golden files
// (TAVREL_UPDATE_GOLDEN=1 rewrites them for review).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "diagnostic_fixture.h"

namespace {

using namespace diagnostic_fixture;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

void ExpectGolden(const std::vector<std::string>& lines, const std::string& name) {
    const std::string path = fixture::DataPath(name);
    if (std::getenv("TAVREL_UPDATE_GOLDEN") != nullptr) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (const auto& l : lines) out << l << '\n';
    }
    const auto golden = Lines(fixture::ReadFile(path));
    ASSERT_FALSE(golden.empty()) << path;
    for (std::size_t i = 0; i < std::max(lines.size(), golden.size()); ++i) {
        EXPECT_EQ(i < lines.size() ? lines[i] : "<none>", i < golden.size() ? golden[i] : "<none>")
            << name << " line " << i + 1;
    }
}

TEST(DiagnosticText, HealthyDriveMatchesTheReviewedText) {
    RegionalScope russian;
    const auto run = RunTest(DefaultScenario());
    // The realistic drive's last receipt has its longest list of items, and their total.
    ExpectGolden(run->ProtocolText(), scenario_files::TestDrive() == "realistic"
                                          ? "diagnostic_healthy_realistic.txt"
                                          : "diagnostic_healthy.txt");
}

TEST(DiagnosticText, SilentDriveMatchesTheReviewedText) {
    RegionalScope russian;
    auto s = DefaultScenario();
    s.faults = {Fault(fnemu::FaultKind::Silence, std::nullopt)};
    const auto run = RunTest(std::move(s));
    ExpectGolden(run->ProtocolText(), "diagnostic_silent.txt");
}

}  // namespace
