// tavrel: the Tavrel window. `tavrel --demo` runs it on the built-in virtual drive, with settings
// of its own in a temporary folder, so that trying the window changes nothing of the real ones.
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fnemu/virtual_drive.h"
#include "tavrel/qt_messages.h"
#include "tavrel/settings.h"
#include "tavrel/shell/main_window.h"
#include "tavrel/shell/message_box.h"
#include "tavrel/shell/regional_locale.h"
#include "tavrel/shell/translations.h"

namespace {

constexpr std::string_view kDemo = "--demo";

// Starts the virtual drive and makes its port the port of the (temporary) settings.
std::unique_ptr<fnemu::VirtualDrive> StartDemoDrive() {
    std::string error;
    auto drive = fnemu::StartDefaultDrive(&error);
    tavrel::TAppOptions options = tavrel::LoadOptions();
    if (drive) options.Port = drive->PortPath();
    if (!drive || !tavrel::SaveOptions(options)) {
        QMessageBox::critical(
            nullptr, QStringLiteral("Таврель"),
            QString::fromUtf8("Виртуальный ФН не запущен: %1").arg(QString::fromStdString(error)));
        return nullptr;
    }
    return drive;
}

// Answered before Qt starts, so they work without a display.
bool AnswerInfoOption(int argc, char* argv[]) {
    if (argc != 2) return false;
    const std::string_view option = argv[1];
    if (option == "--version") {
        std::printf("tavrel %s\n", TAVREL_VERSION);
        return true;
    }
    if (option != "--help" && option != "-h") return false;
    std::printf(
        "Usage: tavrel [--demo] [FILE]\n"
        "The Tavrel window: the diagnostic test of a fiscal drive (ФН) on a serial adapter,\n"
        "the test report with its save dialog and mail, the archive download, and a viewer\n"
        "for saved reports and application forms.\n"
        "\n"
        "  FILE        a test report (*.tst) or an application form (*.faf) to open in the\n"
        "              viewer\n"
        "  --demo      the window on the built-in virtual drive, with settings of its own in\n"
        "              a temporary folder (the real settings stay untouched)\n"
        "  --help      this text\n"
        "  --version   the version\n"
        "\n"
        "Every job of the window is also a command of tavrel-cli.\n");
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (AnswerInfoOption(argc, argv)) return 0;
    const bool demo = std::find(argv + 1, argv + argc, kDemo) != argv + argc;
    // The settings follow the user's config folder, which Qt fixes on first use: set it first.
    QTemporaryDir demoFolder;
    if (demo && (!demoFolder.isValid() ||
                 setenv("XDG_CONFIG_HOME", demoFolder.path().toLocal8Bit().constData(), 1) != 0)) {
        std::fprintf(stderr, "tavrel --demo: no temporary folder for the settings\n");
        return 1;
    }
    tavrel::QuietQtNoise();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrel"));
    QApplication::setDesktopFileName(QStringLiteral("tavrel"));
    tavrel::shell::InstallQtTranslations(app);
    tavrel::shell::ApplyUserLocale();
    tavrel::shell::InstallLibraryPrompt();
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    arguments.removeAll(QString::fromLatin1(kDemo.data(), qsizetype(kDemo.size())));

    std::unique_ptr<fnemu::VirtualDrive> drive;
    if (demo && !(drive = StartDemoDrive())) return 1;
    tavrel::shell::TfoTavrelMain window(arguments);
    window.show();
    return QApplication::exec();
}
