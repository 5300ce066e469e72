// tavrel: the Tavrel window.
#include <QApplication>

#include "tavrel/shell/main_window.h"
#include "tavrel/shell/message_box.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrel"));
    QApplication::setDesktopFileName(QStringLiteral("tavrel"));
    tavrel::shell::InstallLibraryPrompt();
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    tavrel::shell::TfoTavrelMain window(arguments);
    window.show();
    return QApplication::exec();
}
