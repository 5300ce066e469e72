#include "notification_file_check.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "quillet/files.h"
#include "archive_file.h"
#include "dokar/tlv_format.h"
#include "quillet/checksum.h"

namespace sorrel {
namespace {

using Outcome = NotificationFileCheck::Outcome;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads exactly `size` bytes; false at the end of the file or on an error.
bool ReadExactly(std::FILE* file, uchar* into, std::size_t size) {
    return std::fread(into, 1, size, file) == size;
}

NotificationFileCheck Failed(Outcome outcome, int error = 0) {
    NotificationFileCheck check;
    check.outcome = outcome;
    check.error = outcome == Outcome::FileError && error == 0 ? EIO : error;
    return check;
}

}  // namespace

NotificationFileCheck CheckNotificationFile(const std::filesystem::path& path,
                                            std::uint32_t expectedRecords, ulong32 expectedCrc) {
    using L = dokar::NotificationLayout;
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(OpenFile(path, "rb"));
    if (!file) return Failed(Outcome::FileError, errno);
    std::vector<uchar> bytes(L::kSize);
    errno = 0;
    if (!ReadExactly(file.get(), bytes.data(), L::kSize)) return Failed(Outcome::FileError, errno);
    if (dokar::LoadLE32(bytes.data() + L::kCrc) != expectedCrc) return Failed(Outcome::FileError);
    ulong32 crc = Crc32(0, std::span(bytes).first(L::kCrc));
    crc = Crc32(crc, std::span(bytes).subspan(L::kCrc + 4));

    NotificationFileCheck check;
    check.checksums.reserve(expectedRecords);
    uchar head[dokar::kTlvHeadSize];
    for (std::uint32_t i = 0; i < expectedRecords; ++i) {
        errno = 0;
        if (!ReadExactly(file.get(), head, sizeof head)) return Failed(Outcome::FileError, errno);
        const ushort length = dokar::LoadLE16(head + 2);
        bytes.resize(length);
        if (!ReadExactly(file.get(), bytes.data(), length))
            return Failed(Outcome::FileError, errno);
        crc = Crc32(crc, head);
        crc = Crc32(crc, bytes);
        if (dokar::LoadLE16(head) != dokar::kTagNotification) return Failed(Outcome::FileError);
        ushort checksum = 0;
        if (!CalcCS16_Cmd23(bytes.data(), length, &checksum)) return Failed(Outcome::BadChecksum);
        check.checksums.push_back(checksum);
    }
    // Nothing may follow the last record, and the bytes read must be the bytes written.
    if (std::fgetc(file.get()) != EOF || std::ferror(file.get()) || crc != expectedCrc)
        return Failed(Outcome::FileError);
    check.outcome = Outcome::Ok;
    return check;
}

}  // namespace sorrel
