// Archive (*.fnc) and notification files: writing them with their CRC, and reading their
// headers and records back. Layouts: dokar/tlv_format.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "quillet/types.h"

namespace sorrel {

enum class FileKind { Archive, Notification };

std::size_t HeaderSize(FileKind kind);  // 358 or 375
std::size_t CrcOffset(FileKind kind);   // 354 or 371

// CRC-32 of zlib (reflected 0xEDB88320, check value of "123456789" 0xCBF43926), continued from
// `crc` (start with 0).
ulong32 Crc32(ulong32 crc, std::span<const uchar> bytes);

// The name a download writes under until it has succeeded, and the name that a download which
// failed or was aborted leaves its file under: the file name followed by ".partial".
std::filesystem::path PartialPath(const std::filesystem::path& path);
// Where a download writes the file it is to name `path`: the partial file, or `path` itself when
// that is a device or another special file, which a file cannot be renamed onto.
std::filesystem::path WritingPath(const std::filesystem::path& path);
// Gives the file written at WritingPath(path) the name `path`, replacing a regular file of that
// name (the caller asked before naming it); nothing to do when it was written in place. 0, or
// the system error.
int PublishPartial(const std::filesystem::path& path);

// Writes one file: header first (its CRC field written as zero), then records, then the CRC into
// the header. The CRC covers every byte except the CRC field. A writer that is destroyed without
// Finish() finishes the file; after a failed write no CRC is written (the file is left without a
// valid one, and Finish() reports the failure).
class ArchiveFileWriter {
public:
    // Creates or truncates `path`. Ok() tells whether that worked; ErrorCode() the system error.
    ArchiveFileWriter(const std::filesystem::path& path, FileKind kind);
    // Where an earlier writer of the same file stood: its size (at a record's end) and its CRC.
    struct Continuation {
        std::uint64_t size = 0;
        ulong32 crc = 0;
    };
    // Continues the file at `path` (header written) from `from`: anything after from.size is cut
    // off, and the CRC goes on from from.crc.
    ArchiveFileWriter(const std::filesystem::path& path, FileKind kind, Continuation from);
    ~ArchiveFileWriter();
    ArchiveFileWriter(const ArchiveFileWriter&) = delete;
    ArchiveFileWriter& operator=(const ArchiveFileWriter&) = delete;

    bool Ok() const { return file_ != nullptr && !failed_; }
    int ErrorCode() const { return error_; }

    // The header, exactly HeaderSize(kind) bytes; written once, before any record.
    bool WriteHeader(std::span<const uchar> header);
    // One record (or several) as formed; bytes are written as they are.
    bool Append(std::span<const uchar> record);
    // Writes the CRC into the header and closes the file. False when a write failed before or now.
    bool Finish();

    // Hands what was written so far to the system (not yet to the disk). False on failure.
    bool Flush();

    ulong32 Crc() const { return crc_; }
    std::uint64_t Size() const { return size_; }

private:
    bool Write(std::span<const uchar> bytes);
    bool Fail();

    std::FILE* file_ = nullptr;
    FileKind kind_;
    bool headerWritten_ = false;
    bool failed_ = false;
    int error_ = 0;
    ulong32 crc_ = 0;
    std::uint64_t size_ = 0;
};

// The header fields as text (UTF-8, blanks stripped) and numbers.
struct FileHeader {
    FileKind kind = FileKind::Archive;
    std::string fileName, appText, regNumber, fnNumber;
    std::uint8_t formatVersion = 0;
    ulong32 shifts = 0;  // archive: number of shifts
    ulong32 first = 0;   // notification: number of the first notification
    ulong32 end = 0;     // notification: first + count
    ulong32 count = 0;   // documents requested / notifications
    ulong32 crc = 0;     // as stored
};

// Decodes a header of HeaderSize(kind) bytes; nothing when `bytes` is shorter.
std::optional<FileHeader> DecodeHeader(FileKind kind, std::span<const uchar> bytes);

// Tells the kind of a file from its first bytes: a notification header has NULs after its
// 53-character name, where an archive header has the application text.
std::optional<FileKind> DetectKind(std::span<const uchar> firstBytes);

// The outcome of reading a whole file.
struct FileCheck {
    bool readable = false;  // opened and read to the end, header complete
    int error = 0;          // system error when not readable
    FileHeader header;
    ulong32 computedCrc = 0;
    std::size_t records = 0;
    std::uint64_t size = 0;
    bool truncated = false;  // the last record runs past the end of the file
    bool CrcMatches() const { return readable && computedCrc == header.crc; }
};

// Reads a file of the given kind: header, records, CRC.
FileCheck CheckFile(const std::filesystem::path& path, FileKind kind);

}  // namespace sorrel
