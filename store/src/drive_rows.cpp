#include "drive_rows.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "drive_summary.h"
#include "in_parallel.h"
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

// A drive number's place in the fleet's order (digits only: the bytes' order is every
// collation's). Its first 16 bytes are taken as two big-endian numbers, whose order is the bytes'
// order and which compare without a call; only numbers alike in those bytes are compared whole.
struct FnKey {
    std::uint64_t high = 0, low = 0;
    std::size_t index = 0;  // of the line it orders
};

FnKey KeyOf(std::string_view fn, std::size_t index) {
    const auto bigEndian = [&](std::size_t from) {
        std::uint64_t v = 0;
        for (std::size_t i = from; i < from + 8; ++i)
            v = v << 8 | (i < fn.size() ? uchar(fn[i]) : 0);
        return v;
    };
    return {bigEndian(0), bigEndian(8), index};
}

// `fnOf(index)`: the whole number, for the rare keys alike in their 16 bytes.
void SortKeys(std::vector<FnKey>& keys, const std::function<std::string_view(std::size_t)>& fnOf) {
    std::sort(keys.begin(), keys.end(), [&](const FnKey& a, const FnKey& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        const std::string_view fa = fnOf(a.index), fb = fnOf(b.index);
        return fa != fb ? fa < fb : a.index < b.index;
    });
}

// Rows read from the columns, put in fn order in place: each line moves once, along the cycles
// of the order; no second copy of the fleet.
void SortByFn(std::vector<DriveRow>& rows) {
    std::vector<FnKey> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) keys.push_back(KeyOf(rows[i].fn, i));
    SortKeys(keys, [&](std::size_t i) { return std::string_view(rows[i].fn); });
    std::vector<bool> placed(rows.size());
    for (std::size_t start = 0; start < rows.size(); ++start) {
        if (placed[start] || keys[start].index == start) continue;
        DriveRow held = std::move(rows[start]);
        std::size_t at = start;
        for (std::size_t from = keys[at].index; from != start; from = keys[at].index) {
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
    if (!db.Run("SELECT " + std::string(kDriveColumns) + ", page FROM drives" + std::string(where),
                params, [&](const Row& row) {
                    DriveRow drive;
                    ReadDriveColumns(row, drive);
                    AppendPageLine(pages[row.Int(31)], drive);
                    return true;
                }))
        return false;
    for (const auto& [page, lines] : pages)
        if (!db.Run("INSERT INTO drive_pages(page, lines) VALUES(?1, ?2) "
                    "ON CONFLICT(page) DO UPDATE SET lines = excluded.lines",
                    {page, Blob{DeflatePage(lines)}}))
            return false;
    return true;
}

// The fast way: the pages split, every line unpacks, each drive once on its own page. The rows'
// room is made on a thread of its own while the pages are read and ordered (100,000 rows are
// 60 MB of new memory), the pages are inflated and split on several.
bool ReadPages(Database& db, std::vector<DriveRow>& rows, bool& sound) {
    std::int64_t count = 0;
    if (!db.Run("SELECT count(*) FROM drives", std::span<const Param>(), [&](const Row& row) {
            count = row.Int(0);
            return false;
        }))
        return false;
    const std::size_t drives = std::size_t(std::max<std::int64_t>(count, 0));
    // Nothing else touches `rows` until the thread is joined, before the lines are unpacked.
    std::jthread room([&rows, drives] { rows.resize(drives); });
    std::vector<std::pair<std::int64_t, std::vector<uchar>>> pages;  // an engine's row lives
                                                                     // only while it is read
    if (!db.Run("SELECT page, lines FROM drive_pages", std::span<const Param>(),
                [&](const Row& row) {
                    const auto lines = row.Bytes(1);
                    pages.emplace_back(row.Int(0), std::vector<uchar>(lines.begin(), lines.end()));
                    return true;
                }))
        return false;
    // Each page's lines and their keys; a page that does not split, or holds a drive of another
    // page, spoils the whole.
    struct Split {
        std::vector<uchar> raw;  // the page inflated: what its lines see into
        std::vector<PageLine> lines;
        std::vector<FnKey> keys;
        bool sound = false;
    };
    std::vector<Split> split(pages.size());
    InParallel(pages.size(), 8, 64, [&](std::size_t from, std::size_t to) {
        for (std::size_t p = from; p < to; ++p) {
            Split& s = split[p];
            s.sound = InflatePage(pages[p].second, s.raw) && SplitPage(s.raw, s.lines);
            for (std::size_t i = 0; s.sound && i < s.lines.size(); ++i) {
                const std::string_view fn = LineFn(s.lines[i]);
                s.sound = PageOf(fn) == pages[p].first;
                s.keys.push_back(KeyOf(fn, 0));
            }
        }
    });
    std::vector<PageLine> lines;
    std::vector<FnKey> keys;
    lines.reserve(drives);
    keys.reserve(drives);
    sound = true;
    for (Split& s : split) {
        sound = sound && s.sound;
        for (std::size_t i = 0; sound && i < s.lines.size(); ++i) {
            keys.push_back(s.keys[i]);
            keys.back().index = lines.size();
            lines.push_back(s.lines[i]);
        }
    }
    if (!sound || lines.size() != drives) {
        sound = false;
        return true;
    }
    // In fn order before they are unpacked: each line is unpacked into its place.
    SortKeys(keys, [&](std::size_t i) { return LineFn(lines[i]); });
    std::vector<PageLine> ordered;
    ordered.reserve(lines.size());
    for (const FnKey& key : keys) ordered.push_back(lines[key.index]);
    room.join();
    std::vector<char> bad;
    UnpackLines(ordered, rows, bad);
    sound = std::ranges::find(bad, 1) == bad.end();
    return true;
}

}  // namespace

bool WriteDrivePage(Database& db, std::int64_t id) {
    std::int64_t page = -1;
    if (!db.Run("SELECT page FROM drives WHERE id = ?1", {id}, [&](const Row& row) {
            page = row.Int(0);
            return false;
        }))
        return false;
    if (db.Kind() == Dialect::Postgres &&
        (!db.Run("INSERT INTO drive_pages(page, lines) VALUES(?1, ?2) ON CONFLICT(page) DO NOTHING",
                 {page, Blob{}}) ||
         !db.Run("SELECT page FROM drive_pages WHERE page = ?1 FOR UPDATE", {page})))
        return false;
    const Param params[] = {page};
    return WritePages(db, " WHERE page = ?1", params);
}

bool WriteEveryDrivePage(Database& db) {
    std::vector<std::pair<std::int64_t, std::int64_t>> pages;  // drive id, page
    if (!db.Run("SELECT id, fn FROM drives", std::span<const Param>(), [&](const Row& row) {
            pages.emplace_back(row.Int(0), PageOf(row.Text(1)));
            return true;
        }))
        return false;
    for (const auto& [id, page] : pages)
        if (!db.Run("UPDATE drives SET page = ?1 WHERE id = ?2", {page, id})) return false;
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
