// The printed form through QtGui's painter (tavrel_forms), without a display.
#include "form_pdf.h"

#include <QGuiApplication>

#include "tavrel/documents/forms_render.h"
#include "tavrel/qt_messages.h"

namespace tavrel::cli {

bool DrawFormPdf(const documents::FormTemplate& form, const std::string& pdf, std::string& error) {
    // The tool never shows a window: printing needs fonts and a painter, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QuietQtNoise();
    static int argc = 1;
    static char name[] = "tavrel-cli";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    return documents::RenderFormToPdf(form, pdf, error);
}

}  // namespace tavrel::cli
