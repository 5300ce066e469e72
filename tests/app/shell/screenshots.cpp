// shell_screenshots OUTDIR: the five pages of the window as PNG files, with example settings and
// a test run against the virtual drive on the test page, its summary card on top, and its archive
// kept in a store of its own on the page "Архивы" (run under Xvfb or on a desktop).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <string>

#include "fnemu/virtual_drive.h"
#include "tavrel/settings.h"
#include "tavrel/shell/archives_page.h"
#include "tavrel/shell/main_window.h"
#include "tavrel/shell/message_box.h"
#include "tavrel/shell/save_tst_form.h"
#include "tavrel/shell/translations.h"

namespace {

// Every object name used here must exist in the dialog, and tst is the full path that the dialog
// is to save to. Nothing is pressed, so the caller can picture the filled dialog before saving.
void FillSaveDialog(tavrel::shell::TSaveTSTForm& dialog, const QString& tst) {
    auto set = [&](const char* name, const char* text) {
        dialog.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(QString::fromUtf8(text));
    };
    dialog.findChild<QComboBox*>(QStringLiteral("cbKKMModel"))
        ->setEditText(QString::fromUtf8("АТОЛ 11Ф"));
    set("xedKMMNum", "0000123456012345");
    set("edOrgUserName", "ООО \"Ромашка\"");
    set("edOrgUserINN", "7707083893");
    set("edContactEmail", "cto@example.ru");
    dialog.findChild<QPlainTextEdit*>(QStringLiteral("memNotes"))
        ->setPlainText(QString::fromUtf8("Касса не печатает чеки, ошибка обмена с ФН"));
    dialog.findChild<QCheckBox*>(QStringLiteral("cbOpCond"))->setChecked(true);
    dialog.findChild<QLineEdit*>(QStringLiteral("edTSTName"))->setText(tst);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    tavrel::shell::InstallQtTranslations(app);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: shell_screenshots OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    qputenv("XDG_DATA_HOME", settingsDir.path().toLocal8Bit());  // the store, not the user's

    std::string error;
    auto scenario = fnemu::LoadScenarioFile(fnemu::DefaultScenarioPath(), &error);
    if (!scenario) {
        std::fprintf(stderr, "scenario: %s\n", error.c_str());
        return 1;
    }
    fnemu::VirtualDrive drive(std::move(*scenario));
    if (!drive.Start(&error)) {
        std::fprintf(stderr, "virtual drive: %s\n", error.c_str());
        return 1;
    }
    tavrel::TAppOptions o;
    o.OrgCTOName = "ООО \"Сервис-Центр\"";
    o.OrgCTOINN = "7707083893";
    o.ContactPhone = "+7 (495) 123-45-67";
    o.ContactEMail = "cto@example.ru";
    o.ContactPerson = "Иванов И.И.";
    o.ResultFolder = settingsDir.path().toStdString() + "/";
    o.Port = drive.PortPath();
    tavrel::SaveOptions(o);

    // Leaving the test page asks to save the report: yes, and the dialog is filled, pictured and
    // saved. Other boxes would only stop the pictures: they are answered OK.
    tavrel::shell::SetBoxHandler([](QWidget*, const tavrel::shell::BoxRequest& r) {
        return r.buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok;
    });
    const QString tst = settingsDir.path() + "/9999078900012345.tst";
    bool dialogSaved = false;
    tavrel::shell::TfoTavrelMain w;
    w.SetConnectWaits(tavrel::ConnectWaits::None());
    w.show();
    auto* pages = w.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    w.findChild<QCheckBox*>(QStringLiteral("cbSaveArc"))->setChecked(true);
    w.findChild<QPushButton*>(QStringLiteral("btStart"))->click();

    const char* names[] = {"settings-page", "test-page", "viewer-page", "archives-page",
                           "about-page"};
    bool written = true;
    auto picture = [&](QWidget& widget, const QString& name) {
        const QString file = out + "/" + name + ".png";
        if (!widget.grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            written = false;
        }
    };
    for (int page : {1, 0, 2, 3, 4}) {
        if (page == 0) {
            QTimer::singleShot(0, [&] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    auto* dialog = qobject_cast<tavrel::shell::TSaveTSTForm*>(top);
                    if (!dialog || !dialog->isVisible()) continue;
                    FillSaveDialog(*dialog, tst);
                    picture(*dialog, "save-dialog");
                    dialog->findChild<QPushButton*>(QStringLiteral("btSave"))->click();
                    dialogSaved = true;
                }
            });
        }
        pages->setCurrentIndex(page);
        if (page == 2 && dialogSaved) w.OpenViewedFile(tst);
        const QSize usual = w.size();
        if (page == 3) {  // on a laptop's screen: the fleet as read, the receipts, the first chosen
            w.resize(1366, 768);
            auto* archives =
                w.findChild<tavrel::shell::TArchivesPage*>(QStringLiteral("ArchivesPage"));
            QEventLoop read;
            QObject::connect(archives, &tavrel::shell::TArchivesPage::drivesShown, &read,
                             &QEventLoop::quit);
            QTimer::singleShot(30000, &read, &QEventLoop::quit);
            read.exec();
            archives->findChild<QLineEdit*>(QStringLiteral("edWords"))
                ->setText(QString::fromUtf8("чек"));
            archives->findChild<QPushButton*>(QStringLiteral("btFind"))->click();
            archives->findChild<QTableView*>(QStringLiteral("tblDocuments"))->selectRow(0);
        }
        QApplication::processEvents();
        picture(w, names[page]);
        w.resize(usual);
        if (page == 0)
            picture(*w.findChild<QWidget*>(QStringLiteral("SummaryCard")), "card-remarks");
    }

    // The card of a healthy drive: the same drive, valid for more than a year from today and with
    // nothing waiting for the operator.
    auto healthy = fnemu::LoadScenarioFile(fnemu::DefaultScenarioPath(), &error);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    healthy->validTo = fnemu::Moment(timegm(&local) + 400 * 86400);
    healthy->operatorQueue.count = 0;
    fnemu::VirtualDrive healthyDrive(std::move(*healthy));
    if (!healthyDrive.Start(&error)) {
        std::fprintf(stderr, "virtual drive: %s\n", error.c_str());
        return 1;
    }
    o.Port = healthyDrive.PortPath();
    tavrel::SaveOptions(o);
    pages->setCurrentIndex(0);
    w.findChild<QCheckBox*>(QStringLiteral("cbSaveArc"))->setChecked(false);
    w.findChild<QPushButton*>(QStringLiteral("btStart"))->click();
    QApplication::processEvents();
    picture(*w.findChild<QWidget*>(QStringLiteral("SummaryCard")), "card-healthy");
    return written && dialogSaved ? 0 : 1;
}
