// The file viewer: opens a saved test report (*.tst) or an application form (*.faf), accepts it
// only with a valid certificate, renders a report as protocol text and hands a form on to the
// printed-form step (forms.h).
#pragma once

#include <string>

#include <pugixml.hpp>

#include "tavrel/documents/certificate.h"
#include "tavrel/line_sink.h"
#include "tavrel/report_summary.h"

namespace tavrel::documents {

// A document file whose certificate was checked.
struct CheckedFile {
    bool valid = false;
    std::string reason;  // why it is not valid (English, for logs and `tavrel-cli verify`)
    std::string xml;     // the document's text without the trailer; empty when unreadable
};

// Checks a report or form file: a file certificate (trailer) when there is one, else the XML
// certificate of the document. A file with a trailer is valid only when its document also parses
// as XML.
CheckedFile CheckDocumentFile(const std::string& fileName, const CertificateConstant& constant);

enum class ViewStatus {
    ReportShown,  // the protocol text went to the memo
    FormReady,    // a valid application form: print it with the printed-form step
    Ignored,      // neither extension: checked, nothing to show
    Error,        // `message` says what to show in the error box ("ВНИМАНИЕ")
};

struct ViewOutcome {
    ViewStatus status = ViewStatus::Error;
    std::string message;
    pugi::xml_document form;  // the application form when FormReady
    ReportSummary summary;    // the report at a glance when ReportShown
};

// Opens `fileName` as the viewer page does. "FN_install.xml" (the name lists of the protocol
// text) is looked for in `programFolder`, then installed; a report's lines go to `memo`.
void OpenViewedFile(const std::string& fileName, const std::string& programFolder,
                    const CertificateConstant& constant, LineSink& memo, ViewOutcome& out);

}  // namespace tavrel::documents
