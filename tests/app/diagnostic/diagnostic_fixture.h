// Runs the diagnostic test against a virtual drive on a pty, with the connection's and the
// test's pauses switched off, and keeps what the drive received.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fnemu/virtual_drive.h"
#include "quillet/regional.h"
#include "report_fixture.h"
#include "scenario_files.h"
#include "tavrel/connect.h"
#include "tavrel/diagnostic.h"
#include "tavrel/report_text.h"

namespace diagnostic_fixture {

inline fnemu::Scenario DefaultScenario() {
    return scenario_files::Default();
}

inline fnemu::Scenario ScenarioFile(const std::string& path) {
    return scenario_files::Load(path);
}

inline fnemu::FaultRule Fault(fnemu::FaultKind kind, std::optional<std::uint8_t> command,
                              std::uint8_t code = 0, std::uint32_t times = 0,
                              std::uint32_t skip = 0) {
    fnemu::FaultRule r;
    r.kind = kind;
    r.command = command;
    r.code = code;
    r.times = times;
    r.skip = skip;
    return r;
}

class CountingProgress final : public tavrel::Progress {
public:
    void Start(int maximum) override { max = maximum, pos = 0, starts++; }
    void Advance() override { ++pos; }
    void Complete() override { pos = max, completed = true; }
    int max = 0, pos = 0, starts = 0;
    bool completed = false;
};

// One whole test run.
struct Run {
    tavrel::ReportDocument doc;
    tavrel::DiagnosticResult result;
    std::vector<fnemu::ReceivedCommand> log;
    CountingProgress progress;
    std::unique_ptr<TDokar> connection;  // kept for rendering the protocol text

    std::optional<std::string> Text(const char* path) const {
        pugi::xml_node n = doc.Root().first_element_by_path(path);
        if (!n) return std::nullopt;
        return std::string(n.child_value());
    }
    bool Has(const char* path) const { return bool(doc.Root().first_element_by_path(path)); }
    std::size_t Count(std::uint8_t code) const {
        std::size_t n = 0;
        for (const auto& c : log) n += c.code == code;
        return n;
    }
    std::vector<std::string> ProtocolText() const {
        tavrel::VectorLineSink memo;
        tavrel::RenderReportText(memo, *connection, doc, false);
        return memo.lines;
    }
};

inline std::unique_ptr<Run> RunTest(fnemu::Scenario scenario, bool fnPresent = true) {
    auto run = std::make_unique<Run>();
    const fnemu::DriveOptions options = scenario_files::Options();
    fnemu::VirtualDrive drive(std::move(scenario), options);
    std::string error;
    EXPECT_TRUE(drive.Start(&error)) << error;

    tavrel::ConnectSettings cs;
    cs.portName = drive.PortPath();
    cs.readTimeout = 1;  // a silent drive costs a second per question, not five
    cs.waits = tavrel::ConnectWaits::None();
    const tavrel::ConnectResult connected = tavrel::ConnectFN(cs, run->connection);
    EXPECT_TRUE(connected.ok()) << connected.message;

    tavrel::DiagnosticOptions dopt;
    dopt.statusPause = std::chrono::milliseconds{0};
    run->result = tavrel::RunDiagnosticTest(*run->connection, run->progress,
                                            fixture::Header(fnPresent), run->doc, dopt);
    run->log = drive.ReceivedCommands();
    return run;
}

// Russian separators for the protocol text.
class RegionalScope {
public:
    RegionalScope() : saved_(quillet::GetRegionalSettings()) { quillet::SetRegionalSettings({}); }
    ~RegionalScope() { quillet::SetRegionalSettings(saved_); }

private:
    quillet::RegionalSettings saved_;
};

}  // namespace diagnostic_fixture
