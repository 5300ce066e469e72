// The structured reader of archive (*.fnc) and notification files: the header's fields, then the
// records one at a time, each record's TLV tree with tags, names, kinds and decoded values, and
// the main facts of a fiscal document record. For programs written in C++ (the archive store,
// the JSON export); the C interface (sorrel.h) stays the way to render files as text.
//
// Memory stays flat however large the file: the reader holds one record at a time.
// Not thread-safe with itself; separate readers may be used from separate threads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dokar/tlv_dictionary.h"
#include "quillet/types.h"
#include "sorrel/sorrel.h"

namespace sorrel::reader {

enum class Kind { Archive, Notification };

// Header fields as text (UTF-8, blanks stripped) and numbers.
struct Header {
    Kind kind = Kind::Archive;
    std::string fileName, appText, regNumber, fnNumber;
    std::uint8_t formatVersion = 0;
    std::uint32_t shifts = 0;  // archive: number of shifts
    std::uint32_t first = 0;   // notification: number of the first notification
    std::uint32_t end = 0;     // notification: first + count
    std::uint32_t count = 0;   // documents requested / notifications
    std::uint32_t crc = 0;     // as stored
};

// One record as it stands in the file. The spans stay valid until the next call of Next().
struct Record {
    std::uint64_t offset = 0;  // of the tag in the file
    std::size_t index = 0;     // 0 for the first record
    ushort tag = 0;
    std::span<const uchar> bytes;  // tag, length and value
    std::span<const uchar> value;
};

enum class ReadStatus {
    Ok,
    CannotOpen,   // the file cannot be opened or read
    TooShort,     // shorter than its header
    UnknownKind,  // neither an archive nor a notification file (another format, a header whose
                  // texts hold control characters or whose drive number is not digits)
    Truncated,    // the last record runs past the end of the file
};

// A Russian sentence for the status, for messages to the user.
SORREL_API const char* ReadStatusText(ReadStatus status);

// The common format a file is in when its first bytes say so ("XML-документ", "изображение
// PNG", …), empty for any other. The reader refuses such a file as UnknownKind unless it decodes
// as a header of ours with a drive number (an archive's file name may begin with '<').
SORREL_API std::string_view ForeignFormat(std::span<const uchar> firstBytes);

class SORREL_API FileReader {
public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Opens a file and reads its header; the kind is told by content, not by name.
    ReadStatus Open(const std::filesystem::path& path);
    // Reads from an open stream (the caller keeps it open and closes it afterwards).
    ReadStatus Open(std::FILE* stream);

    const Header& FileHeader() const { return header_; }

    // The next record; false at the end of the file or when a record is cut short (Status()
    // then says Truncated) or reading fails (CannotOpen).
    bool Next(Record& record);

    ReadStatus Status() const { return status_; }
    // Once Next() has returned false with status Ok or Truncated (every byte of the file read):
    // the CRC of the file's bytes, and whether the stored CRC matches it.
    std::uint32_t ComputedCrc() const { return crc_; }
    bool CrcMatches() const { return crc_ == header_.crc; }
    std::uint64_t BytesRead() const { return read_; }

private:
    ReadStatus ReadHeader();
    bool ReadExactly(uchar* into, std::size_t size);

    std::FILE* file_ = nullptr;
    bool owned_ = false;
    Header header_;
    ReadStatus status_ = ReadStatus::CannotOpen;
    std::vector<uchar> record_;
    std::uint64_t read_ = 0;
    std::size_t index_ = 0;
    std::uint32_t crc_ = 0;
};

// ---- TLV trees -------------------------------------------------------------------------------

enum class NodeKind { Integer, Text, Amount, DateTime, Bytes, Nested, Broken, Decimal };

// One field of a TLV tree. The value as its kind decodes it: `number` for integers, amounts (in
// kopecks) and date-times (seconds since 1970 in the register's local time), `text` for texts
// (UTF-8), the digits of a decimal (an FVLN quantity, "0.238") and the hex of bytes and of fields
// whose value does not fit their kind.
struct TlvNode {
    ushort tag = 0;
    std::string name;  // empty for a tag the dictionary does not know
    NodeKind kind = NodeKind::Bytes;
    std::uint64_t number = 0;
    std::string text;
    std::vector<TlvNode> children;  // Nested
    // An integer of an enumeration or a bitmask: the dictionary's names of its value or of its
    // set bits, in the order of the bits (a value or bit without a name has none).
    bool listed = false;
    std::vector<std::string> words;
};

// The TLV records of `data` as a tree. A record cut short becomes a Broken node holding the hex
// of what is there, and ends its level.
SORREL_API std::vector<TlvNode> DecodeTlv(std::span<const uchar> data,
                                          const dokar::TagDictionary& dictionary);

// The name of a node kind in machine-readable output: integer, text, amount, datetime, bytes,
// nested, broken, decimal.
SORREL_API const char* NodeKindName(NodeKind kind);

// ---- Fiscal documents ------------------------------------------------------------------------

// The main facts of a fiscal document record (outer tag = document type). A document without a
// fiscal sign (the operator's acknowledgement) has no fiscalSign.
struct DocumentFacts {
    ushort type = 0;
    std::uint32_t number = 0;
    std::optional<std::uint32_t> dateTime;  // seconds since 1970, register's local time
    std::optional<std::uint32_t> shift;
    std::optional<std::uint64_t> fiscalSign;
    std::optional<std::uint64_t> total;  // kopecks
    std::optional<std::uint32_t> operation;
    std::string fnNumber;  // tag 1041, when the record carries it
    std::string userInn;   // tag 1018 (registration, closure)
    std::string regNumber; // tag 1037
    bool confirmed = false;  // the operator's confirmation (structure 7) is present
};

// The facts of one record. Every document is one, whatever its type (the operator's
// acknowledgement, type 7, and types newer than this program included) and whether or not it
// has a fiscal sign. Nothing for a record that cannot be read as a document: an error record of
// the download, a notification, a record without a document number, a broken record.
SORREL_API std::optional<DocumentFacts> ReadDocumentFacts(std::span<const uchar> record);

}  // namespace sorrel::reader
