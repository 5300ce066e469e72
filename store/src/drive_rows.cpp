#include "drive_rows.h"

#include <string>
#include <utility>
#include <vector>

#include "drive_summary.h"
#include "sha256.h"

namespace store::detail {

const std::string_view kDriveColumns =
    "fn, reg_number, user_inn, first_seen, last_seen, document_count, first_document, "
    "last_document, report_code, report_written_at, report_test_date, report_bench, "
    "report_verdict, report_reasons, report_user_name, report_valid_to, report_waiting_count, "
    "report_waiting_since, report_ffd_current, report_ffd_drive, report_registrations_left, "
    "report_memory_low, archive_written_at, archive_bench, archive_expected, archive_held, "
    "notifications_written_at, notifications_bench, notifications_expected, notifications_held, "
    "report_sha256";

void ReadDriveColumns(const Row& row, DriveRow& d) {
    const auto number = [&](int column) {
        return row.IsNull(column) ? std::nullopt : std::optional(row.Int(column));
    };
    const auto download = [&](int column) -> std::optional<KeptDownload> {
        if (row.IsNull(column)) return std::nullopt;
        return KeptDownload{{row.Int(column), std::string(row.Text(column + 1))},
                            number(column + 2),
                            number(column + 3)};
    };
    d.fn = row.Text(0);
    d.regNumber = row.Text(1);
    d.userInn = row.Text(2);
    d.firstSeen = row.Int(3);
    d.lastSeen = row.Int(4);
    d.documents = std::size_t(row.Int(5));
    d.firstDocument = number(6);
    d.lastDocument = number(7);
    if (!row.IsNull(8)) {
        d.lastResultCode = std::uint32_t(row.Int(8));
        d.lastTestDate = number(9);
        d.lastFaultDate = number(10);
        d.lastBench = row.Text(11);
        d.lastVerdict = row.Text(12);
        d.lastReasons = row.Text(13);
        d.userName = row.Text(14);
    }
    d.validTo = number(15);
    d.waitingCount = number(16);
    d.waitingSince = number(17);
    d.ffdCurrent = number(18);
    d.ffdDrive = number(19);
    d.registrationsLeft = number(20);
    if (const auto low = number(21)) d.memoryLow = *low != 0;
    d.lastArchive = download(22);
    d.lastNotifications = download(26);
    if (!row.IsNull(30)) d.lastReport = DigestHex(row.Bytes(30));
}

namespace {

bool WriteSummaries(Database& db, std::string_view where, std::span<const Param> params) {
    std::vector<std::pair<std::int64_t, std::vector<uchar>>> packed;
    if (!db.Run("SELECT " + std::string(kDriveColumns) + ", id FROM drives" + std::string(where),
                params, [&](const Row& row) {
                    DriveRow drive;
                    ReadDriveColumns(row, drive);
                    packed.emplace_back(row.Int(31), PackDriveSummary(drive));
                    return true;
                }))
        return false;
    for (const auto& [id, bytes] : packed)
        if (!db.Run("INSERT INTO drive_summaries(drive_id, summary) VALUES(?1, ?2) "
                    "ON CONFLICT(drive_id) DO UPDATE SET summary = excluded.summary",
                    {id, Blob{bytes}}))
            return false;
    return true;
}

}  // namespace

bool WriteDriveSummary(Database& db, std::int64_t id) {
    const Param params[] = {id};
    return WriteSummaries(db, " WHERE id = ?1", params);
}

bool WriteEveryDriveSummary(Database& db) {
    return WriteSummaries(db, "", {});
}

}  // namespace store::detail
