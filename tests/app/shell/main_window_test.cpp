// The window without a drive: settings exchange, start-up state, page changes, size.
#include "tavrel/shell/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>

#include "shell_fixture.h"
#include "tavrel/documents/forms.h"
#include "tavrel/shell/translations.h"
#include "tavrel/shell/xedit.h"

namespace {

using tavrel::shell::TfoTavrelMain;

// Most tests here follow one path: write settings with StoreOptions, construct the window, which
// reads them, change widgets or pages, then read the result back through LoadOptions or Raw.
// Widgets are found by their object names, so renaming one in the layout breaks these tests.
class MainWindow : public shell_fixture::ShellTest {
protected:
    template <typename W>
    static W* Child(const TfoTavrelMain& w, const char* name) {
        W* child = w.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Goes through the tab widget, so the window's own page-change handling runs. Asking for the
    // page already shown changes nothing, since QTabWidget signals only a real change of index.
    static void ShowPage(TfoTavrelMain& w, int page) {
        Child<QTabWidget>(w, "PageControl1")->setCurrentIndex(page);
    }
    static QString Text(const TfoTavrelMain& w, const char* edit) {
        return Child<QLineEdit>(w, edit)->text();
    }
};

TEST_F(MainWindow, StartsOnTheTestPageWithTheLayoutsCaptions) {
    TfoTavrelMain w;
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Таврель"));
    auto* pages = Child<QTabWidget>(w, "PageControl1");
    ASSERT_EQ(pages->count(), 5);
    const char* captions[] = {"Параметры", "Запрос состояния ФН", "Просмотр файлов", "Архивы",
                              "О программе"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pages->tabText(i), QString::fromUtf8(captions[i]));
    EXPECT_EQ(pages->currentIndex(), tavrel::shell::kTestPage);

    EXPECT_EQ(Child<QPushButton>(w, "btStart")->text(), QString::fromUtf8("&1.Выполнить"));
    EXPECT_TRUE(Child<QPushButton>(w, "btStart")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(w, "btSave")->isEnabled());
    // The window is never shown in this test, so isVisible() would be false for every widget.
    // isHidden() tells whether the widget itself was hidden, which is what is meant here.
    EXPECT_TRUE(Child<QPushButton>(w, "btBreak")->isHidden());
    EXPECT_TRUE(Child<QCheckBox>(w, "cbPresent")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(w, "cbPresent")->isHidden());
    EXPECT_EQ(Child<QPlainTextEdit>(w, "memProtocol")->toPlainText(),
              QString::fromUtf8("Программа \"Таврель\"готова к работе."));
    EXPECT_EQ(Child<QLabel>(w, "lblAppVer")->text(),
              QString::fromUtf8("Версия: ") + TfoTavrelMain::ReadFileVersion());
    // Without this check an empty version would still pass the comparison above, as both sides
    // would end after the prefix.
    EXPECT_FALSE(TfoTavrelMain::ReadFileVersion().isEmpty());
    // Readme.txt lies beside the program (the build copies it there).
    EXPECT_TRUE(Child<QPlainTextEdit>(w, "memReadme")
                    ->toPlainText()
                    .contains(QString::fromUtf8("Таврель")));

    // The break button follows this box: one click shows it and the second hides it again, which
    // proves both directions.
    auto* saveArc = Child<QCheckBox>(w, "cbSaveArc");
    saveArc->click();
    EXPECT_FALSE(Child<QPushButton>(w, "btBreak")->isHidden());
    saveArc->click();
    EXPECT_TRUE(Child<QPushButton>(w, "btBreak")->isHidden());
}

TEST_F(MainWindow, FreshSettingsShowTheDefaultsAndLeavingPageZeroStoresThem) {
    TfoTavrelMain w;
    for (const char* edit :
         {"edOrgCTOName", "edOrgCTOINN", "edContactPhone", "edContactEMail", "edContactPerson",
          "edResultFolder", "edHost", "edUserId", "edPassword", "edMsgTo"}) {
        EXPECT_TRUE(Text(w, edit).isEmpty()) << edit;
    }
    EXPECT_EQ(Child<QComboBox>(w, "cbPortRs")->currentText(), QStringLiteral("COM1"));
    EXPECT_EQ(w.StatusText(1), QString::fromUtf8("RS232, порт COM1"));
    EXPECT_EQ(Text(w, "xedPort"), QStringLiteral("0"));
    EXPECT_FALSE(Child<QCheckBox>(w, "cbSSL")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(w, "cbSendEMail")->isChecked());
    // Starting may only read. This also makes the page change below the sole source of the keys
    // checked after it.
    EXPECT_TRUE(Raw().allKeys().isEmpty());  // nothing written by starting

    // The window starts on the test page, so page 0 has to be entered before it can be left, and
    // leaving it is what stores.
    ShowPage(w, tavrel::shell::kSettingsPage);
    ShowPage(w, tavrel::shell::kTestPage);
    QSettings raw = Raw();
    // A missing key also reads as an empty string or 0. That the page was really written is shown
    // by the COM1 value and by the contains() check below.
    EXPECT_EQ(raw.value("General/OrgCTOName").toString(), QString());
    EXPECT_EQ(raw.value("General/FontSize").toInt(), 0);
    EXPECT_EQ(raw.value("cmn/Port").toString(), QStringLiteral("COM1"));
    EXPECT_EQ(raw.value("eml/Port").toInt(), 0);
    EXPECT_EQ(raw.value("eml/SSL").toInt(), 0);
    EXPECT_TRUE(raw.contains("eml/SendEMail"));
    // Storing an untouched page must lose nothing: what is loaded back equals default-constructed
    // options.
    EXPECT_EQ(tavrel::LoadOptions(), tavrel::TAppOptions{});
}

TEST_F(MainWindow, PortAbsentFromTheListIsStillShown) {
    StoreOptions([](tavrel::TAppOptions& o) { o.Port = "/dev/ttyNoSuchPort7"; });
    TfoTavrelMain w;
    auto* port = Child<QComboBox>(w, "cbPortRs");
    EXPECT_EQ(port->currentText(), QStringLiteral("/dev/ttyNoSuchPort7"));
    // The name is held only as the box's edit text and is not added to the list, so code that
    // needs the port must use currentText() and not the current index.
    EXPECT_EQ(port->findText(QStringLiteral("/dev/ttyNoSuchPort7")), -1);
    EXPECT_EQ(w.StatusText(1), QString::fromUtf8("RS232, порт /dev/ttyNoSuchPort7"));
    // The status bar follows the edit text at once, without a page change or a store.
    port->setEditText(QStringLiteral("COM3"));
    EXPECT_EQ(w.StatusText(1), QString::fromUtf8("RS232, порт COM3"));
}

TEST_F(MainWindow, OnlyEnteringPageZeroReloadsTheSettings) {
    StoreOptions([](tavrel::TAppOptions& o) { o.OrgCTOName = "ООО Первое"; });
    TfoTavrelMain w;
    EXPECT_EQ(Text(w, "edOrgCTOName"), QString::fromUtf8("ООО Первое"));

    // The store is changed behind the open window. Neither page change that follows enters page 0,
    // so the edit keeps the first name, and the window's own values then replace the second name
    // in the store.
    StoreOptions([](tavrel::TAppOptions& o) { o.OrgCTOName = "ООО Второе"; });
    ShowPage(w, tavrel::shell::kViewerPage);
    ShowPage(w, tavrel::shell::kTestPage);
    EXPECT_EQ(Text(w, "edOrgCTOName"), QString::fromUtf8("ООО Первое"));
    // Leaving for another page wrote the page back.
    EXPECT_EQ(tavrel::LoadOptions().OrgCTOName, "ООО Первое");

    // Changed from outside again, but now the next move is from the test page straight to page 0.
    // That move has to read the store without first writing the old edits back, or the third name
    // would be lost before it could be shown.
    StoreOptions([](tavrel::TAppOptions& o) {
        o.OrgCTOName = "ООО Третье";
        o.SmtpPort = 465;
        o.SSL = true;
    });
    ShowPage(w, tavrel::shell::kSettingsPage);
    EXPECT_EQ(Text(w, "edOrgCTOName"), QString::fromUtf8("ООО Третье"));
    EXPECT_EQ(Text(w, "xedPort"), QStringLiteral("465"));
    EXPECT_TRUE(Child<QCheckBox>(w, "cbSSL")->isChecked());

    // What is typed on page 0 is stored on leaving it.
    Child<QLineEdit>(w, "edContactPerson")->setText(QString::fromUtf8("Петров П.П."));
    Child<QComboBox>(w, "cbPortRs")->setEditText(QString());
    ShowPage(w, tavrel::shell::kAboutPage);
    const tavrel::TAppOptions stored = tavrel::LoadOptions();
    EXPECT_EQ(stored.ContactPerson, "Петров П.П.");
    EXPECT_EQ(stored.Port, "COM1");  // an empty port box stores the first port
    // This value came from the reload and was not typed, so it shows that untouched fields go back
    // to the store unchanged.
    EXPECT_EQ(stored.SmtpPort, 465);
}

TEST_F(MainWindow, ClosingStoresTheSettingsPage) {
    {
        // The inner scope destroys the window before the store is read, so the check sees what is
        // left after its whole life.
        TfoTavrelMain w;
        ShowPage(w, tavrel::shell::kSettingsPage);
        Child<QLineEdit>(w, "edOrgCTOINN")->setText(QStringLiteral("7707083893"));
        // Page 0 is still current, so no page change has stored the number yet and closing has to
        // do it. close() returns false when the close event is refused, so true also means that
        // nothing held the window open.
        EXPECT_TRUE(w.close());
    }
    EXPECT_EQ(tavrel::LoadOptions().OrgCTOINN, "7707083893");
    EXPECT_TRUE(boxes.empty());  // nothing to ask without a report or a download
}

TEST_F(MainWindow, ReportFontOfTheSettingsGoesToBothMemos) {
    StoreOptions([](tavrel::TAppOptions& o) {
        o.FontName = "DejaVu Serif";
        o.FontSize = 14;
    });
    TfoTavrelMain w;
    for (const char* memo : {"memProtocol", "memProtocol1"}) {
        const QFont font = Child<QPlainTextEdit>(w, memo)->font();
        // family() gives the family that was asked for and not the one the system matched, so this
        // holds even where the font is not installed.
        EXPECT_EQ(font.family(), QStringLiteral("DejaVu Serif")) << memo;
        EXPECT_EQ(font.pointSize(), 14) << memo;
    }
    EXPECT_EQ(Child<QLabel>(w, "lblFont")->text(), QStringLiteral("DejaVu Serif, 14"));
    // The font stays stored when the page is left.
    ShowPage(w, tavrel::shell::kSettingsPage);
    ShowPage(w, tavrel::shell::kViewerPage);
    EXPECT_EQ(tavrel::LoadOptions().FontSize, 14);
}

TEST_F(MainWindow, ApplicationFormOpensInThePreviewFilled) {
    TfoTavrelMain w;
    std::vector<std::pair<std::string, std::string>> shown;
    // Takes the place of the preview window and records three fields of the filled form. A name
    // the template lacks is skipped, so the size check below fails if a field is missing, and also
    // if the preview is called twice.
    w.SetFormPreview([&](const tavrel::documents::FormTemplate& tmpl) {
        for (const char* name : {"AppNumVal", "FNNumVal", "TestResultVal"})
            if (const auto* o = tmpl.Find(name)) shown.emplace_back(name, o->text);
    });
    w.OpenViewedFile(QStringLiteral(TAVREL_SOURCE_DIR "/tests/app/documents/data/sample.faf"));
    // The streamed part is evaluated only when the check fails, that is when there is a box, so
    // front() is not called on an empty list.
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    // ASSERT and not EXPECT, because the lines below index the vector.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].second, "17");
    EXPECT_EQ(shown[1].second, "9999078900054321");
    EXPECT_FALSE(shown[2].second.empty());
}

TEST_F(MainWindow, NeverSmallerThanItsMinimum) {
    TfoTavrelMain w;
    w.show();
    w.resize(500, 400);
    EXPECT_EQ(w.size(), QSize(797, 653));
    w.resize(1000, 700);
    EXPECT_EQ(w.size(), QSize(1000, 700));
    // Width and height are bounded separately: 796 is one below the minimum and becomes 797, while
    // the height of 900 is kept.
    w.resize(796, 900);
    EXPECT_EQ(w.size(), QSize(797, 900));
}

TEST_F(MainWindow, MailSettingsCanBeSetOnTheSettingsPage) {
    TfoTavrelMain w;
    ShowPage(w, tavrel::shell::kSettingsPage);
    EXPECT_FALSE(Child<QGroupBox>(w, "GroupBox7")->isHidden());
    Child<QLineEdit>(w, "edHost")->setText(QStringLiteral("smtp.example.ru"));
    Child<QLineEdit>(w, "xedPort")->setText(QStringLiteral("587"));
    Child<QCheckBox>(w, "cbSSL")->setChecked(true);
    Child<QLineEdit>(w, "edUserId")->setText(QStringLiteral("cto"));
    Child<QLineEdit>(w, "edPassword")->setText(QString::fromUtf8("пароль"));
    Child<QLineEdit>(w, "edMsgTo")->setText(QStringLiteral("service@example.ru"));
    Child<QLineEdit>(w, "edCAFile")->setText(QStringLiteral("/etc/tavrel/ca.pem"));
    Child<QCheckBox>(w, "cbSendEMail")->setChecked(true);
    // The echo mode hides the characters only on screen. The full text is still stored, as the
    // comparison with the loaded password shows.
    EXPECT_EQ(Child<QLineEdit>(w, "edPassword")->echoMode(), QLineEdit::Password);
    // Leaving page 0 stores all of its fields together; nothing above was saved while it was being
    // set.
    ShowPage(w, tavrel::shell::kTestPage);

    const tavrel::TAppOptions o = tavrel::LoadOptions();
    EXPECT_EQ(o.Host, "smtp.example.ru");
    EXPECT_EQ(o.SmtpPort, 587);
    EXPECT_TRUE(o.SSL);
    EXPECT_EQ(o.UserId, "cto");
    EXPECT_EQ(o.Password, "пароль");
    EXPECT_EQ(o.MsgTo, "service@example.ru");
    EXPECT_EQ(o.CAFile, "/etc/tavrel/ca.pem");
    EXPECT_TRUE(o.SendEMail);
    EXPECT_EQ(Raw().value("eml/CAFile").toString(), QStringLiteral("/etc/tavrel/ca.pem"));

    // A second window beside the first one: it can know the path only from the store, so this
    // covers the way back from the settings to the edit.
    TfoTavrelMain again;
    EXPECT_EQ(Text(again, "edCAFile"), QStringLiteral("/etc/tavrel/ca.pem"));
}

TEST_F(MainWindow, StandardButtonsAndDialogsSpeakRussian) {
    // Installed before the box is built, since QMessageBox looks up the texts of its standard
    // buttons as it adds them. The box is never shown; its buttons exist as soon as it is
    // constructed.
    ASSERT_TRUE(tavrel::shell::InstallQtTranslations(shell_fixture::App()));
    QMessageBox question(
        QMessageBox::Question, QString(), QString(),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(question.button(QMessageBox::Yes)->text(), QString::fromUtf8("&Да"));
    EXPECT_EQ(question.button(QMessageBox::No)->text(), QString::fromUtf8("&Нет"));
    EXPECT_EQ(question.button(QMessageBox::Cancel)->text(), QString::fromUtf8("Отмена"));
    // The file, folder and font dialogs take their texts from the same translation.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"),
              QString::fromUtf8("Перейти к:"));
    // translate() returns the source text when it finds no translation, so a missing entry would
    // appear here as the English words.
    EXPECT_EQ(QCoreApplication::translate("QFontDialog", "Select Font"),
              QString::fromUtf8("Выбор шрифта"));
}

TEST_F(MainWindow, StatusTextsAreNotCutOff) {
    TfoTavrelMain w;
    w.show();
    // The smallest size the window allows, and so the tightest case for the status bar.
    w.resize(797, 653);
    const QString port =
        QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    Child<QComboBox>(w, "cbPortRs")->setEditText(port);
    // Setting the text only posts a layout request. The panel has its new width once the events
    // are processed, and measuring earlier would read the old one.
    QCoreApplication::processEvents();
    auto* panel = Child<QLabel>(w, "StatusPanel1");
    EXPECT_EQ(panel->text(), QString::fromUtf8("RS232, порт ") + port);
    // Compares the panel with the width its text needs in its own font, so the test does not
    // depend on which font is used.
    EXPECT_GE(panel->width(), panel->fontMetrics().horizontalAdvance(panel->text()));
    EXPECT_EQ(panel->toolTip(), panel->text());
}

}  // namespace
