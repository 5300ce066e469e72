// A drive's line of the fleet packed into one value, kept beside the summary columns of its row
// (drive_summaries) and rewritten from them in every import's transaction: the whole fleet is
// then one value per drive to read, where reading thirty columns of 100,000 rows costs several
// times as much on either engine.
#pragma once
#include <span>
#include <vector>

#include "quillet/types.h"
#include "store/store.h"

namespace store::detail {

std::vector<uchar> PackDriveSummary(const DriveRow& drive);
// False when `bytes` are not a summary this program packed (damaged, or of a later format):
// the caller then reads the drive's columns.
bool UnpackDriveSummary(std::span<const uchar> bytes, DriveRow& drive);

}  // namespace store::detail
