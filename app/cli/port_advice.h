// What the drive commands (test, archive, notifications) say about their port: which port to
// take, what to do when none is set, why a port does not open and what a silent drive needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "commands.h"

namespace tavrel::cli {

// The port given with --port, else the one the settings name; nothing when neither names one
// (the Windows build reads no settings: there only --port names it).
std::optional<std::string> PortToUse(const std::optional<std::string>& given);

// Whether this build keeps the port in the settings ('tavrel-cli settings --port'); the Windows
// build has no settings command.
bool SettingsKeepThePort();

// No port given and none set: says so on stderr within a moment (no port is tried), names the
// USB serial adapters plugged in (or that there is none) and the commands that go on from here.
// Returns kUsage.
int NoPortSet(const Command& command);

// After the system's own text for a port that does not open: why, and how to mend it (on
// stderr).
void ExplainPortFailure(const std::string& portName);

// After an archive or notification session that did not open (`opened`, a SORREL_* code, with
// its state text): the port's problem, or the hint for a drive that does not answer.
void ExplainSessionFailure(std::int32_t opened, const std::string& portName,
                           const std::string& stateText);

// After a test or session that got no answer from the drive: cable, power, seating (on stderr).
void ExplainSilentDrive(const std::string& portName);

}  // namespace tavrel::cli
