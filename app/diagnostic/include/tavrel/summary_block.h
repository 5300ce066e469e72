// The report summary as a short block of terminal lines (tavrel-cli test prints it after or
// before the protocol).
#pragma once

#include <string>
#include <vector>

#include "tavrel/report_summary.h"

namespace tavrel {

// The block's lines (UTF-8, no line ends). With `colour` the verdict line and the figures that
// ask for a look carry ANSI colours; without it the text has no escape sequence at all.
std::vector<std::string> SummaryBlock(const ReportSummary& summary, bool colour);

// Colours go to a terminal only, and never when the NO_COLOR convention asks for none (the
// variable set to a non-empty value). `noColor` is the variable's value, or null when unset.
bool UseTerminalColour(bool stdoutIsTerminal, const char* noColor);

}  // namespace tavrel
