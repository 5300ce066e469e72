// Parsing archive and notification files to text through the C interface: header-only and full
// archives, a last record cut short, abort, and the start checks.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "archive_fixture.h"
#include "parse_slot.h"
#include "parse_thread.h"
#include "sorrel/sorrel.h"

namespace {

using namespace sorrel;
using namespace sorrel::testing;

// Parses small files built on the spot and checks the text written, the final state and the number
// of bytes consumed. Most tests go through the C calls in the order start, wait, read the state,
// close. The FNA and FNM calls share one parse slot, which stays taken after a parse has ended, so
// it must be closed before the next start. The install file finder and the record hook outlive a
// single parse as well, so the fixture puts them back after each test.
const std::filesystem::path kInstallFile =
    std::filesystem::path(TAVREL_SOURCE_DIR) / "companions/dokar/data/FN_install.xml";

// Gives each test its own source and text paths and the two counters that the calls fill: size by
// the start, consumed by the state query.
class Parse : public ::testing::Test {
protected:
    void SetUp() override {
        SetInstallFileFinder([] { return std::optional(kInstallFile); });
    }
    // The parse is closed first, before the hook and the files it may still be using go away. The
    // result is ignored, since a test may have closed its parse already.
    void TearDown() override {
        FNA_Close_Parse();
        TParseThread::SetRecordHook(nullptr);
        SetInstallFileFinder(nullptr);
        std::filesystem::remove(source);
        std::filesystem::remove(text);
    }

    // Starts, waits for the end by itself, returns the final state.
    int32_t RunToEnd(int32_t (*start)(const char*, const char*, uint32_t*)) {
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        EXPECT_EQ(start(source.c_str(), text.c_str(), &size), SORREL_OK);
        EXPECT_TRUE(WaitParse());
        // The FNA state call answers for a parse started through FNM too. The slot stays taken, so
        // a test that starts again must close first.
        return FNA_GetParseState(&consumed);
    }

    std::filesystem::path source = TempFile("a.fnc");
    std::filesystem::path text = TempFile("a.txt");
    // Length of the source in bytes, set even when the start refuses the file as too short.
    uint32_t size = 0;
    uint32_t consumed = 0;
};

// The header block expected for a file from WriteArchive. The name, document count and CRC vary;
// the other values are the ones that fixture writes. The CRC is printed in decimal.
std::string HeaderText(const std::filesystem::path& file, ulong32 count, ulong32 crc) {
    return "Заголовок:\n"
           "Имя файла: " +
           file.filename().string() +
           "\n"
           "Имя и версия приложения: Таврель 0.1\n"
           "Номер ККТ: 0000000001012345\n"
           "Номер ФН: 9999078900012345\n"
           "Версия данных ФД: 1.1\n"
           "Кол-во смен: 4\n"
           "Кол-во документов: " +
           std::to_string(count) +
           "\n"
           "CRC: " +
           std::to_string(crc) + "\n";
}

TEST_F(Parse, HeaderOnlyArchiveSaysThereIsNoData) {
    WriteArchive(source, 0);
    ulong32 crc = CheckFile(source, FileKind::Archive).header.crc;
    EXPECT_EQ(RunToEnd(FNA_Start_Parse), SORREL_OK);
    // The archive header takes 358 bytes and counts as consumed, so a file without documents still
    // ends with consumed equal to size.
    EXPECT_EQ(size, 358u);
    EXPECT_EQ(consumed, 358u);
    EXPECT_EQ(ReadText(text), HeaderText(source, 0, crc) + "\nДанные:\nНет данных!\n");
}

TEST_F(Parse, FullArchiveRendersEveryDocument) {
    WriteArchive(source, 3);
    ulong32 crc = CheckFile(source, FileKind::Archive).header.crc;
    EXPECT_EQ(RunToEnd(FNA_Start_Parse), SORREL_OK);
    EXPECT_EQ(consumed, size);
    // The first document is compared in full. Its acknowledgement is nested two spaces deeper
    // under it, and an empty line closes the record.
    std::string expected = HeaderText(source, 3, crc) + "\nДанные:\n" +
                           "[2] Отчет об открытии смены\n"
                           "  [1040] Номер ФД: 1\n"
                           "  [1012] Дата, время: 16.12.2026 10:16\n"
                           "  [1041] Номер ФН: 9999078900012345\n"
                           "  [1077] ФПД: 1000001\n"
                           "  [1209] Номер версии ФФД: 1.05 (2)\n"
                           "  [1038] Номер смены: 1\n"
                           "  [7] Подтверждение оператора\n"
                           "    [1017] ИНН ОФД: 7704211201\n"
                           "    [1012] Дата, время: 16.12.2026 10:16:05\n"
                           "    [1078] ФПО: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
                           "\n";
    std::string out = ReadText(text);
    EXPECT_EQ(out.substr(0, expected.size()), expected);
    // The documents after the first are sampled by one sum and by the empty line at the very end.
    EXPECT_NE(out.find("  [1020] Сумма расчета, указанного в чеке (БСО): 103.00\n"),
              std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
}

TEST_F(Parse, NotificationFileUsesItsOwnHeader) {
    dokar::McHeaderRec rec{};
    rec.FormatVersion = 0;  // no version line
    dokar::FillHeaderText(rec.FileName, sizeof rec.FileName, 53, "mc.bin");
    dokar::FillHeaderText(rec.AppText, sizeof rec.AppText, 256, "app");
    // The three numbers are printed as stored: 10, 11 and 1.
    rec.First = 10;
    rec.End = 11;
    rec.Count = 1;
    std::vector<uchar> header(dokar::NotificationLayout::kSize);
    std::size_t length = 0;
    ASSERT_TRUE(dokar::MakeNotificationHeader(rec, kFn, header, length));
    {
        // The inner block ends the writer's life before the parse opens the same file.
        ArchiveFileWriter writer(source, FileKind::Notification);
        writer.WriteHeader(header);
        std::vector<uchar> record(16);
        const uchar note[] = {0xA1, 0xB2};
        dokar::MakeNotificationRecord(note, record, length);
        // By now length holds the record's length, no longer the header's. Appending all 16 bytes
        // would leave trailing zeros to be parsed as further data.
        writer.Append(std::span(record).first(length));
    }
    EXPECT_EQ(RunToEnd(FNM_Start_Parse), SORREL_OK);
    std::string out = ReadText(text);
    EXPECT_EQ(out.find("Версия данных"), std::string::npos);
    EXPECT_NE(out.find("Первый документ: 10\nПослдедний документ: 11\nКол-во документов: 1\n"
                       "CRC: "),
              std::string::npos);
    // Unlike an archive's text, this one has no data heading between header and records.
    EXPECT_EQ(out.find("Данные:"), std::string::npos);
    EXPECT_NE(out.find("\n\n[65284] Уведомление о реализации маркированного товара: A1 B2\n\n"),
              std::string::npos);
}

TEST_F(Parse, NotificationFileOfOnlyItsHeaderIsRefused) {
    // 375 bytes are exactly the notification header. That is refused, where an archive of only its
    // header is accepted.
    WriteAll(source, std::vector<uchar>(375));
    EXPECT_EQ(FNM_Start_Parse(source.c_str(), text.c_str(), &size), SORREL_FILE_ERROR);
    EXPECT_EQ(size, 375u);
    // The refused start took the slot, so without this close the next start would answer
    // SORREL_SESSION_OPEN.
    EXPECT_EQ(FNM_Close_Parse(), SORREL_OK);
    // One byte past the header is enough to be accepted. It can't hold a record, so it is shown as
    // a scrap and the parse still ends with SORREL_OK.
    WriteAll(source, std::vector<uchar>(376));
    EXPECT_EQ(RunToEnd(FNM_Start_Parse), SORREL_OK);
    EXPECT_NE(ReadText(text).find("Обрывок записи (1 байт): 00\n"), std::string::npos);
}

TEST_F(Parse, LastRecordRunningPastTheEndIsReportedAndEndsCleanly) {
    WriteArchive(source, 2);
    auto file = ReadAll(source);
    // Three bytes less leave the last record declaring more than the file holds. The remainder is
    // still counted, so consumed reaches size.
    file.resize(file.size() - 3);
    WriteAll(source, file);
    EXPECT_EQ(RunToEnd(FNA_Start_Parse), SORREL_OK);
    EXPECT_EQ(consumed, size);
    std::string out = ReadText(text);
    EXPECT_NE(out.find("[3] Кассовый чек: запись обрезана — объявлена длина "), std::string::npos);
}

TEST_F(Parse, FileCrcMismatchIsParsedLikeAnyOther) {
    WriteArchive(source, 1);
    auto file = ReadAll(source);
    // Byte 354 lies in the last four of the 358 header bytes, so the records themselves stay
    // intact.
    file[354] ^= 0xFF;
    WriteAll(source, file);
    EXPECT_EQ(RunToEnd(FNA_Start_Parse), SORREL_OK);
    EXPECT_NE(ReadText(text).find("[2] Отчет об открытии смены\n"), std::string::npos);
}

TEST_F(Parse, AbortStopsAfterTheCurrentRecord) {
    WriteArchive(source, 50);
    // The hook may count this down just once. That holds because the abort ends the parse after
    // the first record.
    std::latch firstRecordDone(1);
    // The hook runs on the worker and keeps it there until the abort flag is set, so the abort
    // lands after record one however the threads are scheduled.
    TParseThread::SetRecordHook([&](const std::atomic<bool>& abortRequested) {
        firstRecordDone.count_down();
        while (!abortRequested.load()) std::this_thread::yield();
    });
    // ASSERT, because without a running worker the wait below would never return.
    ASSERT_EQ(FNA_Start_Parse(source.c_str(), text.c_str(), &size), SORREL_OK);
    firstRecordDone.wait();
    EXPECT_EQ(FNA_Abort_Parse(), SORREL_OK);
    // The state is read with no wait in between: FNA_Abort_Parse is expected to return after the
    // parse has ended.
    EXPECT_EQ(FNA_GetParseState(&consumed), SORREL_ABORTED);
    EXPECT_LT(consumed, size);
    std::string out = ReadText(text);
    EXPECT_NE(out.find("  [1040] Номер ФД: 1\n"), std::string::npos);
    EXPECT_EQ(out.find("  [1040] Номер ФД: 2\n"), std::string::npos);
    EXPECT_EQ(FNA_Close_Parse(), SORREL_OK);
    EXPECT_EQ(FNA_Close_Parse(), SORREL_NO_SESSION);
}

TEST_F(Parse, StartChecks) {
    WriteArchive(source, 1);
    // Argument refusals take no slot, so no close stands between these two and the next start. The
    // refusals after them do take it and are closed one by one.
    EXPECT_EQ(FNA_Start_Parse("", text.c_str(), &size), SORREL_BAD_ARGUMENTS);
    EXPECT_EQ(FNA_Start_Parse(source.c_str(), text.c_str(), nullptr), SORREL_BAD_ARGUMENTS);
    EXPECT_EQ(FNA_Start_Parse((source.string() + ".missing").c_str(), text.c_str(), &size),
              SORREL_NO_SESSION);
    FNA_Close_Parse();
    // The source is good here; the text file can't be created because its folder doesn't exist.
    EXPECT_EQ(FNA_Start_Parse(source.c_str(), (TempFile("none") / "a.txt").c_str(), &size),
              SORREL_NO_SESSION);
    FNA_Close_Parse();

    SetInstallFileFinder([] { return std::optional<std::filesystem::path>(); });
    EXPECT_EQ(FNA_Start_Parse(source.c_str(), text.c_str(), &size), SORREL_NO_SESSION);
    FNA_Close_Parse();
    EXPECT_EQ(FNM_Start_Parse(source.c_str(), text.c_str(), &size), SORREL_NO_SESSION);
    FNM_Close_Parse();
    // Put back so that the next refusal comes from the file's size and not from the missing
    // install file.
    SetInstallFileFinder([] { return std::optional(kInstallFile); });

    auto file = ReadAll(source);
    // One byte short of the 358-byte header.
    file.resize(357);
    WriteAll(source, file);
    EXPECT_EQ(FNA_Start_Parse(source.c_str(), text.c_str(), &size), SORREL_FILE_ERROR);
    EXPECT_EQ(size, 357u);
    EXPECT_FALSE(std::filesystem::exists(text));  // a refused source costs no text file
    FNA_Close_Parse();

    WriteArchive(source, 1);
    ASSERT_EQ(FNA_Start_Parse(source.c_str(), text.c_str(), &size), SORREL_OK);
    // The slot is shared, so an FNA parse blocks an FNM start whether it is still running or has
    // ended.
    EXPECT_EQ(FNM_Start_Parse(source.c_str(), text.c_str(), &size), SORREL_SESSION_OPEN);
    EXPECT_EQ(FNA_GetParseState(nullptr), SORREL_BAD_ARGUMENTS);
}

// Header texts come from the file: they may neither forge lines nor reach the terminal as
// escape sequences.
TEST_F(Parse, HeaderTextsAreCleanedLikeRecordTexts) {
    const std::string forged = "app\nFN: 0000\x1b[2J\r\x07";  // code page 866: ASCII as it is
    for (const FileKind kind : {FileKind::Archive, FileKind::Notification}) {
        SCOPED_TRACE(kind == FileKind::Archive ? "archive" : "notifications");
        // The 8 extra bytes carry the notification file past the refusal of a bare header.
        std::vector<uchar> bytes(HeaderSize(kind) + 8, 0);
        const std::size_t at = kind == FileKind::Archive ? dokar::ArchiveLayout::kAppText
                                                         : dokar::NotificationLayout::kAppText;
        std::copy(forged.begin(), forged.end(), bytes.begin() + std::ptrdiff_t(at));
        // The name field too: a notification file keeps it NUL past 53 characters.
        const std::string_view name = "x\x1b]0;t\x07";
        std::copy(name.begin(), name.end(), bytes.begin());
        WriteAll(source, bytes);
        const auto start = kind == FileKind::Archive ? FNA_Start_Parse : FNM_Start_Parse;
        EXPECT_EQ(RunToEnd(start), SORREL_OK);
        // Closed inside the loop, since the second kind needs the slot.
        FNA_Close_Parse();
        const std::string out = ReadText(text);
        EXPECT_EQ(out.find('\x1b'), std::string::npos);
        EXPECT_EQ(out.find('\x07'), std::string::npos);
        EXPECT_EQ(out.find('\r'), std::string::npos);
        // Each control character becomes one question mark: the line feed after app, the escape
        // before [2J, then the carriage return and the bell as the final two. Printable characters
        // stay, so the forged FN remains on the application's line.
        EXPECT_NE(out.find("Имя и версия приложения: app?FN: 0000?[2J??\n"), std::string::npos)
            << out;
        EXPECT_NE(out.find("Имя файла: x?]0;t?\n"), std::string::npos) << out;
    }
}

// A refused start is a parse like any other for the caller: its state tells the refusal and
// the caller closes it before the next start.
TEST_F(Parse, RefusedStartHoldsTheSlotUntilClosed) {
    struct Case {
        const char* name;
        std::size_t bytes;
        bool withDataFile;
        int32_t code;
    };
    // 100 bytes are less than a header, so the size is refused. 400 are enough, which leaves the
    // missing data file as the cause.
    for (const Case& k : {Case{"too short", 100, true, SORREL_FILE_ERROR},
                          Case{"no data file", 400, false, SORREL_NO_SESSION}}) {
        SCOPED_TRACE(k.name);
        WriteAll(source, std::vector<uchar>(k.bytes));
        if (!k.withDataFile)
            SetInstallFileFinder([] { return std::optional<std::filesystem::path>(); });
        EXPECT_EQ(FNA_Start_Parse(source.c_str(), text.c_str(), &size), k.code);
        // A value no refused parse would report, so the 0 below must have been written by the
        // call.
        consumed = 99;
        EXPECT_EQ(FNA_GetParseState(&consumed), k.code);
        EXPECT_EQ(consumed, 0u);
        EXPECT_EQ(FNA_Start_Parse(source.c_str(), text.c_str(), &size), SORREL_SESSION_OPEN);
        // Aborting a refused parse succeeds but doesn't free the slot; the close does.
        EXPECT_EQ(FNA_Abort_Parse(), SORREL_OK);
        EXPECT_EQ(FNA_Close_Parse(), SORREL_OK);
        EXPECT_EQ(FNA_GetParseState(&consumed), SORREL_NO_SESSION);
        SetInstallFileFinder([] { return std::optional(kInstallFile); });
    }
}

// The worker reads the source after the start checked its size: a file cut short in between
// fails the parse instead of passing for a whole one.
TEST_F(Parse, SourceCutShortAfterTheStartFails) {
    for (const FileKind kind : {FileKind::Archive, FileKind::Notification}) {
        SCOPED_TRACE(kind == FileKind::Archive ? "archive" : "notifications");
        // 400 bytes exceed both headers, 358 and 375, so Open accepts either kind.
        WriteAll(source, std::vector<uchar>(400, ' '));
        std::unique_ptr<TParseThread> parse;
        if (kind == FileKind::Archive)
            parse = std::make_unique<TParseArcThread>(kInstallFile);
        else
            parse = std::make_unique<TParseMcThread>(kInstallFile);
        // The worker objects are used directly because Open and Start are separate there, which
        // leaves a gap to shorten the file in. The slot isn't involved, so nothing needs closing.
        ASSERT_EQ(parse->Open(source.c_str(), text.c_str(), &size), SORREL_OK);
        // 100 bytes end inside either header.
        std::filesystem::resize_file(source, 100);
        parse->Start();
        parse->Join();
        EXPECT_EQ(parse->State(), SORREL_FILE_ERROR);
        // size still holds the 400 that Open saw, and the worker can't consume that many.
        EXPECT_LT(parse->Consumed(), size);
    }
}

}  // namespace
