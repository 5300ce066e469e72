/*
 * Writes archive and notification files with a CRC-32 in their header, and reads them back to
 * check it. A writer goes through header, records and Finish() in that order, keeping a running
 * CRC and size, so that a later writer can continue from a record's end. The CRC field stays zero
 * in the file until Finish() fills it in, so both sides leave those four bytes out of the sum.
 * Around the writer, WritingPath() chooses the name to write under and PublishPartial() renames
 * the result, both using the same test for special files.
 */
#include "archive_file.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "quillet/files.h"
#include "dokar/tlv_format.h"
#include "quillet/codepage.h"
#include "sorrel/sorrel.h"

namespace sorrel {

namespace {

using dokar::LoadLE16;
using dokar::LoadLE32;

// The field ends at its first NUL, or at its full width when it has none. Blanks are stripped on
// both sides before the conversion to UTF-8; a field of blanks only gives an empty string.
std::string HeaderText(std::span<const uchar> field) {
    std::string_view raw(reinterpret_cast<const char*>(field.data()), field.size());
    raw = raw.substr(0, raw.find('\0'));
    std::size_t begin = raw.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    raw = raw.substr(begin, raw.find_last_not_of(' ') - begin + 1);
    return Cp866ToUtf8(raw);
}

}  // namespace

std::size_t HeaderSize(FileKind kind) {
    return kind == FileKind::Archive ? dokar::ArchiveLayout::kSize
                                     : dokar::NotificationLayout::kSize;
}

std::size_t CrcOffset(FileKind kind) {
    return kind == FileKind::Archive ? dokar::ArchiveLayout::kCrc : dokar::NotificationLayout::kCrc;
}

// An empty span returns `crc` unchanged without calling zlib, whose crc32() gives the start value
// 0 for a null pointer.
ulong32 Crc32(ulong32 crc, std::span<const uchar> bytes) {
    // zlib takes a 32-bit length: feed large spans in parts.
    while (!bytes.empty()) {
        std::size_t n = std::min<std::size_t>(bytes.size(), 1u << 30);
        crc = ulong32(crc32(crc, bytes.data(), uInt(n)));
        bytes = bytes.subspan(n);
    }
    return crc;
}

std::filesystem::path PartialPath(const std::filesystem::path& path) {
    std::filesystem::path partial = path;
    partial += SORREL_PARTIAL_SUFFIX;
    return partial;
}

namespace {

// A directory counts as special too. A missing path, or one whose status cannot be read, does not,
// so it is written under the partial name.
bool IsSpecial(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

}  // namespace

std::filesystem::path WritingPath(const std::filesystem::path& path) {
    return IsSpecial(path) ? path : PartialPath(path);
}

int PublishPartial(const std::filesystem::path& path) {
    if (IsSpecial(path)) return 0;
    std::error_code ec;
    std::filesystem::rename(PartialPath(path), path, ec);
    // Callers take 0 as success, so an error must not come out as 0.
    return ec ? (ec.value() != 0 ? ec.value() : EIO) : 0;
}

// ---- Writer ----------------------------------------------------------------------------------

ArchiveFileWriter::ArchiveFileWriter(const std::filesystem::path& path, FileKind kind)
    : kind_(kind) {
    file_ = OpenFile(path, "wb");
    if (file_ == nullptr) error_ = errno;
}

ArchiveFileWriter::ArchiveFileWriter(const std::filesystem::path& path, FileKind kind,
                                     Continuation from)
    : kind_(kind), headerWritten_(true), crc_(from.crc), size_(from.size) {
    std::error_code ec;
    // Cut before opening: bytes behind from.size are not in from.crc and would spoil the sum.
    std::filesystem::resize_file(path, from.size, ec);
    if (ec) {
        error_ = ec.value() != 0 ? ec.value() : EIO;
        return;
    }
    // "wb" would empty the file, and in append mode Finish() could not write the CRC into the
    // header, since such writes go to the end.
    file_ = OpenFile(path, "r+b");
    if (file_ == nullptr) {
        error_ = errno;
        return;
    }
    if (std::fseek(file_, 0, SEEK_END) != 0) Fail();
}

// After an explicit Finish() file_ is null, so this second call returns at once.
ArchiveFileWriter::~ArchiveFileWriter() {
    Finish();
}

// Keeps the first error and makes Ok() false for good. It reads errno, so callers clear or set
// errno beforehand; a failure that leaves it 0 is reported as EIO.
bool ArchiveFileWriter::Fail() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    failed_ = true;
    return false;
}

bool ArchiveFileWriter::Write(std::span<const uchar> bytes) {
    if (!Ok()) return false;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return Fail();
    size_ += bytes.size();
    return true;
}

bool ArchiveFileWriter::WriteHeader(std::span<const uchar> header) {
    std::size_t size = HeaderSize(kind_), crcAt = CrcOffset(kind_);
    if (headerWritten_ || header.size() != size) {
        errno = EINVAL;
        return Fail();
    }
    // A copy, because the CRC field is zeroed for the file while the caller's header stays
    // untouched.
    std::vector<uchar> copy(header.begin(), header.end());
    dokar::StoreLE32(copy.data() + crcAt, 0);
    crc_ = Crc32(0, std::span(copy).first(crcAt));
    crc_ = Crc32(crc_, std::span(copy).subspan(crcAt + 4));
    headerWritten_ = true;
    return Write(copy);
}

// The CRC moves on only after the write succeeded, so Crc() and Size() describe the same bytes, as
// a Continuation requires.
bool ArchiveFileWriter::Append(std::span<const uchar> record) {
    if (!headerWritten_) {
        errno = EINVAL;
        return Fail();
    }
    if (!Write(record)) return false;
    crc_ = Crc32(crc_, record);
    return true;
}

// Size() counts bytes that may still be in the stdio buffer; only after a successful flush has the
// system received them all.
bool ArchiveFileWriter::Flush() {
    if (!Ok()) return false;
    errno = 0;
    return std::fflush(file_) == 0 || Fail();
}

bool ArchiveFileWriter::Finish() {
    if (file_ == nullptr) return false;
    bool ok = Ok() && headerWritten_;
    if (ok) {
        uchar crc[4];
        dokar::StoreLE32(crc, crc_);
        errno = 0;
        ok = std::fseek(file_, long(CrcOffset(kind_)), SEEK_SET) == 0 &&
             std::fwrite(crc, 1, sizeof crc, file_) == sizeof crc;
        if (!ok) Fail();
    }
    errno = 0;
    // fclose() writes out what is still buffered, so a full disk may show up only here.
    if (std::fclose(file_) != 0 && ok) ok = Fail();
    file_ = nullptr;
    return ok;
}

// ---- Reader ----------------------------------------------------------------------------------

std::optional<FileHeader> DecodeHeader(FileKind kind, std::span<const uchar> bytes) {
    if (bytes.size() < HeaderSize(kind)) return std::nullopt;
    FileHeader h;
    h.kind = kind;
    const uchar* p = bytes.data();
    auto text = [&](std::size_t at, std::size_t size) {
        return HeaderText(bytes.subspan(at, size));
    };
    if (kind == FileKind::Archive) {
        using L = dokar::ArchiveLayout;
        h.fileName = text(L::kFileName, L::kFileNameSize);
        h.appText = text(L::kAppText, L::kAppTextSize);
        h.regNumber = text(L::kRegNumber, L::kRegNumberSize);
        h.fnNumber = text(L::kFnNumber, L::kFnNumberSize);
        h.formatVersion = p[L::kFormatVersion];
        h.shifts = LoadLE32(p + L::kShifts);
        h.count = LoadLE32(p + L::kCount);
        h.crc = LoadLE32(p + L::kCrc);
    } else {
        using L = dokar::NotificationLayout;
        h.fileName = text(L::kFileName, L::kFileNameSize);
        h.appText = text(L::kAppText, L::kAppTextSize);
        h.regNumber = text(L::kRegNumber, L::kRegNumberSize);
        h.fnNumber = text(L::kFnNumber, L::kFnNumberSize);
        h.formatVersion = p[L::kFormatVersion];
        h.first = LoadLE32(p + L::kFirst);
        h.end = LoadLE32(p + L::kEnd);
        h.count = LoadLE32(p + L::kCount);
        h.crc = LoadLE32(p + L::kCrc);
    }
    return h;
}

// Needs the whole notification name field. One byte other than NUL in its tail is enough to make
// the file an archive.
std::optional<FileKind> DetectKind(std::span<const uchar> firstBytes) {
    constexpr std::size_t kNameEnd = dokar::kPaddedNameSize;
    constexpr std::size_t kFieldEnd = dokar::NotificationLayout::kFileNameSize;
    if (firstBytes.size() < kFieldEnd) return std::nullopt;
    for (std::size_t i = kNameEnd; i < kFieldEnd; ++i)
        if (firstBytes[i] != 0) return FileKind::Archive;
    return FileKind::Notification;
}

// Sums the bytes in the same order as the writer. A file shorter than its header comes back with
// `readable` false and `error` 0; a cut last record still counts in `records` and sets
// `truncated`.
FileCheck CheckFile(const std::filesystem::path& path, FileKind kind) {
    FileCheck check;
    std::FILE* file = OpenFile(path, "rb");
    if (file == nullptr) {
        check.error = errno;
        return check;
    }
    std::vector<uchar> buffer(HeaderSize(kind));
    std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
    check.size = got;
    if (got == buffer.size()) {
        // The buffer has exactly the header's size here, so DecodeHeader returns a value.
        check.header = *DecodeHeader(kind, buffer);
        std::size_t crcAt = CrcOffset(kind);
        ulong32 crc = Crc32(0, std::span(buffer).first(crcAt));
        crc = Crc32(crc, std::span(buffer).subspan(crcAt + 4));
        uchar head[dokar::kTlvHeadSize];
        for (;;) {
            std::size_t n = std::fread(head, 1, sizeof head, file);
            check.size += n;
            crc = Crc32(crc, std::span(head, n));
            // Nothing left where a record would start is the regular end of the file.
            if (n == 0) break;
            ++check.records;
            if (n < sizeof head) {
                check.truncated = true;
                break;
            }
            // Bytes 2 and 3 of the head give the length of the value. A length of 0 reads nothing
            // and the loop goes on with the next head.
            buffer.resize(LoadLE16(head + 2));
            n = std::fread(buffer.data(), 1, buffer.size(), file);
            check.size += n;
            crc = Crc32(crc, std::span(buffer).first(n));
            if (n < buffer.size()) {
                check.truncated = true;
                break;
            }
        }
        check.computedCrc = crc;
        // A read error also gives a short count, so ferror() is what tells it from the end of the
        // file.
        check.readable = std::ferror(file) == 0;
        if (!check.readable) check.error = EIO;
    }
    std::fclose(file);
    return check;
}

}  // namespace sorrel
