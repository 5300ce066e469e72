// Scenario files of the virtual drive as the tests load them: a file that cannot be read fails
// the test and yields an empty scenario.
//
// The end-to-end tests also run against a drive that behaves like a real one: the environment
// variable TAVREL_TEST_DRIVE chooses it (CTest registers those programs a second time with it):
// - "realistic": the realistic scenario (long answers, pauses inside them, a CDC adapter) in
//   place of the default one, paced at the line speed;
// - "ftdi16": the default scenario paced at the line speed behind an FTDI adapter with its
//   factory latency timer of 16 ms.
// Without it the default drive answers at once.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fnemu/scenario.h"
#include "fnemu/virtual_drive.h"

namespace scenario_files {

// A scenario file named by its path (absolute, or relative to the source tree).
inline fnemu::Scenario Load(const std::string& path) {
    const std::string full =
        path.starts_with('/') ? path : std::string(TAVREL_SOURCE_DIR) + "/" + path;
    std::string error;
    auto s = fnemu::LoadScenarioFile(full, &error);
    EXPECT_TRUE(s) << full << ": " << error;
    return s ? *s : fnemu::Scenario{};
}

// Lists document `d` in the scenario in number order (the drive looks its documents up by number),
// in place of one listed with the same number.
inline void ListDocument(fnemu::Scenario& s, const fnemu::ListedDocument& d) {
    auto at = std::lower_bound(s.documents.begin(), s.documents.end(), d,
                               [](const auto& x, const auto& y) { return x.number < y.number; });
    if (at != s.documents.end() && at->number == d.number)
        *at = d;
    else
        s.documents.insert(at, d);
}

// The drive TAVREL_TEST_DRIVE asks for ("" when unset).
inline std::string_view TestDrive() {
    const char* v = std::getenv("TAVREL_TEST_DRIVE");
    return v ? v : "";
}

// The default scenario (the demos' drive), or the realistic one when the run asks for it.
inline fnemu::Scenario Default() {
    if (TestDrive() == "realistic") return Load("emulator/scenarios/realistic.json");
    return Load(fnemu::DefaultScenarioPath());
}

// Options of the tests' drives: answers at once, or as the run's drive paces them.
inline fnemu::DriveOptions Options() {
    fnemu::DriveOptions options;
    options.zeroDelay = TestDrive().empty();
    if (TestDrive() == "ftdi16") options.adapter = fnemu::ParseAdapter("ftdi:16");
    return options;
}

// The line cut, as when the cable is pulled: every answer from the `skip`-th frame of `command`
// on (of any command when none) arrives cut short.
inline fnemu::Scenario LineCut(fnemu::Scenario s, std::optional<std::uint8_t> command,
                               std::uint32_t skip) {
    fnemu::FaultRule cut;
    cut.kind = fnemu::FaultKind::CutLine;
    cut.command = command;
    cut.skip = skip;
    cut.times = 0;
    s.faults.push_back(cut);
    return s;
}

}  // namespace scenario_files
