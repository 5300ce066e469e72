// The test report at a glance: the verdict, the names of the findings, the drive's identity and
// the few figures that decide what happens to the drive, all read from the report document (it
// is the only source; nothing here is stored). The window's card and the terminal block of
// `tavrel-cli test` both show this summary.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tavrel/drive_verdict.h"
#include "tavrel/report_document.h"

namespace tavrel {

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
    std::vector<VerdictReason> reasons;  // why the verdict is what it is, faults first
    std::string fnNumber;                // empty when the drive did not tell
    std::string phase;                   // the life phase's name; empty when not read
    std::string formatVersion;  // "ФФД 1.05 (код 2; ФН поддерживает 1.2)"; empty when not read
    // The protocol's codes in words: the shift, the last document and its confirmation.
    std::vector<std::string> state;
    std::vector<SummaryFigure> figures;  // validity, registrations, memory, operator queue
    std::vector<std::string> unread;     // the sections the test could not read
};

// Figures the test reads that the report's fixed format does not carry: the free pages of the
// drive's memory, read only when the drive flags its memory as nearly full.
struct MemoryPages {
    std::optional<ulong32> archive, operatorArea;
};

// The summary of a report document (with the page counts of the test that made it, when
// known); a document without the root gives verdict Unknown and nothing else.
ReportSummary SummarizeReport(const ReportDocument& report, const MemoryPages& pages = {});

}  // namespace tavrel
