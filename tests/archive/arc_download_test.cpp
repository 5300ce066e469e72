// The archive download end to end: the virtual drive on a real pty, the library's own worker,
// the C interface. Both reading ways, the checks and their messages, the file and its CRC.
#include <algorithm>
#include <chrono>
#include <thread>

#include "arc_download_fixture.h"
#include "parse_slot.h"

namespace {

using namespace sorrel;
using namespace sorrel::arctest;

constexpr std::uint8_t kRead256 = 0x63, kRead1024 = 0xA6, kSpeed = 0xAB, kDocument = 0x40,
                       kConfirmation = 0x41, kStatus = 0x30;
const std::string kNotFound = "Ошибка. Не найден док.-";
const std::string kNoConfirmation = "Ошибка. Нет кв-ии к док.-";
const std::string kReappeared =
    "Ошибка. Подтверждения ОФД вновь появились после периода отсутсвия, на документе - ";
const std::string kBroken = "Ошибка - нарушена струкура арх.";
const std::string kDocSequence =
    "Была обнаружена ошибка в архиве ФН - нарушение последовательности номеров документов ";
const std::string kShiftSequence =
    "Была обнаружена ошибка в архиве ФН - нарушение последовательности номеров смен ";

fnemu::Scenario EmulatorScenario(const std::string& name) {
    return LoadScenario(std::string(TAVREL_SOURCE_DIR) + "/emulator/scenarios/" + name);
}

fnemu::Scenario DirectDrive() {
    return EmulatorScenario("model_direct_reading.json");
}

fnemu::FaultRule AnswerCode(std::uint8_t command, std::uint32_t skip, std::uint8_t code) {
    fnemu::FaultRule f;
    f.kind = fnemu::FaultKind::AnswerCode;
    f.command = command;
    f.skip = skip;
    f.times = 1;
    f.code = code;
    return f;
}

// Every document 1..last in order, registration reports where the scenario has them, and the
// file's CRC as zlib computes it.
void ExpectWholeArchive(const ArchiveContents& c, ulong32 last) {
    EXPECT_TRUE(c.wellFramed);
    EXPECT_EQ(c.storedCrc, c.zlibCrc);
    EXPECT_EQ(c.count, last);
    ASSERT_EQ(c.records.size(), last);
    for (ulong32 n = 1; n <= last; ++n) ASSERT_EQ(c.records[n - 1].docNum, n) << "record " << n;
    EXPECT_EQ(c.records[0].tag, 1);
    EXPECT_EQ(c.records[180].tag, 11);
}

TEST_F(ArcDownload, CountZeroWritesTheHeaderOnly) {
    StartDrive(DefaultDrive());
    ASSERT_EQ(Open(), SORREL_OK);
    EXPECT_EQ(FNA_Start_Downloading(1, 0, file.c_str()), SORREL_NO_MORE_DATA);
    worker_->Join();
    EXPECT_EQ(FNA_GetState(&progress), SORREL_NO_MORE_DATA);
    const ArchiveContents c = ReadArchive(file);
    EXPECT_EQ(c.bytes.size(), 358u);
    EXPECT_EQ(c.storedCrc, c.zlibCrc);
    EXPECT_EQ(FNA_GetErrResult(), 1);
}

TEST_F(ArcDownload, OpeningReadsTheDrive) {
    StartDrive(DefaultDrive());
    ASSERT_EQ(Open(), SORREL_OK);
    EXPECT_EQ(info.Phase, 3);
    EXPECT_STREQ(info.FnNumber, "9999078900012345");
    EXPECT_STREQ(info.KktRegNumber, "0000123456012345");
    EXPECT_STREQ(info.OfdInn, "7704211201");
    EXPECT_EQ(info.LastDocNumber, 320u);
    EXPECT_EQ(info.FirstQueuedDoc, 320u);
}

// A drive's Russian texts take two or three bytes a character in UTF-8, more than the session
// data's fields hold: both kinds of session cut them before a whole character.
TEST_F(ArcDownload, SessionTextsAreCutBeforeAWholeCharacter) {
    struct Case {
        std::string regNumber, ofdInn;           // as the drive holds them (20 and 12 characters)
        const char *regExpected, *ofdExpected;   // what 20 and 12 bytes hold of them
    };
    auto times = [](const std::string& s, int n) {
        std::string out;
        while (n-- > 0) out += s;
        return out;
    };
    const Case cases[] = {
        {"1" + times("Я", 19), "1" + times("Ж", 11), "1ЯЯЯЯЯЯЯЯЯ", "1ЖЖЖЖЖ"},
        {times("╗", 20), "А" + times("╗", 11), "╗╗╗╗╗╗", "А╗╗╗"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.regExpected);
        fnemu::Scenario s = DefaultDrive();
        for (fnemu::Registration& r : s.registrations) {
            r.regNumber = c.regNumber;
            r.ofdInn = c.ofdInn;
        }
        StartDrive(s);
        ASSERT_EQ(Open(), SORREL_OK);
        EXPECT_STREQ(info.KktRegNumber, c.regExpected);
        EXPECT_STREQ(info.OfdInn, c.ofdExpected);
        FNA_Close_Session();
        sorrel::SetSessionFactory(nullptr);  // the library's own workers, of both kinds
        SessionInfo mcInfo{};
        FNM_Open_Session(drive->PortPath().c_str(), kApp, &mcInfo, nullptr);
        EXPECT_STREQ(mcInfo.KktRegNumber, c.regExpected);
        EXPECT_STREQ(mcInfo.OfdInn, c.ofdExpected);
        FNM_Close_Session();
        drive->Stop();
    }
}

// Each reading way over a healthy archive: how it reads and whether it raises the line speed.
struct Way {
    const char* name;
    std::function<fnemu::Scenario()> scenario;
    std::uint8_t readCommand;  // 0: document commands
    bool speedRaised;
};

class ArcReadingWays : public ArcDownload, public ::testing::WithParamInterface<Way> {};

TEST_P(ArcReadingWays, HealthyArchiveIsWholeAndItsCrcHolds) {
    const Way& way = GetParam();
    StartDrive(way.scenario());
    const ArchiveContents c = OpenAndDownloadAll();
    ExpectWholeArchive(c, 320);
    EXPECT_EQ(progress, 320u);

    const auto pages256 = PagesRead(*drive, kRead256), pages1024 = PagesRead(*drive, kRead1024);
    const auto documents = Frames(*drive, kDocument);
    if (way.readCommand == 0) {
        EXPECT_TRUE(pages256.empty() && pages1024.empty());
        EXPECT_EQ(documents.size(), 320u);
    } else {
        EXPECT_TRUE(documents.empty());
        EXPECT_FALSE((way.readCommand == kRead256 ? pages256 : pages1024).empty());
        EXPECT_TRUE((way.readCommand == kRead256 ? pages1024 : pages256).empty());
        EXPECT_EQ(FNA_GetErrResult(), 1) << ErrorLog();
    }
    const auto speed = Frames(*drive, kSpeed);
    if (way.speedRaised) {
        ASSERT_EQ(speed.size(), 2u);
        EXPECT_EQ(dokar::LoadLE32(speed[0].data()), 921600u);
        EXPECT_EQ(dokar::LoadLE32(speed[1].data()), 115200u);
    } else {
        EXPECT_TRUE(speed.empty());
    }
    EXPECT_EQ(drive->CurrentBaud(), 115200u);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ArcReadingWays,
    ::testing::Values(
        Way{"Direct", DirectDrive, 0, false},
        Way{"Layout106", [] { return WithLayout(DefaultDrive(), 106); }, kRead256, false},
        Way{"Layout200", [] { return WithLayout(DefaultDrive(), 200); }, kRead256, true},
        Way{"Layout209", [] { return WithLayout(DefaultDrive(), 209); }, kRead1024, true},
        Way{"StartPagesFromDrive", DefaultDrive, kRead1024, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArcDownload, MissingDocumentIsLoggedAndSkippedOrReplacedByAnErrorRecord) {
    for (const bool ex : {false, true}) {
        SCOPED_TRACE(ex ? "Ex" : "plain");
        fnemu::Scenario s = DirectDrive();
        s.dataFaults.missingDocuments = {100};
        StartDrive(s);
        ASSERT_EQ(Open(), SORREL_OK);
        EXPECT_EQ(Download(1, info.LastDocNumber, ex), SORREL_NO_MORE_DATA);
        EXPECT_EQ(Lines(ErrorLog(), kNotFound + "100"), 1u);
        const ArchiveContents c = ReadArchive(file);
        EXPECT_EQ(c.storedCrc, c.zlibCrc);
        ASSERT_EQ(c.records.size(), ex ? 320u : 319u);
        EXPECT_EQ(c.records[98].docNum, 99u);
        if (ex) {
            EXPECT_EQ(c.records[99].tag, dokar::kTagErrorRecord);
            EXPECT_EQ(c.records[100].docNum, 101u);
        } else {
            EXPECT_EQ(c.records[99].docNum, 101u);
        }
        FNA_Close_Session();
        drive->Stop();
    }
}

// A document of type 7 read with the document commands gets its record; none is left out.
TEST_F(ArcDownload, OperatorConfirmationDocumentIsWritten) {
    for (const bool ex : {false, true}) {
        SCOPED_TRACE(ex ? "Ex" : "plain");
        fnemu::Scenario s = DirectDrive();
        fnemu::ListedDocument d;
        d.number = 100;
        d.type = 7;
        scenario_files::ListDocument(s, d);
        StartDrive(s);
        ASSERT_EQ(Open(), SORREL_OK);
        EXPECT_EQ(Download(1, info.LastDocNumber, ex), SORREL_NO_MORE_DATA);
        const std::string log = ErrorLog();
        EXPECT_EQ(log.find("Ошибка. Не удалось сформировать"), std::string::npos) << log;
        const ArchiveContents c = ReadArchive(file);
        ASSERT_EQ(c.records.size(), 320u);
        EXPECT_EQ(c.records[99].tag, 7);
        EXPECT_EQ(c.records[99].docNum, 100u);
        FNA_Close_Session();
        drive->Stop();
    }
}

// Raw memory simply lacks the document: the numbers jump, and the archive ends one document
// short of the count.
TEST_F(ArcDownload, DocumentMissingFromRawMemoryBreaksTheNumberSequence) {
    StartDrive(EmulatorScenario("fault_missing_document.json"));
    const ArchiveContents c = OpenAndDownloadAll(SORREL_DRIVE_FATAL);
    EXPECT_EQ(c.storedCrc, c.zlibCrc);
    ASSERT_EQ(c.records.size(), 319u);
    EXPECT_EQ(c.records[99].docNum, 101u);
    const std::string log = ErrorLog();
    EXPECT_EQ(Lines(log, kDocSequence), 1u) << log;
    EXPECT_EQ(Lines(log, kBroken), 1u);
}

TEST_F(ArcDownload, MissingConfirmationsAndTheirReappearanceAreLogged) {
    const auto direct = [] {
        fnemu::Scenario s = DirectDrive();
        s.dataFaults.unconfirmed = {{50, 59}};
        return s;
    };
    const auto raw = [] { return EmulatorScenario("fault_missing_confirmations.json"); };
    for (const auto& scenario : {std::function<fnemu::Scenario()>(direct), {raw}}) {
        StartDrive(scenario());
        OpenAndDownloadAll();
        const std::string log = ErrorLog();
        for (int n = 50; n <= 59; ++n)
            EXPECT_EQ(Lines(log, kNoConfirmation + std::to_string(n)), 1u);
        EXPECT_EQ(Lines(log, kReappeared), 1u) << log;
        EXPECT_EQ(Lines(log, kReappeared + "60"), 1u);
        FNA_Close_Session();
        drive->Stop();
    }
}

TEST_F(ArcDownload, AutonomousPeriodGetsNoConfirmationRequestsNorChecks) {
    fnemu::Scenario s = DirectDrive();
    s.registrations[0].mode = 2;  // documents 1..180
    s.dataFaults.unconfirmed = {{50, 59}};
    StartDrive(s);
    OpenAndDownloadAll();
    for (const auto& frame : Frames(*drive, kConfirmation))
        EXPECT_GE(dokar::LoadLE32(frame.data()), 181u);
    EXPECT_EQ(Lines(ErrorLog(), kNoConfirmation + "5"), 0u);
}

TEST_F(ArcDownload, ShiftGapIsReportedAtTheEnd) {
    StartDrive(EmulatorScenario("fault_shift_gap.json"));
    const ArchiveContents c = OpenAndDownloadAll();
    EXPECT_EQ(c.records.size(), 320u);
    const std::string log = ErrorLog();
    EXPECT_EQ(Lines(log, kShiftSequence), 1u) << log;
    EXPECT_EQ(Lines(log, kDocSequence), 0u);
}

TEST_F(ArcDownload, ErasedMemoryBeforeTheCountIsABrokenArchive) {
    struct Case {
        uint32_t count;
        int32_t state;
    };
    for (const Case& k : {Case{320, SORREL_DRIVE_FATAL}, Case{150, SORREL_NO_MORE_DATA}}) {
        SCOPED_TRACE(k.count);
        StartDrive(EmulatorScenario("fault_erased_memory.json"));  // erased from document 200
        ASSERT_EQ(Open(), SORREL_OK);
        EXPECT_EQ(Download(1, k.count), k.state);
        const ArchiveContents c =
            ReadArchive(k.state == SORREL_NO_MORE_DATA ? file : PartialPath(file));
        EXPECT_EQ(c.records.size(), 199u);
        EXPECT_EQ(c.storedCrc, c.zlibCrc);
        EXPECT_EQ(Lines(ErrorLog(), kBroken), k.state == SORREL_DRIVE_FATAL ? 1u : 0u);
        if (k.state == SORREL_DRIVE_FATAL) {
            EXPECT_EQ(LastError(), "Фатальная ошибка ФН - нарушение структуры архива");
        }
        FNA_Close_Session();
        drive->Stop();
    }
}

TEST_F(ArcDownload, AbortEndsTheFileWithAValidCrc) {
    StartDrive(DirectDrive(), /*paced=*/true);
    ASSERT_EQ(Open(), SORREL_OK);
    ASSERT_EQ(FNA_Start_Downloading(1, info.LastDocNumber, file.c_str()), SORREL_OK);
    // Let a few documents through, so that the abort lands between documents.
    while (FNA_GetState(&progress) == SORREL_OK && progress < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(FNA_Abort_Downloading(), SORREL_OK);
    EXPECT_EQ(FNA_GetState(&progress), SORREL_ABORTED);
    EXPECT_EQ(LastError(), "Процесс был прерван пользователем");
    const ArchiveContents c = ReadArchive(PartialPath(file));
    EXPECT_TRUE(c.wellFramed);
    EXPECT_EQ(c.storedCrc, c.zlibCrc);
    EXPECT_LT(c.records.size(), 320u);
    EXPECT_EQ(c.records.size(), progress);
}

// A complete archive is never replaced by a download that did not complete: the new file keeps
// the name that says it is partial, and the earlier archive stays as it was.
TEST_F(ArcDownload, DownloadThatDoesNotCompleteLeavesTheEarlierArchiveAlone) {
    struct Case {
        const char* name;
        bool abort;
        int32_t state;
    };
    for (const Case& k :
         {Case{"aborted", true, SORREL_ABORTED}, Case{"failed", false, SORREL_DRIVE_FATAL}}) {
        SCOPED_TRACE(k.name);
        const std::vector<uchar> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
        sorrel::testing::WriteAll(file, earlier);
        fnemu::Scenario s = DirectDrive();
        if (!k.abort) {
            // From document 11 on the answers arrive damaged: the link fails.
            fnemu::FaultRule damaged;
            damaged.kind = fnemu::FaultKind::BadCrc;
            damaged.command = kDocument;
            damaged.skip = 10;
            s.faults.push_back(damaged);
        }
        StartDrive(s, /*paced=*/k.abort);
        ASSERT_EQ(Open(), SORREL_OK);
        ASSERT_EQ(FNA_Start_Downloading(1, info.LastDocNumber, file.c_str()), SORREL_OK);
        if (k.abort) {
            while (FNA_GetState(&progress) == SORREL_OK && progress < 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            FNA_Abort_Downloading();
        }
        worker_->Join();
        EXPECT_EQ(FNA_GetState(&progress), k.state);
        EXPECT_EQ(sorrel::testing::ReadAll(file), earlier);
        const ArchiveContents c = ReadArchive(PartialPath(file));
        EXPECT_TRUE(c.wellFramed);
        EXPECT_EQ(c.storedCrc, c.zlibCrc);
        EXPECT_FALSE(c.records.empty());
        FNA_Close_Session();
        drive->Stop();
        std::filesystem::remove(PartialPath(file));
    }
    // A complete download takes the name: its caller asked before naming an existing file.
    StartDrive(DirectDrive());
    OpenAndDownloadAll();
    EXPECT_EQ(ReadArchive(file).records.size(), 320u);
    EXPECT_FALSE(std::filesystem::exists(PartialPath(file)));
}

// A host closes the session as soon as it sees the end state (closing asks the worker to stop):
// by then the complete archive already has its name.
TEST_F(ArcDownload, HostClosingOnTheEndStateFindsTheArchiveUnderItsName) {
    StartDrive(DefaultDrive());
    ASSERT_EQ(Open(), SORREL_OK);
    ASSERT_EQ(FNA_Start_Downloading(1, info.LastDocNumber, file.c_str()), SORREL_OK);
    int32_t state = SORREL_OK;
    while ((state = FNA_GetState(&progress)) == SORREL_OK) std::this_thread::yield();
    EXPECT_EQ(FNA_Close_Session(), SORREL_OK);
    EXPECT_EQ(state, SORREL_NO_MORE_DATA);
    EXPECT_EQ(ReadArchive(file).records.size(), 320u);
    EXPECT_FALSE(std::filesystem::exists(PartialPath(file)));
}

TEST_F(ArcDownload, LateFirstDocumentIsFoundThroughTheIndex) {
    StartDrive(OwnScenario("archive_2000.json"));
    ASSERT_EQ(Open(), SORREL_OK);
    EXPECT_EQ(Download(1500, 10), SORREL_NO_MORE_DATA);
    const ArchiveContents c = ReadArchive(file);
    ASSERT_FALSE(c.records.empty());
    EXPECT_EQ(c.records.front().docNum, 1500u);
    EXPECT_EQ(c.records.back().docNum, 2000u);  // raw reading goes on to the archive's end
    EXPECT_EQ(c.storedCrc, c.zlibCrc);
    // Only the index table is read with single pages; memory is read from document 1024 on.
    const auto index = PagesRead(*drive, kRead256);
    ASSERT_FALSE(index.empty());
    const auto pages = PagesRead(*drive, kRead1024);
    ASSERT_FALSE(pages.empty());
    const ulong32 lowest = *std::min_element(pages.begin(), pages.end());
    EXPECT_GT(lowest, *std::max_element(index.begin(), index.end()));
    EXPECT_GT(lowest, 0x200u + 100);  // far past the start page
}

// The drive's registrations say 2 (1.05) or 4 (1.2) in tag 1209; the records of each period
// must say the same, not the code that chose the document command (1 for 1.0 and 1.05 alike).
TEST_F(ArcDownload, RecordsCarryTheFormatVersionOfTheirRegistration) {
    for (const auto& scenario : {std::function<fnemu::Scenario()>(DirectDrive), {DefaultDrive}}) {
        const fnemu::Scenario s = scenario();
        StartDrive(s);
        const ArchiveContents c = OpenAndDownloadAll();
        ASSERT_EQ(c.records.size(), 320u);
        for (const std::size_t k : {std::size_t(0), std::size_t(100)})
            EXPECT_EQ(FindField(c.records[k].value, 1209), 2u) << k;
        EXPECT_EQ(FindField(c.records[319].value, 1209), s.registrations.back().ffd);
        FNA_Close_Session();
        drive->Stop();
    }
}

TEST_F(ArcDownload, ParseTurnsTheDownloadIntoText) {
    StartDrive(DefaultDrive());
    OpenAndDownloadAll();
    FNA_Close_Session();
    SetInstallFileFinder([] {
        return std::optional(std::filesystem::path(TAVREL_SOURCE_DIR) /
                             "companions/dokar/data/FN_install.xml");
    });
    const auto text = sorrel::testing::TempFile("drive.txt");
    uint32_t size = 0, consumed = 0;
    ASSERT_EQ(FNA_Start_Parse(file.c_str(), text.c_str(), &size), SORREL_OK);
    EXPECT_TRUE(WaitParse());
    EXPECT_EQ(FNA_GetParseState(&consumed), SORREL_OK);
    EXPECT_EQ(consumed, size);
    FNA_Close_Parse();
    SetInstallFileFinder(nullptr);
    const std::string t = sorrel::testing::ReadText(text);
    std::filesystem::remove(text);
    EXPECT_NE(t.find("Номер ФН: 9999078900012345"), std::string::npos);
    EXPECT_NE(t.find("Кол-во документов: 320"), std::string::npos);
}

// ---- Opening and starting against a real drive -------------------------------------------

TEST_F(ArcDownload, OpeningFailuresLeaveTheirStateAndMessage) {
    EXPECT_EQ(FNA_Open_Session("/dev/tavrel-no-such-port", kApp, &info), SORREL_PORT_ERROR);
    EXPECT_EQ(LastError(), "Ошибка открытия коммуникационного порта");
    // A failed session downloads nothing and creates no file.
    EXPECT_EQ(FNA_Start_Downloading(1, 0, file.c_str()), SORREL_DRIVE_CHANGED);
    EXPECT_FALSE(std::filesystem::exists(file));
    FNA_Close_Session();

    fnemu::Scenario s = DefaultDrive();
    s.faults.push_back(AnswerCode(0x6C, 0, 0x01));
    StartDrive(s);
    EXPECT_EQ(Open(), SORREL_DRIVE_FATAL);
    EXPECT_EQ(LastError().rfind("Фатальная ошибка ФН - ", 0), 0u);
    EXPECT_NE(LastError(), "Фатальная ошибка ФН - нарушение структуры архива");
}

TEST_F(ArcDownload, StartChecksAgainstTheOpenedDrive) {
    fnemu::Scenario s = DefaultDrive();
    s.faults.push_back(AnswerCode(kStatus, 1, 0x01));  // the second 0x30: the drive check
    StartDrive(s);
    ASSERT_EQ(Open(), SORREL_OK);
    SessionInfo other{};
    EXPECT_EQ(FNA_Open_Session(drive->PortPath().c_str(), kApp, &other), SORREL_SESSION_OPEN);
    EXPECT_EQ(FNA_Start_Downloading(0, 1, file.c_str()), SORREL_BAD_ARGUMENTS);
    EXPECT_EQ(FNA_Start_Downloading(1, info.LastDocNumber + 1, file.c_str()), SORREL_BAD_ARGUMENTS);
    EXPECT_EQ(FNA_Start_Downloading(1, 1, ""), SORREL_BAD_ARGUMENTS);
    EXPECT_EQ(FNA_Start_Downloading(1, 1, file.c_str()), SORREL_DRIVE_CHANGED);
    // The session stays unstarted: once the drive answers again, it downloads.
    EXPECT_EQ(Download(1, 0), SORREL_NO_MORE_DATA);
    EXPECT_EQ(FNA_Start_Downloading(1, 0, file.c_str()), SORREL_SESSION_OPEN);
}

TEST_F(ArcDownload, FileThatCannotBeCreatedIsState7) {
    StartDrive(DefaultDrive());
    ASSERT_EQ(Open(), SORREL_OK);
    const auto bad = sorrel::testing::TempFile("missing-dir") / "a.fnc";
    EXPECT_EQ(FNA_Start_Downloading(1, 5, bad.c_str()), SORREL_FILE_ERROR);
    worker_->Join();
    EXPECT_EQ(FNA_GetState(&progress), SORREL_FILE_ERROR);
    EXPECT_EQ(LastError(), "Ошибка при работе с файлом - 2");
    EXPECT_TRUE(Frames(*drive, kRead1024).empty());
}

}  // namespace
