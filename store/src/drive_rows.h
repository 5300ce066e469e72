// A drive's row of the store: its summary columns (what the imports keep of its latest report and
// downloads) read into a DriveRow, and its packed summary (drive_summary.h) rewritten from them.
#pragma once
#include <cstdint>
#include <string_view>

#include "database.h"
#include "store/store.h"

namespace store::detail {

// The summary columns in the order ReadDriveColumns takes them, from column 0.
extern const std::string_view kDriveColumns;
void ReadDriveColumns(const Row& row, DriveRow& drive);

// Packs drive `id`'s columns into its summary: the last statement of every transaction that
// changes them.
bool WriteDriveSummary(Database& db, std::int64_t id);
// The same for every drive (the upgrade that brings the packed summary).
bool WriteEveryDriveSummary(Database& db);

}  // namespace store::detail
