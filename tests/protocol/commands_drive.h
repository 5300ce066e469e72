// A TLinkor on a real pseudo-terminal with the virtual drive on its far side, for the
// command-set tests that check decoded outputs against the scenario and the frames the drive
// logged.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "commands_scripted.h"
#include "fnemu/scenario.h"
#include "fnemu/virtual_drive.h"
#include "linkor/TLinkor.h"

namespace cmdtest {

inline fnemu::Scenario CommandsScenario() {
    std::string error;
    auto s = fnemu::LoadScenarioFile(
        std::string(TAVREL_SOURCE_DIR) + "/tests/protocol/scenarios/commands.json", &error);
    EXPECT_TRUE(s.has_value()) << error;
    return s ? *s : fnemu::Scenario{};
}

class OnDrive : public ::testing::Test {
protected:
    // Starts the drive on `scenario` and opens a TLinkor with `o` on its port.
    void Start(fnemu::Scenario scenario, const FNOpts& o = SerialOptions()) {
        scenario_ = scenario;
        drive_ = std::make_unique<fnemu::VirtualDrive>(std::move(scenario),
                                                       fnemu::DriveOptions{.zeroDelay = true});
        std::string error;
        ASSERT_TRUE(drive_->Start(&error)) << error;
        fn_ = std::make_unique<TLinkor>(nullptr, &o, 0, drive_->PortPath());
        ASSERT_EQ(fn_->GetMistrel(), 0) << fn_->GetMistrelText();
    }
    void SetUp() override { Start(CommandsScenario()); }

    TLinkor& fn() { return *fn_; }
    const fnemu::Scenario& scenario() const { return scenario_; }
    // The last command the drive received.
    fnemu::ReceivedCommand LastReceived() const {
        const auto all = drive_->ReceivedCommands();
        return all.empty() ? fnemu::ReceivedCommand{} : all.back();
    }
    std::vector<fnemu::ReceivedCommand> Received() const { return drive_->ReceivedCommands(); }
    void ClearLog() { drive_->ClearLog(); }

private:
    fnemu::Scenario scenario_;
    std::unique_ptr<fnemu::VirtualDrive> drive_;
    std::unique_ptr<TLinkor> fn_;
};

}  // namespace cmdtest
