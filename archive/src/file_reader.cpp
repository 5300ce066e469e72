#include "sorrel/file_reader.h"

#include <algorithm>
#include <cerrno>

#include "archive_file.h"
#include "dokar/tlv_format.h"
#include "quillet/files.h"

namespace sorrel::reader {

const char* ReadStatusText(ReadStatus status) {
    switch (status) {
        case ReadStatus::Ok:
            return "файл прочитан";
        case ReadStatus::CannotOpen:
            return "файл не открывается или не читается";
        case ReadStatus::TooShort:
            return "файл короче своего заголовка";
        case ReadStatus::UnknownKind:
            return "это не файл архива и не файл уведомлений";
        case ReadStatus::Truncated:
            return "последняя запись файла обрезана";
    }
    return "неизвестная ошибка";
}

std::string_view ForeignFormat(std::span<const uchar> firstBytes) {
    struct Signature {
        std::string_view magic, name;
    };
    static constexpr Signature kSignatures[] = {
        {"\xEF\xBB\xBF<", "XML-документ"},  // after a UTF-8 byte order mark
        {"<", "XML-документ"},  // a report (*.tst), a form (*.faf); no file name starts so
        {"\x89PNG\r\n\x1A\n", "изображение PNG"},
        {"\xFF\xD8\xFF", "изображение JPEG"},
        {"GIF87a", "изображение GIF"},
        {"GIF89a", "изображение GIF"},
        {"%PDF-", "документ PDF"},
        {"PK\x03\x04", "архив ZIP или документ Office"},
    };
    for (const Signature& s : kSignatures)
        if (firstBytes.size() >= s.magic.size() &&
            std::equal(s.magic.begin(), s.magic.end(), firstBytes.begin(),
                       [](char m, uchar b) { return uchar(m) == b; }))
            return s.name;
    return {};
}

FileReader::~FileReader() {
    if (owned_ && file_ != nullptr) std::fclose(file_);
}

ReadStatus FileReader::Open(const std::filesystem::path& path) {
    std::FILE* file = OpenFile(path, "rb");
    if (file == nullptr) return status_ = ReadStatus::CannotOpen;
    ReadStatus status = Open(file);
    owned_ = true;
    return status;
}

ReadStatus FileReader::Open(std::FILE* stream) {
    if (owned_ && file_ != nullptr) std::fclose(file_);
    file_ = stream;
    owned_ = false;
    read_ = 0;
    index_ = 0;
    crc_ = 0;
    header_ = Header{};
    return status_ = ReadHeader();
}

bool FileReader::ReadExactly(uchar* into, std::size_t size) {
    std::size_t got = size == 0 ? 0 : std::fread(into, 1, size, file_);
    read_ += got;
    crc_ = Crc32(crc_, std::span<const uchar>(into, got));
    return got == size;
}

ReadStatus FileReader::ReadHeader() {
    // The larger header first: the kind shows in its first 66 bytes.
    constexpr std::size_t kLargest = dokar::NotificationLayout::kSize;
    record_.resize(kLargest);
    std::size_t got = std::fread(record_.data(), 1, kLargest, file_);
    if (std::ferror(file_) != 0) return ReadStatus::CannotOpen;
    std::span<const uchar> head(record_.data(), got);
    // The header decides: an archive whose file name begins with '<' is still an archive. A file
    // that another format's signature begins and that decodes as no header of ours is foreign.
    const ReadStatus notOurs =
        ForeignFormat(head).empty() ? ReadStatus::TooShort : ReadStatus::UnknownKind;
    std::optional<FileKind> kind = DetectKind(head);
    if (!kind) return notOurs;
    std::size_t size = HeaderSize(*kind);
    std::optional<sorrel::FileHeader> decoded = DecodeHeader(*kind, head);
    if (!decoded) return notOurs;
    // An archive header is shorter than the bytes read: the rest is its first record.
    if (got > size && std::fseek(file_, long(size), SEEK_SET) != 0) return ReadStatus::CannotOpen;
    std::size_t crcAt = CrcOffset(*kind);
    crc_ = Crc32(0, head.first(crcAt));
    crc_ = Crc32(crc_, head.subspan(crcAt + 4, size - crcAt - 4));
    read_ = size;

    const sorrel::FileHeader& h = *decoded;
    header_.kind = *kind == FileKind::Archive ? Kind::Archive : Kind::Notification;
    header_.fileName = h.fileName;
    header_.appText = h.appText;
    header_.regNumber = h.regNumber;
    header_.fnNumber = h.fnNumber;
    header_.formatVersion = h.formatVersion;
    header_.shifts = h.shifts;
    header_.first = h.first;
    header_.end = h.end;
    header_.count = h.count;
    header_.crc = h.crc;
    // A header whose drive number is not digits (or blank, for a drive that did not report it)
    // is no file of ours. Its texts may hold anything: whoever shows them cleans them.
    for (char c : header_.fnNumber)
        if (c < '0' || c > '9') return ReadStatus::UnknownKind;
    // A report's XML decodes with a blank drive number; an archive named "<копия>" has its drive.
    if (notOurs == ReadStatus::UnknownKind && header_.fnNumber.empty())
        return ReadStatus::UnknownKind;
    return ReadStatus::Ok;
}

bool FileReader::Next(Record& record) {
    if (status_ != ReadStatus::Ok || file_ == nullptr) return false;
    record_.resize(dokar::kTlvHeadSize);
    std::uint64_t offset = read_;
    std::size_t got = std::fread(record_.data(), 1, dokar::kTlvHeadSize, file_);
    if (got == 0) {
        if (std::ferror(file_) != 0) status_ = ReadStatus::CannotOpen;
        return false;
    }
    read_ += got;
    crc_ = Crc32(crc_, std::span<const uchar>(record_.data(), got));
    if (got < dokar::kTlvHeadSize) {
        status_ = ReadStatus::Truncated;
        return false;
    }
    std::size_t length = dokar::LoadLE16(record_.data() + 2);
    record_.resize(dokar::kTlvHeadSize + length);
    if (!ReadExactly(record_.data() + dokar::kTlvHeadSize, length)) {
        status_ = std::ferror(file_) != 0 ? ReadStatus::CannotOpen : ReadStatus::Truncated;
        return false;
    }
    record.offset = offset;
    record.index = index_++;
    record.tag = dokar::LoadLE16(record_.data());
    record.bytes = record_;
    record.value = std::span<const uchar>(record_).subspan(dokar::kTlvHeadSize);
    return true;
}

}  // namespace sorrel::reader
