// The protocol text of a test report: what the technician reads after a test (without the
// header block) and in the file viewer (with it).
#pragma once

#include "tavrel/line_sink.h"
#include "tavrel/report_document.h"

class TDokar;

namespace tavrel {

enum class RenderResult {
    Rendered,  // the whole text was written
    NoReport,  // the document has no FNTestingReport root; nothing was written
    BadValue,  // a number or a date in the document cannot be read; the lines before it were
               // written and the text ends there
};

// Writes the protocol text of `document` line by line into `memo`. Names of phases, document
// types, flags, tax systems, operating modes and re-registration reasons come from the name lists
// of `connection`. Dates are shown with the regional separators (quillet/regional.h).
RenderResult RenderReportText(LineSink& memo, const TDokar& connection,
                              const ReportDocument& document, bool withHeader);

}  // namespace tavrel
