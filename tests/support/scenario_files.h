// Scenario files of the virtual drive as the tests load them: a file that cannot be read fails
// the test and yields an empty scenario.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fnemu/scenario.h"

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

// The default scenario (the demos' drive).
inline fnemu::Scenario Default() {
    return Load(fnemu::DefaultScenarioPath());
}

}  // namespace scenario_files
