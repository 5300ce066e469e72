// A drive's row of the store: its summary columns (what the imports keep of its latest report and
// downloads) read into a DriveRow, and the pages of packed lines (drive_summary.h) made from them.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "database.h"
#include "store/store.h"

namespace store::detail {

// The summary columns in the order ReadDriveColumns takes them, from column 0.
extern const std::string_view kDriveColumns;
void ReadDriveColumns(const Row& row, DriveRow& drive);

// Rewrites the page of drive `id` (drive_summary.h) from its drives' columns: the last statement
// of every transaction that changes them. On PostgreSQL the page's row is locked before the
// drives are read: writers of two drives of one page take turns, the second seeing the first's.
bool WriteDrivePage(Database& db, std::int64_t id);
// Every page anew (the upgrade that brings them).
bool WriteEveryDrivePage(Database& db);

// Every drive's line, by drive number, from the pages; when they do not check out (a page or a
// line damaged, a drive missing) every line is read from the drives' columns instead. Rows
// `rows` holds from an earlier list are reused.
bool ReadDriveLines(Database& db, std::vector<DriveRow>& rows);

}  // namespace store::detail
