// Reading a drive's raw archive memory (layout codes 106 and above): the page source, the record
// decoder and the page reader TMyArchive that walks the records page by page.
//
// Memory layout: the document records lie one after another from the start page; an index table
// of 8-byte entries (32-bit byte address, its bitwise complement) gives the address of every
// 512th document. Erased memory reads 0xFF.
//
// Record (little-endian): byte 0 = type (bits 0-5 document type, bit 6 extended variant, bit 7
// long form), then the total length (1 byte short form, 2 bytes long form), then the fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "linkor/TLinkor.h"
#include "linkor/reports.h"

namespace sorrel {

inline constexpr short kEndOfArchive = 776;  // the drive's "no such data", also erased memory

// Reads whole pages of archive memory.
class PageSource {
public:
    virtual ~PageSource() = default;
    // Reads out.size() bytes (a multiple of 256) from 256-byte page `page` on; 0 or the error
    // code of the read.
    virtual short ReadPages(std::uint32_t page, std::span<uchar> out) = 0;
};

// Pages from the drive: 1024-byte reads with command 0xA6, other sizes with 0x63.
class DrivePages final : public PageSource {
public:
    explicit DrivePages(TLinkor& drive) : drive_(drive) {}
    short ReadPages(std::uint32_t page, std::span<uchar> out) override;

private:
    TLinkor& drive_;
};

// One decoded record.
struct RawDocument {
    RepPtr record;                  // null for a record kept in memory without a document form
    uchar docType = 0;              // bits 0-5 of the type byte
    ulong32 docNum = 0;             // the record's document number
    Rep_Confirmation confirmation;  // Present and its fields when the record holds one
};

// Decodes the record at the start of `bytes` into `out` (whose confirmation the caller has
// prepared; a record with a confirmation overwrites its flag, date, sign and operator number).
// `length` := the record's total length. Returns 0, or kEndOfArchive for erased memory, a zero
// length, an unknown type, or a record that runs past `bytes` or is too short for its fields
// (a broken structure: nothing after it can be trusted).
short DecodeRecord(std::span<const uchar> bytes, RawDocument& out, std::size_t& length);

// The page reader: keeps 4096 bytes of archive memory and the offset of the next record.
class TMyArchive {
public:
    static constexpr std::size_t kBufferSize = 4096;
    static constexpr std::size_t kPageSize = 256;
    static constexpr std::uint32_t kDocsPerIndexEntry = 512;
    static constexpr std::uint32_t kIndexEntries = 512;

    // pagesPerRead: 4 (1024-byte reads) or 1 (256-byte reads).
    TMyArchive(PageSource& source, std::uint32_t startPage, std::uint32_t indexPage,
               unsigned pagesPerRead);

    // Decodes the next record. 0; kEndOfArchive at the archive's end or a broken record; or the
    // code of a failed page read (the reader then stays where it was).
    short Next(RawDocument& out);

    // Moves the reader so that the next record is document `first`: finds the nearest index
    // entry at or below it (skipping entries that fail their complement check; with none, from
    // the start page), then decodes and discards records up to document first - 1. Call once, on
    // a fresh reader. 0 or the failure's code.
    short SeekTo(std::uint32_t first);

    std::uint32_t CurrentPage() const { return page_; }

    // Where the reader stands: the page its buffer starts at and the next record's offset in
    // it. A reader moved to a position it was at reads the same records from there on.
    struct Position {
        std::uint32_t page = 0;
        std::uint32_t offset = 0;
    };
    Position Where() const;
    // Moves a fresh reader to `at` (taken by Where() from a reader on the same memory).
    void MoveTo(Position at);

private:
    short Refill();
    // Reads the index entry k: its address, or nothing when the complement does not match.
    short ReadIndexEntry(std::uint32_t k, bool& valid, std::uint32_t& address);

    PageSource& source_;
    std::array<uchar, kBufferSize> buffer_;
    std::uint32_t page_;  // next page to read
    std::size_t offset_ = 0;
    std::size_t unit_;      // bytes per read
    std::size_t dueUnits_;  // reads owed to the tail of the buffer
    std::uint64_t indexAddress_;
    std::optional<RawDocument> pending_;  // decoded by SeekTo, returned by the next Next
};

}  // namespace sorrel
