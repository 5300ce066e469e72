// Whole documents (SORREL_OPTION_FULL_DOCUMENTS) against the virtual drive on a real pty: each
// record is the drive's own TLV of the document with its items, read as a summary record is
// read; a document whose TLV the drive refuses keeps its summary; a cut download resumes; a
// plain download's checkpoint is never continued as a whole one, nor back; and the first
// document of the last shifts.
#include <algorithm>
#include <optional>

#include "arc_download_fixture.h"
#include "download_checkpoint.h"
#include "sorrel/file_reader.h"

namespace {

using namespace sorrel;
using namespace sorrel::arctest;

constexpr std::uint8_t kTlvStart = 0x45, kTlvNext = 0x46;
constexpr ushort kTagItem = 1059, kTagItemName = 1030, kTagConfirmation = 7;

// The default drive whose last receipt carries three items.
fnemu::Scenario DriveWithItems() {
    fnemu::Scenario s = DefaultDrive();
    if (s.generator) s.generator->lastItems = 3;
    return s;
}

// The top-level fields of a record's value, by tag.
std::vector<std::span<const uchar>> FieldsOf(std::span<const uchar> value, ushort wanted) {
    std::vector<std::span<const uchar>> out;
    while (value.size() >= 4) {
        const ushort tag = dokar::LoadLE16(value.data());
        const std::size_t len = dokar::LoadLE16(value.data() + 2);
        if (len > value.size() - 4) break;
        if (tag == wanted) out.push_back(value.subspan(4, len));
        value = value.subspan(4 + len);
    }
    return out;
}

std::vector<uchar> WholeRecord(const FileRecord& r) {
    std::vector<uchar> bytes(4 + r.value.size());
    dokar::StoreLE16(bytes.data(), r.tag);
    dokar::StoreLE16(bytes.data() + 2, ushort(r.value.size()));
    std::copy(r.value.begin(), r.value.end(), bytes.begin() + 4);
    return bytes;
}

class ArcFull : public ArcDownload {
protected:
    void SetUp() override {
        ArcDownload::SetUp();
        std::filesystem::create_directory(dir);
        file = dir / "drive.fnc";
    }
    void TearDown() override {
        ArcDownload::TearDown();
        std::filesystem::remove_all(dir);
    }
    // A fresh drive on `scenario`, a session, and one resumable download of every document
    // into `into` with `options`; the final state.
    int32_t Session(const fnemu::Scenario& scenario, std::uint32_t options,
                    const std::filesystem::path& into) {
        FNA_Close_Session();
        if (drive) drive->Stop();
        StartDrive(scenario);
        EXPECT_EQ(Open(), SORREL_OK);
        const int32_t started = FNA_Start_Resumable(1, info.LastDocNumber, into.c_str(), options);
        if (started != SORREL_OK && started != SORREL_NO_MORE_DATA) return started;
        worker_->Join();
        return FNA_GetState(&progress);
    }
    ResumeInfo Resume() {
        ResumeInfo r{};
        EXPECT_EQ(FNA_GetResume(&r, nullptr, 0), SORREL_OK);
        return r;
    }
    std::filesystem::path dir = sorrel::testing::TempFile("full");
};

// Every record reads as the summary record of the same document reads (number, type, date, sign,
// total, operation, confirmation), and carries the drive's fields besides: the receipt's items.
TEST_F(ArcFull, RecordsAreTheDrivesWholeDocumentsAndReadAsTheirSummaries) {
    ASSERT_EQ(Session(DriveWithItems(), 0, dir / "plain.fnc"), SORREL_NO_MORE_DATA);
    ASSERT_EQ(Session(DriveWithItems(), SORREL_OPTION_FULL_DOCUMENTS, file), SORREL_NO_MORE_DATA);
    EXPECT_EQ(ErrorLog().find("полностью"), std::string::npos) << ErrorLog();
    const ArchiveContents plain = ReadArchive(dir / "plain.fnc"), full = ReadArchive(file);
    ASSERT_TRUE(full.wellFramed);
    EXPECT_EQ(full.zlibCrc, full.storedCrc);
    ASSERT_EQ(full.records.size(), plain.records.size());
    ASSERT_EQ(full.records.size(), 320u);
    for (std::size_t k = 0; k < full.records.size(); ++k) {
        const auto summary = reader::ReadDocumentFacts(WholeRecord(plain.records[k]));
        const auto whole = reader::ReadDocumentFacts(WholeRecord(full.records[k]));
        ASSERT_TRUE(summary && whole) << "document " << k + 1;
        EXPECT_EQ(whole->number, summary->number);
        EXPECT_EQ(whole->type, summary->type);
        EXPECT_EQ(whole->dateTime, summary->dateTime);
        EXPECT_EQ(whole->fiscalSign, summary->fiscalSign) << "document " << k + 1;
        EXPECT_EQ(whole->total, summary->total);
        EXPECT_EQ(whole->operation, summary->operation);
        EXPECT_EQ(whole->confirmed, summary->confirmed);
        // The drive's own fields: the shift of every receipt, which no summary holds.
        if (whole->type == 3) {
            EXPECT_TRUE(whole->shift) << "document " << k + 1;
        }
        EXPECT_EQ(FieldsOf(full.records[k].value, dokar::kTagDriveData).size(), 0u);
        EXPECT_LE(FieldsOf(full.records[k].value, kTagConfirmation).size(), 1u);
    }
    const FileRecord& last = full.records.back();
    ASSERT_EQ(last.tag, 3);
    const auto items = FieldsOf(last.value, kTagItem);
    ASSERT_EQ(items.size(), 3u);
    for (const auto& item : items) EXPECT_EQ(FieldsOf(item, kTagItemName).size(), 1u);
}

// The drive refuses one document's TLV: that document keeps its summary record, the log names
// it, and the download goes on to its end.
TEST_F(ArcFull, DocumentWithoutItsTlvKeepsItsSummary) {
    ASSERT_EQ(Session(DefaultDrive(), 0, dir / "plain.fnc"), SORREL_NO_MORE_DATA);
    fnemu::Scenario refusing = DefaultDrive();
    fnemu::FaultRule rule;
    rule.kind = fnemu::FaultKind::AnswerCode;
    rule.command = kTlvStart;
    rule.code = 0x02;
    rule.skip = 99;  // document 100's
    rule.times = 1;
    refusing.faults.push_back(rule);
    ASSERT_EQ(Session(refusing, SORREL_OPTION_FULL_DOCUMENTS, file), SORREL_NO_MORE_DATA);
    EXPECT_EQ(ErrorLog(),
              "Ошибка. Не удалось прочитать документ полностью, записана его сводка, док.-100\n\r");
    const ArchiveContents plain = ReadArchive(dir / "plain.fnc"), full = ReadArchive(file);
    ASSERT_EQ(full.records.size(), 320u);
    EXPECT_EQ(full.records[99].value, plain.records[99].value);
    EXPECT_NE(full.records[98].value, plain.records[98].value);
    EXPECT_NE(full.records[100].value, plain.records[100].value);
}

// The line goes while a document's TLV is read: the download stops, and run again it ends with
// the file of an uninterrupted whole download.
TEST_F(ArcFull, CutDownloadResumesToTheUninterruptedFile) {
    // The file's name is in its header: the reference has the same name in a folder of its own.
    std::filesystem::create_directory(dir / "reference");
    ASSERT_EQ(Session(DriveWithItems(), SORREL_OPTION_FULL_DOCUMENTS, dir / "reference/drive.fnc"),
              SORREL_NO_MORE_DATA);
    const std::size_t reads = Frames(*drive, kTlvNext).size();
    ASSERT_GT(reads, 320u);
    const std::vector<uchar> reference = sorrel::testing::ReadAll(dir / "reference/drive.fnc");

    const fnemu::Scenario cut =
        scenario_files::LineCut(DriveWithItems(), kTlvNext, std::uint32_t(reads / 2));
    EXPECT_EQ(Session(cut, SORREL_OPTION_FULL_DOCUMENTS, file), SORREL_DRIVE_FATAL);
    const std::uint32_t written = progress;
    ASSERT_TRUE(std::filesystem::exists(CheckpointPath(file)));
    EXPECT_GT(written, 1u);
    EXPECT_LT(written, 320u);

    ASSERT_EQ(Session(DriveWithItems(), SORREL_OPTION_FULL_DOCUMENTS, file), SORREL_NO_MORE_DATA);
    const ResumeInfo r = Resume();
    EXPECT_EQ(r.Outcome, std::uint32_t(SORREL_RESUME_CONTINUED));
    EXPECT_EQ(r.FromDocument, written + 1);
    EXPECT_EQ(Frames(*drive, kTlvStart).size(), 320 - written);
    EXPECT_EQ(sorrel::testing::ReadAll(file), reference);
}

// A download stopped in one variant is put aside, not continued, by the other.
struct Variants {
    const char* name;
    std::uint32_t stopped, now;
};

class ArcFullVariants : public ArcFull, public ::testing::WithParamInterface<Variants> {};

TEST_P(ArcFullVariants, CheckpointOfTheOtherVariantStartsAfresh) {
    const Variants& v = GetParam();
    // Cut where both variants have written some documents: at the ninth memory read.
    const fnemu::Scenario cut = scenario_files::LineCut(DefaultDrive(), 0xA6, 8);
    EXPECT_EQ(Session(cut, v.stopped, file), SORREL_DRIVE_FATAL);
    const std::vector<uchar> stopped = sorrel::testing::ReadAll(PartialPath(file));
    ASSERT_GT(stopped.size(), dokar::ArchiveLayout::kSize);

    ASSERT_EQ(Session(DefaultDrive(), v.now, file), SORREL_NO_MORE_DATA);
    const ResumeInfo r = Resume();
    EXPECT_EQ(r.Outcome, std::uint32_t(SORREL_RESUME_OTHER_REQUEST));
    const std::filesystem::path kept(PartialPath(file).string() + ".1");
    EXPECT_EQ(std::string(r.KeptAs), kept.string());
    EXPECT_EQ(sorrel::testing::ReadAll(kept), stopped);
    ASSERT_EQ(Session(DefaultDrive(), v.now, dir / "reference.fnc"), SORREL_NO_MORE_DATA);
    EXPECT_EQ(ReadArchive(file).records.size(), 320u);
    // Whole from its first document: every record is of the variant asked for now.
    const ArchiveContents now = ReadArchive(file), reference = ReadArchive(dir / "reference.fnc");
    ASSERT_EQ(now.records.size(), reference.records.size());
    for (std::size_t k = 0; k < now.records.size(); ++k)
        EXPECT_EQ(now.records[k].value, reference.records[k].value) << "document " << k + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ArcFullVariants,
    ::testing::Values(Variants{"PlainThenWhole", 0, SORREL_OPTION_FULL_DOCUMENTS},
                      Variants{"WholeThenPlain", SORREL_OPTION_FULL_DOCUMENTS, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The opening of the first of the last shifts, found from the end of the archive.
TEST_F(ArcFull, FirstOfTheLastShiftsIsTheOpeningOfTheFirstOfThem) {
    ASSERT_EQ(Session(DefaultDrive(), 0, dir / "plain.fnc"), SORREL_NO_MORE_DATA);
    const ArchiveContents plain = ReadArchive(dir / "plain.fnc");
    std::optional<ulong32> opening15;
    for (const auto& r : plain.records)
        if (r.tag == 2 && FindField(r.value, 1038) == 15) opening15 = r.docNum;
    ASSERT_TRUE(opening15);

    FNA_Close_Session();
    ASSERT_EQ(Open(), SORREL_OK);
    std::uint32_t first = 0;
    EXPECT_EQ(FNA_FirstOfShifts(2, &first), SORREL_OK);
    EXPECT_EQ(first, *opening15);
    EXPECT_EQ(FNA_FirstOfShifts(16, &first), SORREL_OK);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(FNA_FirstOfShifts(0, &first), SORREL_BAD_ARGUMENTS);
    EXPECT_EQ(FNA_FirstOfShifts(1, nullptr), SORREL_BAD_ARGUMENTS);
    // The session still downloads from there.
    EXPECT_EQ(FNA_FirstOfShifts(2, &first), SORREL_OK);
    EXPECT_EQ(Download(first, info.LastDocNumber - first + 1), SORREL_NO_MORE_DATA);
    EXPECT_EQ(FNA_FirstOfShifts(2, &first), SORREL_SESSION_OPEN);
    FNA_Close_Session();
    EXPECT_EQ(FNA_FirstOfShifts(2, &first), SORREL_NO_SESSION);
}

}  // namespace
