// A drive's line of the fleet packed into one value, and the lines of 256 drives kept together in
// one page of drive_pages, rewritten from the drives' columns in every import's transaction:
// the whole fleet of 100,000 drives is then some four hundred values to read, where reading thirty
// columns of 100,000 rows costs many times as much on either engine.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "quillet/types.h"
#include "store/store.h"

namespace store::detail {

// The drives of page p are those with ids from p * kDrivesPerPage up to the next page's first.
inline constexpr std::int64_t kDrivesPerPage = 256;

std::vector<uchar> PackDriveSummary(const DriveRow& drive);
// False when `bytes` are not a summary this program packed (damaged, or of a later format):
// the caller then reads the drive's columns.
bool UnpackDriveSummary(std::span<const uchar> bytes, DriveRow& drive);

// The drive number a packed line begins with, read without unpacking the line (empty when the
// line is not one: its unpacking fails then).
std::string_view LineFn(std::span<const uchar> line);

// A page: each drive's id and its packed line, one after the other.
struct PageEntry {
    std::int64_t id = 0;
    std::span<const uchar> line;
};
void AppendPageEntry(std::vector<uchar>& page, std::int64_t id, const DriveRow& drive);
// Appends the page's entries; false (and nothing appended) when the page does not split.
bool SplitPage(std::span<const uchar> page, std::vector<PageEntry>& entries);

// Each entry's line into the row of the same index, on several threads for a large fleet;
// `bad[i]` is set for an entry whose line does not unpack. Rows kept from an earlier list are
// written over field by field, their strings' room reused.
void UnpackEntries(std::span<const PageEntry> entries, std::span<DriveRow> rows,
                   std::vector<char>& bad);

}  // namespace store::detail
