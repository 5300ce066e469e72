// A report document of arbitrary text through ReportDocument::LoadXml and, when it loads,
// RenderReportText with and without the header block, as the viewer and the main window do.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dokar/TDokar.h"
#include "tavrel/line_sink.h"
#include "tavrel/report_document.h"
#include "tavrel/report_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TDokar dokar(nullptr, TAVREL_SOURCE_DIR "/companions/dokar/data/FN_install.xml",
                              "FNProtocol", nullptr, true, 0x04E40409);
    const std::string text(reinterpret_cast<const char*>(data), size);
    tavrel::ReportDocument document;
    if (!document.LoadXml(text)) {
        if (document.Root()) __builtin_trap();  // a refused text leaves an empty document
        return 0;
    }
    for (bool withHeader : {false, true}) {
        tavrel::VectorLineSink memo;
        tavrel::RenderReportText(memo, dokar, document, withHeader);
    }
    // What loads saves again, and the saved text loads.
    tavrel::ReportDocument again;
    if (!again.LoadXml(document.ToXml())) __builtin_trap();
    return 0;
}
