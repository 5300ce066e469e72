// A drive's line of the fleet packed into one value, and the lines of the drives of one page kept
// together in a row of drive_pages, rewritten from the drives' columns in every import's
// transaction: the whole fleet of 100,000 drives is then 4,096 values of some 5 KB to read, where
// reading thirty columns of 100,000 rows costs many times as much on either engine.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "quillet/types.h"
#include "store/store.h"

namespace store::detail {

// A drive's page, by its number: kept in drives.page when the drive is first kept (a new way of
// reckoning needs an upgrade of every store). Not by the drive's id: PostgreSQL spends an id on
// every import of a drive already kept, and pages by id would thin out to a drive or two.
inline constexpr std::uint32_t kPages = 4096;
std::int64_t PageOf(std::string_view fn);

std::vector<uchar> PackDriveSummary(const DriveRow& drive);
// False when `bytes` are not a summary this program packed (damaged, or of a later format):
// the caller then reads the drive's columns.
bool UnpackDriveSummary(std::span<const uchar> bytes, DriveRow& drive);

// The drive number a packed line begins with, read without unpacking the line (empty when the
// line is not one: its unpacking fails then).
std::string_view LineFn(std::span<const uchar> line);

// A page: its drives' packed lines one after the other, each behind its length.
using PageLine = std::span<const uchar>;
void AppendPageLine(std::vector<uchar>& page, const DriveRow& drive);
// A page as kept (deflated), and back: false when `kept` is not a page this program made.
std::vector<uchar> DeflatePage(std::span<const uchar> page);
bool InflatePage(std::span<const uchar> kept, std::vector<uchar>& page);
// Appends the page's lines; false (and nothing appended) when the page does not split.
bool SplitPage(std::span<const uchar> page, std::vector<PageLine>& lines);

// Each line into the row of the same index, on several threads for a large fleet; `bad[i]` is
// set for a line that does not unpack. Rows kept from an earlier list are written over field by
// field, their strings' room reused.
void UnpackLines(std::span<const PageLine> lines, std::span<DriveRow> rows, std::vector<char>& bad);

}  // namespace store::detail
