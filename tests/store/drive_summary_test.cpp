// A drive's packed fleet line: every field comes back as it went in, and bytes that are not a
// line this program packed are refused, never read past their end; pages of lines split back
// into their drives, and a large fleet is read on several threads as its columns hold it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "drive_rows.h"
#include "drive_summary.h"
#include "schema.h"
#include "sqlite_database.h"

namespace store::detail {
namespace {

DriveRow Everything() {
    DriveRow d;
    d.fn = "9999078900012345";
    d.regNumber = "0000000001012345";
    d.userInn = "123456789012";
    d.firstSeen = 1797379200;
    d.lastSeen = 1797379260;
    d.documents = 250000;
    d.firstDocument = 1700000000;
    d.lastDocument = 1797000000;
    d.lastResultCode = 0xFFFFFFFFu;
    d.lastTestDate = 1797379200;
    d.lastFaultDate = -86400;  // before 1970: a date typed by hand
    d.lastBench = "стенд-2";
    d.lastVerdict = "remarks";
    d.lastReasons = "Срок действия ФН истёк 627 дн. назад (15.04.2025)";
    d.userName = "ООО «Ромашка»";
    d.validTo = 1744675200;
    d.waitingCount = 0;
    d.waitingSince = std::numeric_limits<std::int64_t>::min();
    d.ffdCurrent = 4;
    d.ffdDrive = 4;
    d.registrationsLeft = 11;
    d.memoryLow = false;
    d.lastArchive = KeptDownload{{1797379100, "bench-1"}, 320, 319};
    d.lastNotifications =
        KeptDownload{{std::numeric_limits<std::int64_t>::max(), ""}, std::nullopt, 7};
    d.lastReport = std::string(64, 'a');
    return d;
}

TEST(DriveSummary, EveryFieldComesBack) {
    DriveRow bare;  // a drive known only by its number: every optional field absent
    bare.fn = "9999078900000001";
    for (const DriveRow& drive : {Everything(), bare, DriveRow{}}) {
        SCOPED_TRACE(drive.fn);
        DriveRow back;
        back.lastVerdict = "left over from an earlier line";
        back.validTo = 1;
        ASSERT_TRUE(UnpackDriveSummary(PackDriveSummary(drive), back));
        EXPECT_EQ(back, drive);
    }
}

TEST(DriveSummary, BytesThatAreNotALineAreRefused) {
    const std::vector<uchar> packed = PackDriveSummary(Everything());
    DriveRow back;
    for (std::size_t size = 0; size < packed.size(); ++size)
        EXPECT_FALSE(UnpackDriveSummary(std::span(packed).first(size), back)) << size;
    std::vector<uchar> longer = packed;
    longer.push_back(0);
    EXPECT_FALSE(UnpackDriveSummary(longer, back)) << "bytes after the line";
    std::vector<uchar> later = packed;
    later[0] = 2;
    EXPECT_FALSE(UnpackDriveSummary(later, back)) << "a later packing";
    // A varint of eleven bytes, and a memory flag of 2, in place of the fields they stand for.
    std::vector<uchar> endless = {1};
    endless.insert(endless.end(), 11, 0xFF);
    EXPECT_FALSE(UnpackDriveSummary(endless, back));
    DriveRow flagged = Everything();
    flagged.memoryLow = true;
    std::vector<uchar> two = PackDriveSummary(flagged);
    const std::vector<uchar> one = PackDriveSummary(Everything());
    std::size_t at = 0;
    while (at < two.size() && two[at] == one[at]) ++at;  // where the flag's value differs
    ASSERT_LT(at, two.size());
    two[at] = 4;  // zigzag 2
    EXPECT_FALSE(UnpackDriveSummary(two, back));
}

TEST(DrivePages, LinesSplitBackAndACutPageIsRefused) {
    std::vector<uchar> page;
    DriveRow second = Everything();
    second.fn = "9999078900000002";
    AppendPageLine(page, Everything());
    AppendPageLine(page, second);
    std::vector<PageLine> lines(1);  // lines are appended to what is there
    ASSERT_TRUE(SplitPage(page, lines));
    ASSERT_EQ(lines.size(), 3u);
    DriveRow back;
    ASSERT_TRUE(UnpackDriveSummary(lines[1], back));
    EXPECT_EQ(back, Everything());
    ASSERT_TRUE(UnpackDriveSummary(lines[2], back));
    EXPECT_EQ(back, second);
    for (std::size_t size = 1; size < page.size(); ++size) {
        const std::size_t before = lines.size();
        const bool split = SplitPage(std::span(page).first(size), lines);
        // A cut between two lines leaves a page of one drive; any other cut is refused whole.
        EXPECT_EQ(lines.size(), before + (split ? 1 : 0)) << size;
        lines.resize(before);
    }
}

TEST(DrivePages, KeptPagesInflateBackAndDamagedOnesAreRefused) {
    std::vector<uchar> page;
    for (int i = 0; i < 30; ++i) AppendPageLine(page, Everything());
    const std::vector<uchar> kept = DeflatePage(page);
    EXPECT_LT(kept.size(), page.size() / 2) << "thirty lines alike";
    std::vector<uchar> back;
    ASSERT_TRUE(InflatePage(kept, back));
    EXPECT_EQ(back, page);
    ASSERT_TRUE(InflatePage(DeflatePage({}), back));
    EXPECT_TRUE(back.empty());
    for (std::size_t size = 0; size < kept.size(); ++size)
        EXPECT_FALSE(InflatePage(std::span(kept).first(size), back)) << size;
    std::vector<uchar> later = kept, larger = kept;
    later[0] = 2;
    EXPECT_FALSE(InflatePage(later, back)) << "a later format";
    larger[1] ^= 0x01;  // the lines' size, told one off
    EXPECT_FALSE(InflatePage(larger, back));
    std::vector<uchar> huge = {1, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};  // 34 GB of lines told
    EXPECT_FALSE(InflatePage(huge, back));
}

TEST(DrivePages, ALargeFleetUnpacksWholeAndTellsEachBadLine) {
    constexpr std::size_t kDrives = 40000;  // enough for several threads
    std::vector<std::vector<uchar>> packed(kDrives);
    std::vector<PageLine> lines(kDrives);
    for (std::size_t i = 0; i < kDrives; ++i) {
        DriveRow d = Everything();
        d.documents = i;
        packed[i] = PackDriveSummary(d);
        if (i % 9999 == 0) packed[i].pop_back();  // a line cut short
        lines[i] = packed[i];
    }
    std::vector<DriveRow> rows(kDrives);
    std::vector<char> bad;
    UnpackLines(lines, rows, bad);
    ASSERT_EQ(bad.size(), kDrives);
    for (std::size_t i = 0; i < kDrives; ++i) {
        ASSERT_EQ(bad[i] != 0, i % 9999 == 0) << i;
        if (!bad[i]) {
            ASSERT_EQ(rows[i].documents, i);
        }
    }
}

// A fleet large enough for every thread of the reading (the pages split on several, the rows
// made on one of their own, the lines unpacked on several) comes back whole and in drive number
// order, the same as read from the drives' columns.
TEST(DriveLines, AFleetReadOnEveryThreadIsTheOneItsColumnsHold) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("tavrel-drive-lines-" + std::to_string(::getpid()) + ".sqlite");
    std::filesystem::remove(file);
    std::string error;
    auto db = OpenSqlite(file, SqliteAccess::Create, error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(PrepareSchema(*db, error)) << error;
    constexpr int kDrives = 20000;
    std::vector<int> numbers(kDrives);
    for (int i = 0; i < kDrives; ++i) numbers[i] = i;
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));  // kept in no order
    ASSERT_TRUE(db->Begin());
    for (int i = 0; i < kDrives; ++i) {
        std::string fn = std::to_string(numbers[i]);
        fn = "99990789" + std::string(8 - fn.size(), '0') + fn;
        ASSERT_TRUE(
            db->Run("INSERT INTO drives(fn, reg_number, first_seen, last_seen, page, "
                    "document_count, report_code, report_verdict, report_valid_to) "
                    "VALUES(?1, '0000000001012345', ?2, ?2, ?3, ?4, 0, 'ok', ?5)",
                    {std::string_view(fn), std::int64_t(1797379200 + i), PageOf(fn),
                     std::int64_t(i % 50), std::int64_t(1800000000 + i)}))
            << db->Error();
    }
    ASSERT_TRUE(WriteEveryDrivePage(*db) && db->Commit()) << db->Error();
    std::vector<DriveRow> paged, columns;
    ASSERT_TRUE(ReadDriveLines(*db, paged)) << db->Error();
    ASSERT_TRUE(db->Run("DELETE FROM drive_pages", std::span<const Param>()));  // the columns then
    ASSERT_TRUE(ReadDriveLines(*db, columns)) << db->Error();
    ASSERT_EQ(paged.size(), std::size_t(kDrives));
    EXPECT_TRUE(paged == columns);
    EXPECT_TRUE(std::ranges::is_sorted(paged, {}, &DriveRow::fn));
    db.reset();
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace store::detail
