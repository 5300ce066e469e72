#include "drive_rows.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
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

// The order of drive numbers `fns` (digits only: the bytes' order is every collation's): indexes
// into `fns`. A number's first 16 bytes are taken as two big-endian numbers, whose order is the
// bytes' order and which compare without a call; only numbers alike in those bytes are compared
// whole.
std::vector<std::size_t> OrderByFn(std::span<const std::string_view> fns) {
    struct Key {
        std::uint64_t high, low;
        std::size_t index;
    };
    const auto bigEndian = [](std::string_view fn, std::size_t from) {
        std::uint64_t v = 0;
        for (std::size_t i = from; i < from + 8; ++i)
            v = v << 8 | (i < fn.size() ? uchar(fn[i]) : 0);
        return v;
    };
    std::vector<Key> keys;
    keys.reserve(fns.size());
    for (std::size_t i = 0; i < fns.size(); ++i)
        keys.push_back({bigEndian(fns[i], 0), bigEndian(fns[i], 8), i});
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        return std::tie(fns[a.index], a.index) < std::tie(fns[b.index], b.index);
    });
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
    return order;
}

// Rows read from the columns, put in fn order in place: each line moves once, along the cycles
// of the order; no second copy of the fleet.
void SortByFn(std::vector<DriveRow>& rows) {
    std::vector<std::string_view> fns;
    fns.reserve(rows.size());
    for (const DriveRow& row : rows) fns.push_back(row.fn);
    const std::vector<std::size_t> order = OrderByFn(fns);
    fns.clear();  // they see into rows that move now
    std::vector<bool> placed(rows.size());
    for (std::size_t start = 0; start < rows.size(); ++start) {
        if (placed[start] || order[start] == start) continue;
        DriveRow held = std::move(rows[start]);
        std::size_t at = start;
        for (std::size_t from = order[at]; from != start; from = order[at]) {
            rows[at] = std::move(rows[from]);
            placed[at] = true;
            at = from;
        }
        rows[at] = std::move(held);
        placed[at] = true;
    }
}

// The pages of the drives that `where` selects, made anew from their columns.
bool WritePages(Database& db, std::string_view where, std::span<const Param> params) {
    std::map<std::int64_t, std::vector<uchar>> pages;
    if (!db.Run("SELECT " + std::string(kDriveColumns) + ", id FROM drives" + std::string(where),
                params, [&](const Row& row) {
                    DriveRow drive;
                    ReadDriveColumns(row, drive);
                    const std::int64_t id = row.Int(31);
                    AppendPageEntry(pages[id / kDrivesPerPage], id, drive);
                    return true;
                }))
        return false;
    for (const auto& [page, lines] : pages)
        if (!db.Run("INSERT INTO drive_pages(page, lines) VALUES(?1, ?2) "
                    "ON CONFLICT(page) DO UPDATE SET lines = excluded.lines",
                    {page, Blob{lines}}))
            return false;
    return true;
}

// The fast way: the pages split, every line unpacks, each drive once on its own page.
bool ReadPages(Database& db, std::vector<DriveRow>& rows, bool& sound) {
    std::int64_t count = 0;
    std::vector<std::pair<std::int64_t, std::vector<uchar>>> pages;  // an engine's row lives
                                                                     // only while it is read
    if (!db.Run("SELECT count(*) FROM drives", std::span<const Param>(),
                [&](const Row& row) {
                    count = row.Int(0);
                    return false;
                }) ||
        !db.Run("SELECT page, lines FROM drive_pages", std::span<const Param>(),
                [&](const Row& row) {
                    const auto lines = row.Bytes(1);
                    pages.emplace_back(row.Int(0), std::vector<uchar>(lines.begin(), lines.end()));
                    return true;
                }))
        return false;
    std::vector<PageEntry> entries;
    entries.reserve(std::size_t(std::max<std::int64_t>(count, 0)));
    sound = true;
    for (const auto& [page, lines] : pages) {
        const std::size_t first = entries.size();
        sound = sound && SplitPage(lines, entries);
        for (std::size_t i = first; sound && i < entries.size(); ++i)
            sound = entries[i].id / kDrivesPerPage == page;
    }
    if (!sound || std::int64_t(entries.size()) != count) {
        sound = false;
        return true;
    }
    // Put in fn order before they are unpacked: the lines are unpacked into their places.
    std::vector<std::string_view> fns;
    fns.reserve(entries.size());
    for (const PageEntry& entry : entries) fns.push_back(LineFn(entry.line));
    std::vector<PageEntry> ordered;
    ordered.reserve(entries.size());
    for (std::size_t i : OrderByFn(fns)) ordered.push_back(entries[i]);
    rows.resize(ordered.size());
    std::vector<char> bad;
    UnpackEntries(ordered, rows, bad);
    sound = std::ranges::find(bad, 1) == bad.end();
    return true;
}

}  // namespace

bool WriteDrivePage(Database& db, std::int64_t id) {
    const std::int64_t page = id / kDrivesPerPage;
    if (db.Kind() == Dialect::Postgres &&
        (!db.Run("INSERT INTO drive_pages(page, lines) VALUES(?1, ?2) ON CONFLICT(page) DO NOTHING",
                 {page, Blob{}}) ||
         !db.Run("SELECT page FROM drive_pages WHERE page = ?1 FOR UPDATE", {page})))
        return false;
    const Param range[] = {page * kDrivesPerPage, (page + 1) * kDrivesPerPage};
    return WritePages(db, " WHERE id >= ?1 AND id < ?2", range);
}

bool WriteEveryDrivePage(Database& db) {
    return WritePages(db, "", {});
}

bool ReadDriveLines(Database& db, std::vector<DriveRow>& rows) {
    bool sound = false;
    if (!ReadPages(db, rows, sound)) {
        rows.clear();
        return false;
    }
    if (sound) return true;
    rows.clear();
    if (!db.Run("SELECT " + std::string(kDriveColumns) + " FROM drives", std::span<const Param>(),
                [&](const Row& row) {
                    ReadDriveColumns(row, rows.emplace_back());
                    return true;
                })) {
        rows.clear();
        return false;
    }
    SortByFn(rows);
    return true;
}

}  // namespace store::detail
