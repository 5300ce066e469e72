// The marking-notification download end to end: virtual drive on a pty, the C interface, the file
// read back. The point under test: a notification leaves the drive only after the whole file was
// written and checked; every failure confirms nothing.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "notification_download_fixture.h"
#include "parse_slot.h"

namespace {

using namespace sorrel;
using namespace sorrel::testing;
using fnemu::FaultKind;

// Runs the notification download against an emulated drive and compares three views of it: the
// codes the C interface returns, the frames the drive logged, and the file left on disk. A test
// builds a scenario, starts the drive, downloads, then inspects the log and the file. A complete
// run must show one deletion for each record, carrying the checksum stored in that record. The
// failing runs must show no deletions and the same number of notifications still held. The last
// test hands downloaded files to the parser. kHeader is the length in bytes of the file header
// before the first record.
constexpr std::size_t kHeader = 375;

// The block lengths of every 0xD5 request, in order.
std::vector<std::uint16_t> BlockLengths(const fnemu::VirtualDrive& drive) {
    std::vector<std::uint16_t> out;
    // The requested length is the little-endian word at offset 2 of the frame, so every logged
    // 0xD5 frame has to hold at least four bytes.
    for (const auto& d : Frames(drive, 0xD5)) out.push_back(dokar::LoadLE16(&d[2]));
    return out;
}

// One complete download of count notifications with size bytes each. The entries of blocks must
// add up to size, as in 1024 + 1024 + 452 = 2500; with a count of 0 the list stays empty and size
// changes nothing in the expectations.
struct Complete {
    const char* name;
    std::uint16_t count;
    std::uint16_t size;
    std::vector<std::uint16_t> blocks;  // of one notification
};

// GoogleTest finds PrintTo through argument-dependent lookup, so it has to stay in the namespace
// of Complete. Without it a failure prints the parameter as raw bytes.
void PrintTo(const Complete& c, std::ostream* os) {
    *os << c.name;
}

class CompleteDownload : public NotificationDownload,
                         public ::testing::WithParamInterface<Complete> {};

TEST_P(CompleteDownload, WritesChecksThenEmptiesTheDrive) {
    const Complete& c = GetParam();
    // Numbers start at 41, so a notification number cannot be confused with the loop index: a
    // count of 2 gives 41 and 42.
    constexpr std::uint32_t kFirst = 41;
    StartDrive(NotificationScenario(c.count, c.size, kFirst));
    ASSERT_EQ(Download(), SORREL_NO_MORE_DATA);
    EXPECT_EQ(mc.Count, c.count);
    // An empty drive reports 0 as its first number, although the scenario was given 41.
    EXPECT_EQ(mc.First, c.count ? kFirst : 0u);
    EXPECT_EQ(info.FnNumber, driveNumber);

    // The expected requests are one notification's blocks repeated count times: two of 2500 bytes
    // give 1024, 1024, 452, 1024, 1024, 452.
    std::vector<std::uint16_t> blocks;
    for (int i = 0; i < c.count; ++i) blocks.insert(blocks.end(), c.blocks.begin(), c.blocks.end());
    EXPECT_EQ(BlockLengths(*drive), blocks);

    const FileCheck check = CheckFile(file, FileKind::Notification);
    // Fatal, because the checks below use the parsed header and offsets into the file, which mean
    // nothing if it could not be read.
    ASSERT_TRUE(check.readable);
    EXPECT_TRUE(check.CrcMatches());
    // Each value has a 4-byte prefix, so two notifications of 2500 bytes make 375 + 2 * 2504 =
    // 5383 bytes, and an empty drive leaves the bare 375.
    EXPECT_EQ(check.size, kHeader + c.count * (4u + c.size));
    EXPECT_EQ(check.records, c.count);
    EXPECT_EQ(check.header.count, c.count);
    EXPECT_EQ(check.header.fnNumber, driveNumber);
    EXPECT_EQ(check.header.fileName, file.filename().string());
    EXPECT_EQ(check.header.appText, kAppText);

    // Each notification is confirmed once, in order, with the checksum it carries in the file.
    const auto bytes = ReadAll(file);
    std::vector<Deletion> expected;
    for (std::uint32_t l = 0; l < c.count; ++l) {
        // Skips the header, the l records before this one and the record's own prefix. With a size
        // of 300 the second value starts at 375 + 304 + 4 = 683, and its checksum is the word at
        // 685.
        const uchar* value = bytes.data() + kHeader + l * (4u + c.size) + 4;
        expected.push_back({kFirst + l, dokar::LoadLE16(value + 2)});
    }
    // Comparing whole vectors makes a missing, repeated or swapped deletion fail as surely as a
    // wrong checksum.
    EXPECT_EQ(Deletions(*drive), expected);
    EXPECT_EQ(StatusRequests(*drive), 1u);
    uint32_t progress = 0;
    FNM_GetState(&progress);
    // Progress is a notification number, not a count: 41 + 2 - 1 = 42 after two notifications.
    EXPECT_EQ(progress, c.count ? kFirst + c.count - 1 : 0u);
    EXPECT_EQ(HeldByDrive(), 0u);
}

// The returned name becomes part of the test name, so it must be unique and hold letters and
// digits only. TwoWholeBlocks covers the exact multiple: 2048 bytes end after the second block,
// with no further request of length zero.
INSTANTIATE_TEST_SUITE_P(Sizes, CompleteDownload,
                         ::testing::Values(Complete{"EmptyStoreHeaderOnly", 0, 300, {}},
                                           Complete{
                                               "ThreeBlocksLastShort", 2, 2500, {1024, 1024, 452}},
                                           Complete{"TwoWholeBlocks", 2, 2048, {1024, 1024}},
                                           Complete{"SmallerThanABlock", 3, 300, {300}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotificationDownload, FastDriveIsReadAtTheRaisedLineSpeed) {
    fnemu::Scenario scenario = NotificationScenario(2, 2500);
    scenario.layout = 209;
    StartDrive(scenario);
    ASSERT_EQ(Download(), SORREL_NO_MORE_DATA);
    // Raised before the first notification, back to normal at the end.
    const auto commands = drive->ReceivedCommands();
    const auto raise = std::find_if(commands.begin(), commands.end(),
                                    [](const auto& c) { return c.code == 0xAB; });
    const auto firstRead = std::find_if(commands.begin(), commands.end(),
                                        [](const auto& c) { return c.code == 0xD4; });
    // If no 0xAB was sent, raise is the end iterator, which lies before nothing, so the check
    // fails then too. Both iterators must come from the same commands vector to be comparable.
    EXPECT_LT(raise, firstRead);
    EXPECT_EQ(Frames(*drive, 0xAB).size(), 2u);
    EXPECT_EQ(drive->CurrentBaud(), 115200u);
    EXPECT_EQ(Deletions(*drive).size(), 2u);
}

// Every way the download can go wrong before the confirmations: the state, and nothing deleted.
struct Failure {
    // One way to fail: setUp edits the scenario before the drive starts, and state is what
    // Download() must return. setUp is a plain function pointer, so the lambdas in the table
    // cannot capture anything.
    const char* name;
    void (*setUp)(fnemu::Scenario&);
    std::int32_t state;
};

void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.name;
}

class FailedDownload : public NotificationDownload,
                       public ::testing::WithParamInterface<Failure> {};

TEST_P(FailedDownload, ConfirmsNothing) {
    const Failure& f = GetParam();
    // 1500 bytes take two blocks, 1024 and 476, so the three notifications use 0xD5 frames 0 to 5.
    // The frame indexes in the table below depend on this size and must change with it.
    fnemu::Scenario scenario = NotificationScenario(3, 1500);
    f.setUp(scenario);
    StartDrive(scenario);
    EXPECT_EQ(Download(), f.state);
    EXPECT_TRUE(Deletions(*drive).empty());
    // Asks the drive itself, so a notification that vanished without a logged deletion would show
    // as well.
    EXPECT_EQ(HeldByDrive(), 3u);
}

// AnswerCode picks a command, the index of its frame counted from 0, and the code to answer with,
// so each such fault hits one chosen exchange. Answering a block read with 0x08 must give
// SORREL_DRIVE_FATAL and not SORREL_NO_MORE_DATA, which is the state of a complete download.
INSTANTIATE_TEST_SUITE_P(
    BeforeConfirming, FailedDownload,
    ::testing::Values(
        Failure{"DamagedNotificationChecksum", [](auto& s) { s.marking.corrupt = 42; },
                SORREL_DRIVE_FATAL},
        Failure{"StatusCountDisagrees", [](auto& s) { s.marking.statusSurplus = 1; },
                SORREL_DRIVE_FATAL},
        // The opening's status left nothing to compare the drive's numbers with.
        Failure{"OpeningStatusUnreadable",
                [](auto& s) { s.faults.push_back(AnswerCode(0xD3, 0, 0x03)); }, SORREL_DRIVE_FATAL},
        Failure{"StatusUnreadable", [](auto& s) { s.faults.push_back(AnswerCode(0xD6, 0, 0x03)); },
                SORREL_DRIVE_FATAL},
        // The second block of the second notification.
        Failure{"BlockReadFails", [](auto& s) { s.faults.push_back(AnswerCode(0xD5, 3, 0x03)); },
                SORREL_DRIVE_FATAL},
        Failure{"BlockReadAnswersNoMoreData",
                [](auto& s) { s.faults.push_back(AnswerCode(0xD5, 1, 0x08)); }, SORREL_DRIVE_FATAL},
        // Opening the first notification is 0xD4 frame 0, closing it frame 1.
        Failure{"ClosingFails", [](auto& s) { s.faults.push_back(AnswerCode(0xD4, 1, 0x03)); },
                SORREL_DRIVE_FATAL},
        Failure{"OpeningNextFails", [](auto& s) { s.faults.push_back(AnswerCode(0xD4, 2, 0x03)); },
                SORREL_DRIVE_FATAL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotificationDownload, DamagedChecksumLeavesAStructureMessage) {
    fnemu::Scenario scenario = NotificationScenario(2);
    scenario.marking.corrupt = 42;
    StartDrive(scenario);
    ASSERT_EQ(Download(), SORREL_DRIVE_FATAL);
    char text[256] = {};
    EXPECT_EQ(FNM_GetLastError(text, sizeof text), SORREL_DRIVE_FATAL);
    EXPECT_STREQ(text, "Фатальная ошибка ФН - нарушение структуры архива");
    // What was read is kept in a whole file, under the name that says the download failed.
    EXPECT_FALSE(std::filesystem::exists(file));
    const FileCheck check = CheckFile(PartialPath(file), FileKind::Notification);
    // The file's CRC covers the bytes as they were read, so it fits even though a notification
    // inside is damaged.
    EXPECT_TRUE(check.CrcMatches());
    // The damaged notification is written like the other one, not dropped.
    EXPECT_EQ(check.records, 2u);
}

TEST_F(NotificationDownload, AbortConfirmsNothing) {
    fnemu::Scenario scenario = NotificationScenario(20, 2500);
    // Slow blocks keep the download busy long after the abort request.
    auto slow = Fault(FaultKind::Delay, 0xD5, 0, 0);
    // 2500 bytes take three blocks, so 20 notifications need 60 reads; 50 ms on each adds up to 3
    // seconds.
    slow.ms = 50;
    scenario.faults.push_back(slow);
    StartDrive(scenario);
    ASSERT_EQ(Open(), SORREL_OK);
    ASSERT_EQ(FNM_Start_Downloading(file.c_str()), SORREL_OK);
    EXPECT_EQ(FNM_Abort_Downloading(), SORREL_OK);
    uint32_t progress = 0;
    // Read without a join: the abort call returns only after the worker has ended, so this state
    // is final.
    EXPECT_EQ(FNM_GetState(&progress), SORREL_ABORTED);
    EXPECT_EQ(StatusRequests(*drive), 0u);
    EXPECT_TRUE(Deletions(*drive).empty());
    EXPECT_EQ(HeldByDrive(), 20u);
}

TEST_F(NotificationDownload, DriveRefusingMarkingOpensWithStateTenAndNoText) {
    fnemu::Scenario scenario = NotificationScenario(2);
    scenario.marking.supported = false;
    StartDrive(scenario);
    EXPECT_EQ(Open(), SORREL_BAD_DRIVE_STATE);
    // Filled beforehand, so a buffer left alone can be told from one that was given an empty
    // string.
    char text[32] = "unchanged";
    EXPECT_EQ(FNM_GetLastError(text, sizeof text), SORREL_BAD_DRIVE_STATE);
    EXPECT_STREQ(text, "unchanged");
    // The drive's number is handed out even though the opening failed.
    EXPECT_EQ(info.FnNumber, driveNumber);
    // Nothing to download: no file, no drive command beyond the opening's.
    drive->ClearLog();
    // The start itself succeeds; the refusal shows in the state, which is still the opening's once
    // the worker has ended.
    EXPECT_EQ(FNM_Start_Downloading(file.c_str()), SORREL_OK);
    worker_->Join();
    uint32_t progress = 0;
    EXPECT_EQ(FNM_GetState(&progress), SORREL_BAD_DRIVE_STATE);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(Frames(*drive, 0xD4).empty());
}

TEST_F(NotificationDownload, FileThatCannotBeCreatedGivesSeven) {
    StartDrive(NotificationScenario(2));
    // The parent folder is missing, so creating the file fails whatever rights the test runs with.
    file = TempFile("no_such_folder") / "n.bin";
    EXPECT_EQ(Download(), SORREL_FILE_ERROR);
    // The file is opened before the first notification is read, so a bad path costs no 0xD4
    // command.
    EXPECT_TRUE(Frames(*drive, 0xD4).empty());
    EXPECT_EQ(HeldByDrive(), 2u);
}

TEST_F(NotificationDownload, FullDiskGivesSevenAndConfirmsNothing) {
    StartDrive(NotificationScenario(2, 2500));
    ASSERT_EQ(Open(), SORREL_OK);
    // Every write to /dev/full fails with "no space left"; the buffered ones at the latest when
    // the file is closed.
    ASSERT_EQ(FNM_Start_Downloading("/dev/full"), SORREL_OK);
    worker_->Join();
    uint32_t progress = 0;
    EXPECT_EQ(FNM_GetState(&progress), SORREL_FILE_ERROR);
    char text[256] = {};
    FNM_GetLastError(text, sizeof text);
    // The message ends in the errno of the failed write, printed as a decimal number.
    EXPECT_EQ(std::string(text), "Ошибка при работе с файлом - " + std::to_string(ENOSPC));
    // The write error is noticed ahead of the status request, and so ahead of any confirmation.
    EXPECT_EQ(StatusRequests(*drive), 0u);
    EXPECT_TRUE(Deletions(*drive).empty());
    EXPECT_EQ(HeldByDrive(), 2u);
}

TEST_F(NotificationDownload, NoPortGivesFour) {
    EXPECT_EQ(FNM_Open_Session("/dev/tavrel-no-such-port", kAppText, &info, &mc),
              SORREL_PORT_ERROR);
}

TEST_F(NotificationDownload, ParseTakesTheFileWithNotificationsOnly) {
    // The finder stays set beyond this test, which is why the last line resets it.
    SetInstallFileFinder([] {
        return std::optional(std::filesystem::path(TAVREL_SOURCE_DIR) /
                             "companions/dokar/data/FN_install.xml");
    });
    const auto text = TempFile("notifications.txt");
    uint32_t size = 0;

    StartDrive(NotificationScenario(0));
    ASSERT_EQ(Download(), SORREL_NO_MORE_DATA);
    EXPECT_EQ(FNM_Start_Parse(file.c_str(), text.c_str(), &size), SORREL_FILE_ERROR);
    EXPECT_EQ(size, kHeader);
    // A refused start still occupies the parse slot; without this close the next FNM_Start_Parse
    // would answer SORREL_SESSION_OPEN.
    FNM_Close_Parse();

    // Download() opens a session of its own, and that fails while the first one is still open.
    FNM_Close_Session();
    drive->Stop();
    StartDrive(NotificationScenario(2));
    ASSERT_EQ(Download(), SORREL_NO_MORE_DATA);
    ASSERT_EQ(FNM_Start_Parse(file.c_str(), text.c_str(), &size), SORREL_OK);
    EXPECT_TRUE(WaitParse());
    uint32_t consumed = 0;
    EXPECT_EQ(FNM_GetParseState(&consumed), SORREL_OK);
    // Equality means the parser went through the whole file, header included.
    EXPECT_EQ(consumed, size);
    FNM_Close_Parse();
    const std::string rendered = ReadText(text);
    EXPECT_NE(rendered.find("Кол-во документов: 2"), std::string::npos) << rendered;
    std::filesystem::remove(text);
    SetInstallFileFinder(nullptr);
}

}  // namespace
