// Reading a notification file back before confirming: a file that is not exactly what was
// written, or a notification whose own checksum does not fit, is never passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "archive_fixture.h"
#include "notification_file_check.h"
#include "quillet/checksum.h"

namespace {

using namespace sorrel;
using namespace sorrel::testing;
using Outcome = NotificationFileCheck::Outcome;

// Writes a small notification file with the library's writer, damages its bytes on disk and asks
// CheckNotificationFile for a verdict. The check is given two facts the download knows, the record
// count and the CRC of what was written, and returns an outcome, an error number and the
// notifications' own checksums. Each table case changes one thing: a notification that no longer
// fits its checksum gives BadChecksum, while other damage or a wrong count gives FileError.
constexpr std::size_t kHeader = dokar::NotificationLayout::kSize;

// A notification of `size` bytes that carries its checksum in bytes 2-3.
std::vector<uchar> Notification(std::uint8_t seed, std::size_t size) {
    std::vector<uchar> n(size);
    for (std::size_t i = 0; i < size; ++i) n[i] = uchar(seed * 31 + i * 7);
    ushort crc = 0;
    // Computed while bytes 2-3 still hold the pattern, then stored over them, so the function's
    // result must not depend on those two bytes.
    CalcCS16_Cmd23(n.data(), ushort(size), &crc);
    dokar::StoreLE16(n.data() + 2, crc);
    return n;
}

std::vector<uchar> Record(const std::vector<uchar>& value) {
    // A record is the tag and the value's length, both little-endian words, then the value: 300
    // bytes become 304.
    std::vector<uchar> r(4 + value.size());
    dokar::StoreLE16(r.data(), dokar::kTagNotification);
    dokar::StoreLE16(r.data() + 2, ushort(value.size()));
    std::copy(value.begin(), value.end(), r.begin() + 4);
    return r;
}

struct Written {
    ulong32 crc;
    std::vector<ushort> checksums;
};

// A file of the header and two notifications (300 and 40 bytes), written by the library's writer.
Written WriteTwo(const std::filesystem::path& path) {
    ArchiveFileWriter writer(path, FileKind::Notification);
    writer.WriteHeader(std::vector<uchar>(kHeader, ' '));
    Written w{};
    // The first value must stay 300 bytes long, since ChangeValueKeepChecksum recomputes its
    // checksum over exactly that length.
    for (const auto& n : {Notification(1, 300), Notification(2, 40)}) {
        writer.Append(Record(n));
        w.checksums.push_back(dokar::LoadLE16(n.data() + 2));
    }
    writer.Finish();
    // Taken from the writer and not from the file, so the check compares the disk with what was
    // meant to be there.
    w.crc = writer.Crc();
    return w;
}

struct Case {
    const char* name;
    std::function<void(std::vector<uchar>&)> damage;
    std::uint32_t records;  // as the download counted them
    Outcome outcome;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class NotificationFileCheckTest : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override { std::filesystem::remove(path); }
    std::filesystem::path path = TempFile("check.bin");
};

TEST_P(NotificationFileCheckTest, PassesOnlyTheFileAsWritten) {
    const Case& c = GetParam();
    const Written w = WriteTwo(path);
    auto bytes = ReadAll(path);
    c.damage(bytes);
    WriteAll(path, bytes);
    const NotificationFileCheck check = CheckNotificationFile(path, c.records, w.crc);
    EXPECT_EQ(check.outcome, c.outcome);
    if (c.outcome == Outcome::Ok) {
        EXPECT_EQ(check.checksums, w.checksums);
    }
    if (c.outcome == Outcome::FileError) {
        // An error number is required even where no system call failed, as with a wrong tag.
        EXPECT_NE(check.error, 0);
    }
}

// A notification's checksum fixed up after its bytes changed: the file's CRC still tells.
void ChangeValueKeepChecksum(std::vector<uchar>& f) {
    uchar* value = f.data() + kHeader + 4;
    // Byte 10 lies past the checksum in bytes 2-3, so the change is in data the checksum covers.
    value[10] ^= 1;
    ushort crc = 0;
    CalcCS16_Cmd23(value, 300, &crc);
    dokar::StoreLE16(value + 2, crc);
}

// ValueByteFlipped breaks both the notification's checksum and the file's CRC, and BadChecksum has
// to win. The two count cases leave the file alone and pass 3 or 1 for its two records.
INSTANTIATE_TEST_SUITE_P(
    Damage, NotificationFileCheckTest,
    ::testing::Values(
        Case{"Untouched", [](auto&) {}, 2, Outcome::Ok},
        Case{"ValueByteFlipped", [](auto& f) { f[kHeader + 4 + 100] ^= 0x10; }, 2,
             Outcome::BadChecksum},
        Case{"ValueChangedChecksumFixed", ChangeValueKeepChecksum, 2, Outcome::FileError},
        Case{"HeaderByteChanged", [](auto& f) { f[70] ^= 1; }, 2, Outcome::FileError},
        Case{"StoredCrcChanged", [](auto& f) { f[dokar::NotificationLayout::kCrc] ^= 1; }, 2,
             Outcome::FileError},
        Case{"WrongTag", [](auto& f) { f[kHeader] ^= 1; }, 2, Outcome::FileError},
        Case{"LastRecordCut", [](auto& f) { f.pop_back(); }, 2, Outcome::FileError},
        Case{"ByteAfterTheLastRecord", [](auto& f) { f.push_back(0); }, 2, Outcome::FileError},
        Case{"FewerRecordsThanCounted", [](auto&) {}, 3, Outcome::FileError},
        Case{"MoreRecordsThanCounted", [](auto&) {}, 1, Outcome::FileError},
        Case{"HeaderCut", [](auto& f) { f.resize(kHeader - 1); }, 0, Outcome::FileError}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NotificationFileCheck, MissingFileIsAFileError) {
    const auto check = CheckNotificationFile(TempFile("absent.bin"), 0, 0);
    EXPECT_EQ(check.outcome, Outcome::FileError);
    EXPECT_EQ(check.error, ENOENT);
}

}  // namespace
