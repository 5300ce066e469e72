// The test report at a glance: the verdict, the names of the findings, the drive's identity and
// the few figures that decide what happens to the drive, all read from the report document (it
// is the only source; nothing here is stored). The window's card and the terminal block of
// `tavrel-cli test` both show this summary.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tavrel/report_document.h"

namespace tavrel {

enum class Verdict {
    NoFault,       // result code 0
    WarningsOnly,  // warning bits only
    Fault,         // at least one fault bit
    NoLink,        // the drive did not answer, or none was connected
    Unknown,       // the document carries no readable result code
};

// The verdict's words, as the card and the terminal show them.
std::string_view VerdictTitle(Verdict verdict);

// The verdict a result code alone gives (a report without the drive's answers is NoLink too,
// whatever its code: SummarizeReport knows that).
Verdict VerdictOfCode(ulong32 code);

// How a figure reads: fine, worth a look, not read (a failed section: never shown as zero), or
// meaningless for the drive's life phase.
enum class FigureState { Ok, Attention, NotRead, NotApplicable };

struct SummaryFigure {
    std::string label;  // "Срок действия ФН"
    std::string value;  // the figure in words, its limit included
    FigureState state = FigureState::Ok;
    // A bar: `amount` of `limit` (both set only when the figure has a natural whole).
    std::optional<long> amount, limit;
};

struct ReportSummary {
    Verdict verdict = Verdict::Unknown;
    ulong32 resultCode = 0;
    std::vector<std::string> findings;  // names of the set bits, faults first
    std::string fnNumber;               // empty when the drive did not tell
    std::string phase;                  // the life phase's name; empty when not read
    std::string formatVersion;  // "ФФД 1.05 (ФН поддерживает 1.2)"; empty when not read
    std::vector<SummaryFigure> figures;  // validity, registrations, memory, operator queue
    std::vector<std::string> unread;     // the sections the test could not read
};

// The summary of a report document; a document without the root gives verdict Unknown and
// nothing else.
ReportSummary SummarizeReport(const ReportDocument& report);

}  // namespace tavrel
