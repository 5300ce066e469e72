// Linux only: the Windows build has no Qt.
#include "tavrel/qt_messages.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>

namespace tavrel {

namespace {

QtMessageHandler previous = nullptr;

void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg &&
        message.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (previous != nullptr) {
        previous(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

void QuietQtNoise() {
    if (previous == nullptr) previous = qInstallMessageHandler(Filter);
}

}  // namespace tavrel
