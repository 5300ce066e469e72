// The archive download after a test: progress, the archive state and the abort button.
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "drive_fixture.h"
#include "sorrel/sorrel.h"

namespace {

using namespace drive_fixture;
using tavrel::shell::BoxRequest;

class ArchiveDownload : public DriveTest {
protected:
    // A window with the archive box ticked, ready for RunTest. The 5 ms interval makes
    // archivePolled come often, and the tests use that signal to act in the middle of a download.
    std::unique_ptr<TfoTavrelMain> ArchiveWindow() {
        auto w = Window();
        w->SetArchivePollInterval(std::chrono::milliseconds{5});
        Child<QCheckBox>(*w, "cbSaveArc")->click();
        return w;
    }
};

// The text the archive library writes for `file`.
std::string ParseToText(const std::string& file) {
    const std::string text = file + ".txt";
    uint32_t size = 0;
    EXPECT_EQ(FNA_Start_Parse(file.c_str(), text.c_str(), &size), SORREL_OK);
    for (uint32_t consumed = 0; FNA_GetParseState(&consumed) == SORREL_OK && consumed < size;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    FNA_Close_Parse();
    std::ifstream in(text);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(ArchiveDownload, SavesTheArchiveAfterTheTest) {
    StartDrive();
    auto w = ArchiveWindow();
    QSignalSpy polled(w.get(), &TfoTavrelMain::archivePolled);
    RunTest(*w);

    const std::string file = Folder() + "9999078900012345.fnc";
    EXPECT_EQ(w->ArchiveStateIndex(), tavrel::shell::kArchiveSaved);
    EXPECT_EQ(w->StatusText(0),
              QString::fromUtf8("Архив сохранен в файле ") + QString::fromStdString(file));
    EXPECT_TRUE(std::filesystem::file_size(file) > 358u);
    ASSERT_GE(polled.count(), 1);
    const unsigned count = polled.last().at(1).toUInt();
    EXPECT_GT(count, 0u);
    EXPECT_EQ(polled.last().at(0).toUInt(), count);  // the last poll saw every document

    const QString memo = Memo(*w);
    EXPECT_TRUE(memo.contains(QString::fromUtf8("\n\nНачало выгрузки архива ФН ...\n")));
    EXPECT_TRUE(
        memo.contains(QString::fromUtf8("Окончание выгрузки архива ФН\nВсего документов: %1\n"
                                        "Общее время выполнения: 00:0")
                          .arg(count)))
        << memo.right(400).toStdString();
    // The archive was kept in the store, and the log says where.
    EXPECT_TRUE(memo.endsWith(w->StatusText(0) + QString::fromUtf8("\nСохранено в хранилище: ") +
                              QString::fromStdString(Folder()) +
                              QString::fromUtf8("Tavrel/store.sqlite (документов новых: %1, уже были: 0)")
                                  .arg(count)))
        << memo.right(400).toStdString();
    EXPECT_TRUE(Child<QPushButton>(*w, "btSave")->isEnabled());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(FNA_GetState(nullptr), SORREL_NO_SESSION);  // the session was closed

    // Without a session the abort button asks nothing.
    Child<QPushButton>(*w, "btBreak")->click();
    EXPECT_TRUE(boxes.empty());
}

// A store out of reach costs a line in the log; the archive is saved as always.
TEST_F(ArchiveDownload, StoreOutOfReachIsToldInTheLog) {
    StartDrive();
    StoreOptions([](tavrel::TAppOptions& o) { o.StoreUrl = "/proc/tavrel/store.sqlite"; });
    auto w = ArchiveWindow();
    RunTest(*w);
    EXPECT_EQ(w->ArchiveStateIndex(), tavrel::shell::kArchiveSaved);
    EXPECT_TRUE(std::filesystem::exists(Folder() + "9999078900012345.fnc"));
    const QString memo = Memo(*w);
    EXPECT_TRUE(memo.endsWith(w->StatusText(0) +
                              QString::fromUtf8("\nФайл сохранён, но не помещён в хранилище "
                                                "/proc/tavrel/store.sqlite: не удалось создать "
                                                "папку хранилища /proc/tavrel")))
        << memo.right(400).toStdString();
}

// A second drive under the same number whose documents differ: the log names the first ten
// conflicts with both fiscal signs, counts the rest, and says which version the store keeps.
TEST_F(ArchiveDownload, ConflictsAreToldInTheLog) {
    StartDrive();
    auto w = ArchiveWindow();
    RunTest(*w);
    ASSERT_EQ(w->ArchiveStateIndex(), tavrel::shell::kArchiveSaved);
    fnemu::Scenario other = DefaultScenario();
    ASSERT_TRUE(other.generator);
    other.generator->seed += 1;
    StartDrive(other);
    answer = [](const BoxRequest& r) {  // the earlier archive file is replaced
        return (r.buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    };
    RunTest(*w);
    ASSERT_EQ(w->ArchiveStateIndex(), tavrel::shell::kArchiveSaved);
    const QString memo = Memo(*w);
    const QString tail = memo.mid(memo.lastIndexOf(w->StatusText(0)));
    EXPECT_EQ(tail.count(QString::fromUtf8("\nДокумент №")), 10) << tail.toStdString();
    EXPECT_TRUE(tail.contains(QRegularExpression(QString::fromUtf8(
        "\nДокумент №1 накопителя 9999078900012345 отличается от сохранённого: "
        "ФП сохранённого \\d+, ФП нового \\d+\n"))))
        << tail.toStdString();
    EXPECT_TRUE(tail.contains(QString::fromUtf8("\n… и ещё расхождений: ")));
    EXPECT_TRUE(tail.endsWith(QString::fromUtf8(
        "\nВ хранилище остаётся документ, сохранённый первым; расхождения записаны (ФН "
        "9999078900012345)")))
        << tail.toStdString();
}

TEST_F(ArchiveDownload, AbortAfterConfirmationGivesArchiveStateZero) {
    StartDrive(drive_fixture::ScenarioFile("emulator/scenarios/archive_250k.json"));
    auto w = ArchiveWindow();
    // The first poll declines the question, the second confirms it.
    QSignalSpy polled(w.get(), &TfoTavrelMain::archivePolled);
    // A box is already in the list when its answer is asked for, so size 1 means the first
    // question. It gets Cancel and any later one gets Ok.
    answer = [this](const BoxRequest&) {
        return boxes.size() == 1 ? QMessageBox::Cancel : QMessageBox::Ok;
    };
    QObject::connect(w.get(), &TfoTavrelMain::archivePolled, w.get(),
                     [&w](unsigned done, unsigned count) {
                         // Clicks only while documents remain, so the question is not raised by a
                         // final poll at which there is nothing left to abort.
                         if (done < count) Child<QPushButton>(*w, "btBreak")->click();
                     });
    RunTest(*w);

    // Exactly two boxes show both halves: after Cancel the download went on to another poll, and
    // after Ok it asked no more.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, QString::fromUtf8("ВНИМАНИЕ"));
    EXPECT_EQ(boxes[0].text,
              QString::fromUtf8("Уже прочитанные данные не будут сохранены. Продолжить?"));
    EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(w->ArchiveStateIndex(), tavrel::shell::kArchiveNotDone);
    EXPECT_EQ(w->StatusText(0), QString::fromUtf8("Процесс был прерван пользователем"));
    // The last poll still had documents to go, so the download really stopped early and did not
    // run to its end.
    EXPECT_LT(polled.last().at(0).toUInt(), polled.last().at(1).toUInt());
    EXPECT_EQ(FNA_GetState(nullptr), SORREL_NO_SESSION);
}

TEST_F(ArchiveDownload, ClosingDuringTheDownloadAbortsItAndClosesAfterwards) {
    StartDrive(drive_fixture::ScenarioFile("emulator/scenarios/archive_250k.json"));
    auto w = ArchiveWindow();
    w->show();
    answer = [](const BoxRequest&) { return QMessageBox::Ok; };
    bool closeRefused = false;
    QObject::connect(w.get(), &TfoTavrelMain::archivePolled, w.get(), [&](unsigned, unsigned) {
        // close() returns false when the window refuses. The check for an empty list makes this
        // happen once: the call itself raises the question, and later polls then find a box and
        // leave the window alone.
        if (boxes.empty()) closeRefused = !w->close();
    });
    RunTest(*w);
    EXPECT_TRUE(closeRefused);  // not while the download runs
    EXPECT_EQ(w->ArchiveStateIndex(), tavrel::shell::kArchiveNotDone);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text,
              QString::fromUtf8("Уже прочитанные данные не будут сохранены. Продолжить?"));
    // Once the test run is over the window closes, asking about the unsaved report on the way.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(boxes.back().text, QString::fromUtf8("Последний отчет не сохранен, сохранить?"));
}

TEST_F(ArchiveDownload, ExistingArchiveIsReplacedOnlyWhenTheUserSaysSo) {
    StartDrive();
    const std::string file = Folder() + "9999078900012345.fnc";
    const std::string earlier = "an earlier complete archive";
    // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
    // before the window looks for the file.
    std::ofstream(file, std::ios::binary) << earlier;
    auto read = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    auto w = ArchiveWindow();
    RunTest(*w);  // answered No
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QString::fromUtf8("ВНИМАНИЕ"));
    EXPECT_EQ(boxes[0].text, QString::fromUtf8("Файл архива уже существует:\n%1\nЗаменить его?")
                                 .arg(QString::fromStdString(file)));
    EXPECT_EQ(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    // The full content is compared, because a file that was emptied and then left would still
    // exist.
    EXPECT_EQ(read(), earlier);
    EXPECT_EQ(w->ArchiveStateIndex(), tavrel::shell::kArchiveNotDone);
    EXPECT_EQ(w->StatusText(0),
              QString::fromUtf8("Выгрузка архива ФН не выполнена: файл %1 уже существует")
                  .arg(QString::fromStdString(file)));
    EXPECT_EQ(FNA_GetState(nullptr), SORREL_NO_SESSION);

    answer = [](const BoxRequest&) { return QMessageBox::Yes; };
    RunTest(*w);
    // The list keeps the box of the first run, so 2 means that the second run asked exactly once.
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(w->ArchiveStateIndex(), tavrel::shell::kArchiveSaved);
    EXPECT_GT(std::filesystem::file_size(file), 358u);
}

TEST_F(ArchiveDownload, WithoutAResultFolderTheArchiveGoesToTheDocumentsFolder) {
    StartDrive();
    // Done before the window is made, so that it starts with the empty folder setting.
    StoreOptions([](tavrel::TAppOptions& o) { o.ResultFolder.clear(); });
    // The user's documents folder, as the desktop names it.
    QTemporaryDir config;
    const QString documents = config.path() + QString::fromUtf8("/Документы");
    ASSERT_TRUE(QDir().mkpath(documents));
    // QStandardPaths on Linux takes the documents folder from user-dirs.dirs in the XDG
    // configuration folder, so this file together with the variable below redirects it.
    std::ofstream(config.filePath("user-dirs.dirs").toStdString())
        << "XDG_DOCUMENTS_DIR=\"" << documents.toStdString() << "\"\n";
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    auto w = ArchiveWindow();
    RunTest(*w);
    // Put back before the checks, so that an ASSERT added below cannot skip it; one added between
    // the two qputenv calls would. If the variable was not set, it becomes empty, which the XDG
    // rules treat as unset.
    qputenv("XDG_CONFIG_HOME", previous);
    const QString file = documents + "/9999078900012345.fnc";
    EXPECT_EQ(w->ArchiveStateIndex(), tavrel::shell::kArchiveSaved);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(w->StatusText(0), QString::fromUtf8("Архив сохранен в файле ") + file);
    // The long text is shown whole: wrapped, not cut.
    w->show();
    // Lets the layout run after show(); until then the label does not have its final width and
    // height. heightForWidth gives the height that the wrapped text needs at that width.
    QCoreApplication::processEvents();
    auto* panel = Child<QLabel>(*w, "StatusPanel0");
    EXPECT_GE(panel->height(), panel->heightForWidth(panel->width()));
}

// "Полные документы": a choice beside the archive box, kept in the settings for the next start,
// that makes the download keep whole documents (here: the receipts' shift numbers, which no
// summary holds).
TEST_F(ArchiveDownload, FullDocumentsChoiceIsKeptAndWholeDocumentsAreSaved) {
    StartDrive();
    {
        auto w = Window();
        auto* full = Child<QCheckBox>(*w, "cbFullDocs");
        EXPECT_EQ(full->text(), QString::fromUtf8("Полные документы (с позициями чеков)"));
        EXPECT_FALSE(full->isChecked());
        EXPECT_FALSE(full->isEnabled());  // without the archive there is nothing to choose
        Child<QCheckBox>(*w, "cbSaveArc")->click();
        ASSERT_TRUE(full->isEnabled());
        full->click();
        EXPECT_TRUE(tavrel::LoadOptions().FullDocuments);
    }
    auto w = Window();
    w->SetArchivePollInterval(std::chrono::milliseconds{5});
    EXPECT_TRUE(Child<QCheckBox>(*w, "cbFullDocs")->isChecked());  // as the settings keep it
    Child<QCheckBox>(*w, "cbSaveArc")->click();
    RunTest(*w);
    ASSERT_EQ(w->ArchiveStateIndex(), tavrel::shell::kArchiveSaved) << w->StatusText(0).toStdString();
    EXPECT_TRUE(Memo(*w).contains(QString::fromUtf8("Документы целиком, чеки с позициями\n")));
    // Every receipt of the file carries its shift: the drive's own document, not a summary.
    const std::string file = Folder() + "9999078900012345.fnc";
    const std::string text = ParseToText(file);
    std::size_t receipts = 0, withShift = 0;
    for (std::size_t at = text.find("[3] Кассовый чек\n"); at != std::string::npos;
         at = text.find("[3] Кассовый чек\n", at + 1)) {
        ++receipts;
        const std::size_t end = text.find("\n\n", at);
        if (text.substr(at, end - at).find("[1038] Номер смены: ") != std::string::npos)
            ++withShift;
    }
    EXPECT_GT(receipts, 100u);
    EXPECT_EQ(withShift, receipts);

    // Unticked, it stays unticked.
    Child<QCheckBox>(*w, "cbFullDocs")->click();
    EXPECT_FALSE(tavrel::LoadOptions().FullDocuments);
}

TEST_F(ArchiveDownload, AbortButtonStaysWhileTheDownloadRuns) {
    StartDrive(drive_fixture::ScenarioFile("emulator/scenarios/archive_250k.json"));
    auto w = ArchiveWindow();
    auto* box = Child<QCheckBox>(*w, "cbSaveArc");
    auto* abort = Child<QPushButton>(*w, "btBreak");
    // Starts as true so that the test fails if no poll arrives and the handler never sets it.
    bool hiddenDuring = true;
    answer = [](const BoxRequest&) { return QMessageBox::Ok; };
    int polls = 0;
    QObject::connect(w.get(), &TfoTavrelMain::archivePolled, w.get(), [&](unsigned, unsigned) {
        // Acts on the first poll only; a second click would tick the box again.
        if (++polls == 1) {
            box->click();  // unticked while the download runs
            // isHidden tells whether the button itself was hidden. The window is not shown in this
            // test, so isVisible would be false in either case.
            hiddenDuring = abort->isHidden();
            abort->click();  // and it still works
        }
    });
    RunTest(*w);
    EXPECT_FALSE(hiddenDuring);
    EXPECT_EQ(w->StatusText(0), QString::fromUtf8("Процесс был прерван пользователем"));
    EXPECT_TRUE(abort->isHidden());  // once it is over the button follows the box
}

// The cable pulled during the download: the next test run goes on where it stopped, and ends
// with the very archive an uninterrupted download writes.
TEST_F(ArchiveDownload, StoppedDownloadContinuesWithTheNextRun) {
    StartDrive(scenario_files::LineCut(DefaultScenario(), 0xA6, 8));
    auto w = ArchiveWindow();
    RunTest(*w);
    EXPECT_EQ(w->ArchiveStateIndex(), tavrel::shell::kArchiveFailed);
    const std::string file = Folder() + "9999078900012345.fnc";
    ASSERT_TRUE(std::filesystem::exists(file + SORREL_PARTIAL_SUFFIX));

    drive_->Stop();
    StartDrive();
    w = ArchiveWindow();
    RunTest(*w);
    EXPECT_EQ(w->ArchiveStateIndex(), tavrel::shell::kArchiveSaved);
    const QString memo = Memo(*w);
    EXPECT_TRUE(memo.contains(QRegularExpression(
        QString::fromUtf8("Начало выгрузки архива ФН ...\nпродолжаю с документа [0-9]+ из 320\n"))))
        << memo.right(400).toStdString();
    auto read = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string resumed = read();
    EXPECT_FALSE(std::filesystem::exists(file + SORREL_PARTIAL_SUFFIX));

    // Once more, replacing it: the uninterrupted download writes the same bytes.
    answer = [](const BoxRequest&) { return QMessageBox::Yes; };
    RunTest(*w);
    EXPECT_EQ(read(), resumed);
}

// A partial file that cannot be continued (here: no checkpoint) is kept under another name and
// the technician is told.
TEST_F(ArchiveDownload, PartialFileThatCannotBeContinuedIsKeptAside) {
    StartDrive();
    const std::string file = Folder() + "9999078900012345.fnc";
    const std::string partial = file + SORREL_PARTIAL_SUFFIX;
    std::ofstream(partial, std::ios::binary) << "an old partial file";
    auto w = ArchiveWindow();
    RunTest(*w);
    EXPECT_EQ(w->ArchiveStateIndex(), tavrel::shell::kArchiveSaved);
    EXPECT_TRUE(Memo(*w).contains(QString::fromUtf8(
        "Незавершенная выгрузка не прошла проверку: она не продолжается, выгрузка начата "
        "заново, прежний файл сохранен как %1.1")
                                      .arg(QString::fromStdString(partial))));
    std::ifstream kept(partial + ".1", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an old partial file");
}

}  // namespace
