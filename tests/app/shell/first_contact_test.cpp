// The window on a fresh install: a documents folder that does not exist yet, the viewer opened
// with a typed path, the progress bar and the abort button after a job, a drive that does not
// answer.
#include <QDir>
#include <QFileDialog>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "drive_fixture.h"

namespace {

using namespace drive_fixture;
using tavrel::shell::BoxRequest;

class WindowFirstContact : public DriveTest {
protected:
    void TearDown() override {
        if (documentsSet_) qputenv("XDG_CONFIG_HOME", previousConfig_);
        DriveTest::TearDown();
    }

    // A fresh account: no result folder in the settings, the drive started, and `documents`
    // named by the desktop as the user's documents folder (nothing is made there).
    void FreshAccount(const QString& documents) {
        StartDrive();
        StoreOptions([](tavrel::TAppOptions& o) { o.ResultFolder.clear(); });
        std::ofstream(config_.filePath("user-dirs.dirs").toStdString())
            << "XDG_DOCUMENTS_DIR=\"" << documents.toStdString() << "\"\n";
        previousConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
        documentsSet_ = true;
    }

    std::unique_ptr<TfoTavrelMain> ArchiveWindow() {
        auto w = Window();
        w->SetArchivePollInterval(std::chrono::milliseconds{5});
        Child<QCheckBox>(*w, "cbSaveArc")->click();
        return w;
    }

    // A saved, certified report of the default drive.
    std::string SavedReport(TfoTavrelMain& w) {
        RunTest(w);
        const std::string tst = Folder() + "report.tst";
        answer = [](const BoxRequest& r) {
            return r.buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok;
        };
        FillAndSaveWhenAsked(tst);
        Child<QTabWidget>(w, "PageControl1")->setCurrentIndex(tavrel::shell::kViewerPage);
        answer = nullptr;
        boxes.clear();
        return tst;
    }

    QTemporaryDir config_;

private:
    QByteArray previousConfig_;
    bool documentsSet_ = false;
};

TEST_F(WindowFirstContact, TheArchiveMakesTheDocumentsFolderOfAFreshAccount) {
    const QString documents = config_.path() + QString::fromUtf8("/дом/Документы");
    FreshAccount(documents);
    auto w = ArchiveWindow();
    RunTest(*w);
    EXPECT_EQ(w->ArchiveStateIndex(), tavrel::shell::kArchiveSaved)
        << w->StatusText(0).toStdString();
    EXPECT_TRUE(QFileInfo::exists(documents + "/9999078900012345.fnc"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowFirstContact, SavingAReportMakesTheDocumentsFolderOfAFreshAccount) {
    const QString documents = config_.path() + QString::fromUtf8("/Документы");
    FreshAccount(documents);
    auto w = Window();
    RunTest(*w);
    const QString tst = documents + "/report.tst";
    answer = [](const BoxRequest& r) {
        return r.buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok;
    };
    FillAndSaveWhenAsked(tst.toStdString());
    Child<QPushButton>(*w, "btSave")->click();
    EXPECT_TRUE(QFileInfo(tst).isFile());
    EXPECT_FALSE(w->HasReport());  // saved
}

TEST_F(WindowFirstContact, ADocumentsFolderThatCannotBeMadeIsNamedAndTheTestStands) {
    // Under a file no folder can be made, whoever runs the test.
    const QString file = config_.filePath("plain-file");
    std::ofstream(file.toStdString()) << "x";
    const QString documents = file + QString::fromUtf8("/Документы");
    FreshAccount(documents);
    auto w = ArchiveWindow();
    RunTest(*w);
    const QString text = QString::fromUtf8(
                             "Выгрузка архива ФН не выполнена: Папка для результатов %1 не "
                             "существует и не может быть создана: укажите другую на странице "
                             "\"Параметры\".")
                             .arg(documents);
    EXPECT_EQ(w->StatusText(0), text);
    EXPECT_TRUE(Memo(*w).endsWith(text));
    EXPECT_EQ(w->ArchiveStateIndex(), tavrel::shell::kArchiveNotDone);
    // The test's report is there to be saved.
    EXPECT_TRUE(w->HasReport());
    EXPECT_TRUE(Child<QPushButton>(*w, "btSave")->isEnabled());
}

TEST_F(WindowFirstContact, TheProgressBarRestsAndAbortIsOffOnceTheDownloadEnds) {
    StartDrive();
    auto w = ArchiveWindow();
    auto* abort = Child<QPushButton>(*w, "btBreak");
    auto* bar = Child<QProgressBar>(*w, "ProgressBar1");
    EXPECT_FALSE(abort->isEnabled());  // shown with the box, but nothing runs yet
    EXPECT_EQ(bar->text(), QString());
    bool enabledDuring = false;
    QObject::connect(w.get(), &TfoTavrelMain::archivePolled, w.get(), [&](unsigned, unsigned) {
        enabledDuring = enabledDuring || abort->isEnabled();
    });
    RunTest(*w);
    ASSERT_EQ(w->ArchiveStateIndex(), tavrel::shell::kArchiveSaved);
    EXPECT_TRUE(enabledDuring);
    EXPECT_FALSE(abort->isHidden());
    EXPECT_FALSE(abort->isEnabled());
    EXPECT_LT(bar->value(), bar->minimum());
    EXPECT_EQ(bar->text(), QString());
    EXPECT_EQ(Child<QProgressBar>(*w, "ProgressBar2")->text(), QString());
}

TEST_F(WindowFirstContact, TheViewerOpensATypedPath) {
    StartDrive();
    auto w = Window();
    const std::string tst = SavedReport(*w);
    auto* name = Child<QLineEdit>(*w, "edSrcName");
    const QString shownHeader = QString::fromUtf8("Отчет о состоянии ФН");

    // Typed, then Enter.
    name->clear();
    QTest::keyClicks(name, QString::fromStdString(tst));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(Memo(*w, "memProtocol1").contains(shownHeader))
        << Memo(*w, "memProtocol1").toStdString();
    EXPECT_TRUE(boxes.empty());

    // Typed, then "Открыть": the file opens without a dialog.
    Child<QPlainTextEdit>(*w, "memProtocol1")->clear();
    name->clear();
    QTest::keyClicks(name, QString::fromStdString(tst));
    Child<QPushButton>(*w, "btPrn")->click();
    EXPECT_TRUE(Memo(*w, "memProtocol1").contains(shownHeader));

    // A typed file that is no report nor form is said to be so.
    name->clear();
    QTest::keyClicks(name, QString::fromStdString(Folder() + "notes.txt"));
    std::ofstream(Folder() + "notes.txt") << "x";
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(
        boxes[0].text.startsWith(QString::fromUtf8("Открываются отчеты (*.tst) и заявки (*.faf)")));
}

TEST_F(WindowFirstContact, TheOpenDialogShowsReportsAndFormsTogetherWhereTheNamePoints) {
    auto w = Window();
    auto* name = Child<QLineEdit>(*w, "edSrcName");
    QTest::keyClicks(name, QString::fromStdString(Folder()));
    QString filter, folder;
    QTimer::singleShot(0, w.get(), [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        filter = dialog->selectedNameFilter();
        folder = dialog->directory().absolutePath();
        dialog->reject();
    });
    Child<QPushButton>(*w, "btPrn")->click();
    EXPECT_EQ(filter, QString::fromUtf8("Отчеты и заявки (*.tst *.faf)"));
    EXPECT_EQ(folder, QDir(QString::fromStdString(Folder())).absolutePath());
}

TEST_F(WindowFirstContact, ASilentDriveGetsAHintInTheStatusBar) {
    auto scenario = DefaultScenario();
    fnemu::FaultRule silence;
    silence.kind = fnemu::FaultKind::Silence;
    scenario.faults = {silence};
    StartDrive(std::move(scenario));
    auto w = Window();
    w->SetReadTimeout(1);  // a silent drive costs a second per question
    RunTest(*w);
    const QString status = w->StatusText(0);
    EXPECT_TRUE(status.startsWith(QString::fromUtf8("Тестирование завершено, нет связи с ФН. ФН не "
                                                    "отвечает на порту ") +
                                  QString::fromStdString(drive_->PortPath()) + "."))
        << status.toStdString();
    EXPECT_TRUE(status.contains(QString::fromUtf8("Проверьте кабель, питание адаптера")));
    // The protocol (the report's own text) carries no hint.
    EXPECT_FALSE(Memo(*w).contains(QString::fromUtf8("Проверьте кабель")));
}

}  // namespace
