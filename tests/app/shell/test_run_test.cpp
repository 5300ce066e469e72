// A whole test run through the window against the virtual drive, the unsaved-report question,
// the save dialog and the viewer.
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "dokar/TDokar.h"
#include "drive_fixture.h"
#include "tavrel/connect.h"

namespace {

using namespace drive_fixture;
using tavrel::shell::BoxRequest;

class TestRun : public DriveTest {};

TEST_F(TestRun, ButtonRunsTheTestAndShowsTheProtocol) {
    StartDrive();
    auto w = Window();
    RunTest(*w);

    const QString memo = Memo(*w);
    EXPECT_TRUE(
        memo.startsWith(QString::fromUtf8("Выполняется тестирование...\nОтчет о состоянии ФН")))
        << memo.left(200).toStdString();
    EXPECT_TRUE(memo.contains(QString::fromUtf8("Заводской номер ФН: 9999078900012345")));
    EXPECT_FALSE(memo.contains(QString::fromUtf8("Ошибка")));
    EXPECT_EQ(w->StatusText(0), QString::fromUtf8("Тестирование завершено"));
    EXPECT_TRUE(w->HasReport());
    EXPECT_TRUE(Child<QPushButton>(*w, "btSave")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(*w, "btStart")->isEnabled());
    // The bar is back at rest: rewound, no "0%" that would read as a job not done.
    auto* bar = Child<QProgressBar>(*w, "ProgressBar1");
    EXPECT_LT(bar->value(), bar->minimum());
    EXPECT_EQ(bar->text(), QString());
    EXPECT_EQ(w->ArchiveStateIndex(), tavrel::shell::kArchiveNotDone);
    EXPECT_TRUE(boxes.empty());

    // A second run discards the unsaved report without asking.
    RunTest(*w);
    EXPECT_TRUE(w->HasReport());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TestRun, PortThatCannotBeOpenedLeavesTheTestUnstarted) {
    StoreOptions([](tavrel::TAppOptions& o) { o.Port = "/dev/tavrel-no-such-port"; });
    auto w = Window();
    RunTest(*w);
    EXPECT_TRUE(w->StatusText(1).startsWith(QString::fromUtf8("Ошибка драйвера, код:")))
        << w->StatusText(1).toStdString();
    EXPECT_TRUE(Memo(*w).startsWith(w->StatusText(1) + "\n")) << Memo(*w).toStdString();
    EXPECT_FALSE(w->HasReport());
    EXPECT_FALSE(Child<QPushButton>(*w, "btSave")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(*w, "btStart")->isEnabled());
}

TEST_F(TestRun, LeavingTheTestPageAsksToSaveTheReport) {
    StartDrive();
    auto w = Window();
    RunTest(*w);
    auto* pages = Child<QTabWidget>(*w, "PageControl1");

    // No: the report stays unsaved.
    pages->setCurrentIndex(tavrel::shell::kViewerPage);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QString::fromUtf8("ВНИМАНИЕ"));
    EXPECT_EQ(boxes[0].text, QString::fromUtf8("Последний отчет не сохранен, сохранить?"));
    EXPECT_EQ(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(Child<QPushButton>(*w, "btSave")->isEnabled());
    EXPECT_TRUE(w->HasReport());

    // Leaving another page does not ask.
    pages->setCurrentIndex(tavrel::shell::kTestPage);
    EXPECT_EQ(boxes.size(), 1u);

    // Yes: the dialog saves the report, which is then gone.
    const std::string tst = Folder() + "report.tst";
    answer = [](const BoxRequest& r) {
        return r.buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok;
    };
    FillAndSaveWhenAsked(tst);
    pages->setCurrentIndex(tavrel::shell::kSettingsPage);
    ASSERT_EQ(boxes.size(), 2u) << boxes.back().text.toStdString();
    EXPECT_FALSE(w->HasReport());
    EXPECT_FALSE(Child<QPushButton>(*w, "btSave")->isEnabled());
    EXPECT_TRUE(std::filesystem::exists(tst));
    // Then kept in the store, as the log says.
    EXPECT_TRUE(Memo(*w).endsWith(QString::fromUtf8("Отчет сохранен в файле:\n\"") +
                                  QString::fromStdString(tst) +
                                  QString::fromUtf8("\"\nСохранено в хранилище: ") +
                                  QString::fromStdString(Folder()) +
                                  QString::fromUtf8("Tavrel/store.sqlite (отчёт о тестировании)")))
        << Memo(*w).right(300).toStdString();

    // Started with the saved report as its argument, the window shows it in the viewer.
    TfoTavrelMain viewer({QString::fromStdString(tst)});
    EXPECT_EQ(Child<QTabWidget>(viewer, "PageControl1")->currentIndex(),
              tavrel::shell::kViewerPage);
    EXPECT_EQ(Child<QLineEdit>(viewer, "edSrcName")->text(), QString::fromStdString(tst));
    const QString shown = Memo(viewer, "memProtocol1");
    EXPECT_TRUE(shown.contains(QString::fromUtf8("Заводской номер ФН: 9999078900012345")))
        << shown.left(300).toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("ООО \"Ромашка\"")));
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(TestRun, SaveButtonRefusesAnIncompleteFormAndKeepsTheReport) {
    StartDrive();
    auto w = Window();
    RunTest(*w);
    QTimer::singleShot(0, [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<tavrel::shell::TSaveTSTForm*>(top);
            if (!dialog || !dialog->isVisible()) continue;
            // Opened from the report: drive number and service organisation are there.
            EXPECT_EQ(Child<QLineEdit>(*dialog, "xedFNNum")->text(),
                      QStringLiteral("9999078900012345"));
            EXPECT_EQ(Child<QLineEdit>(*dialog, "edOrgCTOINN")->text(),
                      QStringLiteral("7707083893"));
            EXPECT_TRUE(Child<QLineEdit>(*dialog, "edTSTName")
                            ->text()
                            .endsWith(QStringLiteral("/9999078900012345.tst")));
            EXPECT_EQ(Child<QComboBox>(*dialog, "cbArcState")->currentIndex(), 0);
            Child<QLineEdit>(*dialog, "xedFNNum")->setText(QStringLiteral("999907890001234"));
            Child<QPushButton>(*dialog, "btSave")->click();  // refused: 15 digits
            Child<QPushButton>(*dialog, "btCancel")->click();
        }
    });
    Child<QPushButton>(*w, "btSave")->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromUtf8("Не верный заводской номер ФН!"));
    EXPECT_TRUE(w->HasReport());
    EXPECT_TRUE(Child<QPushButton>(*w, "btSave")->isEnabled());
}

TEST_F(TestRun, ViewerRefusesAReportWhoseCertificateDoesNotMatch) {
    StartDrive();
    auto w = Window();
    RunTest(*w);
    const std::string tst = Folder() + "report.tst";
    answer = [](const BoxRequest& r) {
        return r.buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok;
    };
    FillAndSaveWhenAsked(tst);
    Child<QTabWidget>(*w, "PageControl1")->setCurrentIndex(tavrel::shell::kViewerPage);
    ASSERT_TRUE(std::filesystem::exists(tst));
    {
        std::fstream f(tst, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(60);
        f.put('#');
    }
    boxes.clear();
    w->OpenViewedFile(QString::fromStdString(tst));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              QString::fromUtf8("Неверный сертификат исходного файла, Тестирование не выполнено!"));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);

    boxes.clear();
    w->OpenViewedFile(QString());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromUtf8("Введите имя файла"));
}

TEST_F(TestRun, InputDuringTheTestIsThrownAwayNotReplayed) {
    StartDrive();
    auto w = Window();
    w->show();
    auto* pages = Child<QTabWidget>(*w, "PageControl1");
    auto* start = Child<QPushButton>(*w, "btStart");
    // While the test runs: a click on the (disabled) button, one on another tab, its shortcut.
    bool clicked = false;
    QTimer::singleShot(0, w.get(), [&] {
        clicked = !start->isEnabled();
        QTest::mouseClick(start, Qt::LeftButton);
        QTabBar* tabs = pages->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {},
                          tabs->tabRect(tavrel::shell::kViewerPage).center());
        QTest::keyClick(w.get(), Qt::Key_1, Qt::AltModifier);
    });
    RunTest(*w);
    QCoreApplication::processEvents();
    ASSERT_TRUE(clicked);

    EXPECT_EQ(pages->currentIndex(), tavrel::shell::kTestPage);
    EXPECT_TRUE(boxes.empty());  // no page change, so no question about the report
    // One test only: the drive was asked for its version once.
    const auto log = drive_->ReceivedCommands();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& c) { return c.code == 0x33; }),
              1);
    EXPECT_TRUE(w->HasReport());
    // Afterwards the window takes input again.
    QTabBar* tabs = pages->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tavrel::shell::kAboutPage).center());
    EXPECT_EQ(pages->currentIndex(), tavrel::shell::kAboutPage);
}

TEST_F(TestRun, UnsavedReportQuestionIsAskedOnTheReportsPage) {
    StartDrive();
    auto w = Window();
    RunTest(*w);
    auto* pages = Child<QTabWidget>(*w, "PageControl1");
    int shownWhenAsked = -1;
    answer = [&](const BoxRequest&) {
        shownWhenAsked = pages->currentIndex();
        return QMessageBox::No;
    };
    pages->setCurrentIndex(tavrel::shell::kAboutPage);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(shownWhenAsked, tavrel::shell::kTestPage);
    EXPECT_EQ(pages->currentIndex(), tavrel::shell::kAboutPage);  // the change still happens
    // The settings exchange of the page change took place once.
    pages->setCurrentIndex(tavrel::shell::kTestPage);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(TestRun, DriverErrorSaysWhyThePortDidNotOpen) {
    // A port that is not there.
    StoreOptions([](tavrel::TAppOptions& o) { o.Port = "/dev/tavrel-no-such-port"; });
    {
        auto w = Window();
        RunTest(*w);
        // The driver's own text stays as it is; the reason follows it.
        const QString why = QString::fromUtf8(
            "Порт /dev/tavrel-no-such-port не найден: адаптер не подключен или "
            "у порта другое имя.");
        EXPECT_EQ(w->StatusText(1), QString::fromUtf8("Ошибка драйвера, код:257"));
        EXPECT_EQ(w->StatusText(0), why);
        EXPECT_EQ(Memo(*w), w->StatusText(1) + "\n" + why);
    }
    // No port at all.
    {
        StoreOptions([](tavrel::TAppOptions& o) { o.Port.clear(); });
        auto w = Window();
        RunTest(*w);
        EXPECT_EQ(w->StatusText(1), QString::fromUtf8("Порт ФН не указан"));
        EXPECT_EQ(w->StatusText(0),
                  QString::fromUtf8("Выберите порт адаптера на странице \"Параметры\"."));
        EXPECT_EQ(Memo(*w), w->StatusText(1));
        EXPECT_FALSE(w->HasReport());
    }
    // A port that another program holds.
    StartDrive();
    tavrel::ConnectSettings cs;
    cs.portName = drive_->PortPath();
    cs.waits = tavrel::ConnectWaits::None();
    std::unique_ptr<TDokar> holder;
    ASSERT_TRUE(tavrel::ConnectFN(cs, holder).ok());
    auto w = Window();
    RunTest(*w);
    EXPECT_EQ(w->StatusText(1), QString::fromUtf8("Ошибка драйвера, код:257"));
    EXPECT_TRUE(w->StatusText(0).contains(QString::fromUtf8("занят другой программой")))
        << w->StatusText(0).toStdString();
    EXPECT_FALSE(w->HasReport());
}

}  // namespace
