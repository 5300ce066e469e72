// The window without a drive: settings exchange, start-up state, page changes, size.
#include "tavrel/shell/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "shell_fixture.h"
#include "tavrel/documents/forms.h"
#include "tavrel/shell/xedit.h"

namespace {

using tavrel::shell::TfoTavrelMain;

class MainWindow : public shell_fixture::ShellTest {
protected:
    template <typename W>
    static W* Child(const TfoTavrelMain& w, const char* name) {
        W* child = w.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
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
    ASSERT_EQ(pages->count(), 4);
    const char* captions[] = {"Параметры", "Запрос состояния ФН", "Просмотр файлов", "О программе"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pages->tabText(i), QString::fromUtf8(captions[i]));
    EXPECT_EQ(pages->currentIndex(), tavrel::shell::kTestPage);

    EXPECT_EQ(Child<QPushButton>(w, "btStart")->text(), QString::fromUtf8("&1.Выполнить"));
    EXPECT_TRUE(Child<QPushButton>(w, "btStart")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(w, "btSave")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(w, "btBreak")->isHidden());
    EXPECT_TRUE(Child<QCheckBox>(w, "cbPresent")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(w, "cbPresent")->isHidden());
    EXPECT_EQ(Child<QPlainTextEdit>(w, "memProtocol")->toPlainText(),
              QString::fromUtf8("Программа \"Таврель\"готова к работе."));
    EXPECT_EQ(Child<QLabel>(w, "lblAppVer")->text(),
              QString::fromUtf8("Версия: ") + TfoTavrelMain::ReadFileVersion());
    EXPECT_FALSE(TfoTavrelMain::ReadFileVersion().isEmpty());
    // Readme.txt lies beside the program (the build copies it there).
    EXPECT_TRUE(Child<QPlainTextEdit>(w, "memReadme")
                    ->toPlainText()
                    .contains(QString::fromUtf8("Таврель")));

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
    EXPECT_TRUE(Raw().allKeys().isEmpty());  // nothing written by starting

    ShowPage(w, tavrel::shell::kSettingsPage);
    ShowPage(w, tavrel::shell::kTestPage);
    QSettings raw = Raw();
    EXPECT_EQ(raw.value("General/OrgCTOName").toString(), QString());
    EXPECT_EQ(raw.value("General/FontSize").toInt(), 0);
    EXPECT_EQ(raw.value("cmn/Port").toString(), QStringLiteral("COM1"));
    EXPECT_EQ(raw.value("eml/Port").toInt(), 0);
    EXPECT_EQ(raw.value("eml/SSL").toInt(), 0);
    EXPECT_TRUE(raw.contains("eml/SendEMail"));
    EXPECT_EQ(tavrel::LoadOptions(), tavrel::TAppOptions{});
}

TEST_F(MainWindow, PortAbsentFromTheListIsStillShown) {
    StoreOptions([](tavrel::TAppOptions& o) { o.Port = "/dev/ttyNoSuchPort7"; });
    TfoTavrelMain w;
    auto* port = Child<QComboBox>(w, "cbPortRs");
    EXPECT_EQ(port->currentText(), QStringLiteral("/dev/ttyNoSuchPort7"));
    EXPECT_EQ(port->findText(QStringLiteral("/dev/ttyNoSuchPort7")), -1);
    EXPECT_EQ(w.StatusText(1), QString::fromUtf8("RS232, порт /dev/ttyNoSuchPort7"));
    port->setEditText(QStringLiteral("COM3"));
    EXPECT_EQ(w.StatusText(1), QString::fromUtf8("RS232, порт COM3"));
}

TEST_F(MainWindow, OnlyEnteringPageZeroReloadsTheSettings) {
    StoreOptions([](tavrel::TAppOptions& o) { o.OrgCTOName = "ООО Первое"; });
    TfoTavrelMain w;
    EXPECT_EQ(Text(w, "edOrgCTOName"), QString::fromUtf8("ООО Первое"));

    StoreOptions([](tavrel::TAppOptions& o) { o.OrgCTOName = "ООО Второе"; });
    ShowPage(w, tavrel::shell::kViewerPage);
    ShowPage(w, tavrel::shell::kTestPage);
    EXPECT_EQ(Text(w, "edOrgCTOName"), QString::fromUtf8("ООО Первое"));
    // Leaving for another page wrote the page back.
    EXPECT_EQ(tavrel::LoadOptions().OrgCTOName, "ООО Первое");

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
    EXPECT_EQ(stored.SmtpPort, 465);
}

TEST_F(MainWindow, ClosingStoresTheSettingsPage) {
    {
        TfoTavrelMain w;
        ShowPage(w, tavrel::shell::kSettingsPage);
        Child<QLineEdit>(w, "edOrgCTOINN")->setText(QStringLiteral("7707083893"));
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
    w.SetFormPreview([&](const tavrel::documents::FormTemplate& tmpl) {
        for (const char* name : {"AppNumVal", "FNNumVal", "TestResultVal"})
            if (const auto* o = tmpl.Find(name)) shown.emplace_back(name, o->text);
    });
    w.OpenViewedFile(QStringLiteral(TAVREL_SOURCE_DIR "/tests/app/documents/data/sample.faf"));
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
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
    w.resize(796, 900);
    EXPECT_EQ(w.size(), QSize(797, 900));
}

}  // namespace
