// Archive and notification files: the CRC (checked against zlib and the published check value),
// deliberate corruption, header fields, the writer's failure paths.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>

#include "archive_fixture.h"

namespace {

using namespace sorrel;
using namespace sorrel::testing;

// The CRC over the file as a reader would compute it, straight from zlib.
ulong32 ZlibCrcOfFile(const std::vector<uchar>& file, std::size_t crcAt) {
    uLong crc = crc32(0, file.data(), uInt(crcAt));
    return ulong32(crc32(crc, file.data() + crcAt + 4, uInt(file.size() - crcAt - 4)));
}

class ArchiveFileTest : public ::testing::Test {
protected:
    std::filesystem::path path = TempFile("a.fnc");
    void TearDown() override { std::filesystem::remove(path); }
};

TEST(Crc32, PublishedCheckValue) {
    const char* check = "123456789";
    EXPECT_EQ(Crc32(0, std::span(reinterpret_cast<const uchar*>(check), 9)), 0xCBF43926u);
    // Continued over split data it is the same.
    ulong32 part = Crc32(0, std::span(reinterpret_cast<const uchar*>(check), 4));
    EXPECT_EQ(Crc32(part, std::span(reinterpret_cast<const uchar*>(check + 4), 5)), 0xCBF43926u);
}

TEST_F(ArchiveFileTest, HeaderOnlyFileIs358BytesWithItsCrc) {
    EXPECT_EQ(WriteArchive(path, 0), 358u);
    auto file = ReadAll(path);
    ASSERT_EQ(file.size(), 358u);
    EXPECT_EQ(dokar::LoadLE32(&file[354]), ZlibCrcOfFile(file, 354));
    FileCheck check = CheckFile(path, FileKind::Archive);
    EXPECT_TRUE(check.CrcMatches());
    EXPECT_EQ(check.records, 0u);
}

TEST_F(ArchiveFileTest, CrcCoversEveryByteButItsOwnField) {
    WriteArchive(path, 12);
    auto file = ReadAll(path);
    ASSERT_GT(file.size(), 358u);
    EXPECT_EQ(dokar::LoadLE32(&file[354]), ZlibCrcOfFile(file, 354));
    FileCheck check = CheckFile(path, FileKind::Archive);
    ASSERT_TRUE(check.CrcMatches());
    EXPECT_EQ(check.records, 12u);
    EXPECT_FALSE(check.truncated);

    // Any header byte outside the CRC field and any record byte changes the CRC.
    for (std::size_t at : {std::size_t(0), std::size_t(100), std::size_t(345), std::size_t(353),
                           std::size_t(358), file.size() / 2, file.size() - 1}) {
        auto broken = file;
        broken[at] ^= 0x01;
        WriteAll(path, broken);
        FileCheck c = CheckFile(path, FileKind::Archive);
        EXPECT_NE(c.computedCrc, c.header.crc) << "byte " << at;
    }
    // The CRC field's own bytes do not enter it.
    auto broken = file;
    broken[355] ^= 0xFF;
    WriteAll(path, broken);
    EXPECT_EQ(CheckFile(path, FileKind::Archive).computedCrc, check.computedCrc);
}

TEST_F(ArchiveFileTest, HeaderFieldsReadBack) {
    std::string longName(60, 'n');
    ArchiveFileWriter writer(path, FileKind::Archive);
    ASSERT_TRUE(writer.WriteHeader(ArchiveHeader(longName, 77)));
    ASSERT_TRUE(writer.Finish());
    FileCheck check = CheckFile(path, FileKind::Archive);
    ASSERT_TRUE(check.readable);
    EXPECT_EQ(check.header.fileName, std::string(53, 'n'));  // the first 53 characters
    EXPECT_EQ(check.header.appText, "Таврель 0.1");
    EXPECT_EQ(check.header.regNumber, "0000000001012345");
    EXPECT_EQ(check.header.fnNumber, kFn);
    EXPECT_EQ(check.header.formatVersion, 3);
    EXPECT_EQ(check.header.shifts, 4u);
    EXPECT_EQ(check.header.count, 77u);
}

TEST_F(ArchiveFileTest, WriterDestroyedEarlyStillFillsTheCrc) {
    {
        ArchiveFileWriter writer(path, FileKind::Archive);
        writer.WriteHeader(ArchiveHeader("a.fnc", 10));
        writer.Append(Document(1));
    }
    EXPECT_TRUE(CheckFile(path, FileKind::Archive).CrcMatches());
}

TEST_F(ArchiveFileTest, TruncatedLastRecordIsReported) {
    WriteArchive(path, 3);
    auto file = ReadAll(path);
    file.resize(file.size() - 5);
    WriteAll(path, file);
    FileCheck check = CheckFile(path, FileKind::Archive);
    EXPECT_TRUE(check.readable);
    EXPECT_TRUE(check.truncated);
    EXPECT_EQ(check.records, 3u);
}

TEST(ArchiveFileWriter, FailuresAreReportedWithTheSystemError) {
    ArchiveFileWriter missing(TempFile("no-such-folder") / "a.fnc", FileKind::Archive);
    EXPECT_FALSE(missing.Ok());
    EXPECT_EQ(missing.ErrorCode(), ENOENT);
    EXPECT_FALSE(missing.WriteHeader(ArchiveHeader("a", 0)));
    EXPECT_FALSE(missing.Finish());

    std::filesystem::path path = TempFile("a.fnc");
    ArchiveFileWriter writer(path, FileKind::Archive);
    EXPECT_FALSE(writer.Append(Document(1)));  // before the header
    EXPECT_FALSE(writer.Finish());
    std::filesystem::remove(path);

    ArchiveFileWriter wrongSize(path, FileKind::Notification);
    EXPECT_FALSE(wrongSize.WriteHeader(ArchiveHeader("a", 0)));  // 358 bytes, not 375
    wrongSize.Finish();
    std::filesystem::remove(path);
}

TEST(ArchiveFileWriter, FullDiskLeavesNoCrc) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ArchiveFileWriter writer("/dev/full", FileKind::Archive);
    ASSERT_TRUE(writer.Ok());
    writer.WriteHeader(ArchiveHeader("a", 1));
    for (int i = 0; i < 100 && writer.Ok(); ++i) writer.Append(std::vector<uchar>(4096));
    EXPECT_FALSE(writer.Finish());
    EXPECT_EQ(writer.ErrorCode(), ENOSPC);
}

TEST(FileKinds, NotificationAndArchiveHeadersAreTold) {
    auto archive = ArchiveHeader("a.fnc", 1);
    EXPECT_EQ(DetectKind(archive), FileKind::Archive);

    dokar::McHeaderRec rec{};
    dokar::FillHeaderText(rec.FileName, sizeof rec.FileName, 53, "mc.bin");
    dokar::FillHeaderText(rec.AppText, sizeof rec.AppText, 256, "app");
    rec.First = 10;
    rec.End = 12;
    rec.Count = 2;
    std::vector<uchar> header(dokar::NotificationLayout::kSize);
    std::size_t length = 0;
    ASSERT_TRUE(dokar::MakeNotificationHeader(rec, kFn, header, length));
    EXPECT_EQ(DetectKind(header), FileKind::Notification);
    EXPECT_FALSE(DetectKind(std::span(header).first(10)));

    auto decoded = DecodeHeader(FileKind::Notification, header);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->fileName, "mc.bin");
    EXPECT_EQ(decoded->first, 10u);
    EXPECT_EQ(decoded->end, 12u);
    EXPECT_EQ(decoded->count, 2u);
    EXPECT_FALSE(DecodeHeader(FileKind::Notification, std::span(header).first(374)));
}

}  // namespace
