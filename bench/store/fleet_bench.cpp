// The fleet of a large centre: every drive's line (Store::Drives, what `store fleet` reads) over
// 100,000 drives and 5,000,000 documents, on SQLite and on PostgreSQL.
//
// The store is filled straight with SQL (one transaction of prepared inserts on SQLite, COPY on
// PostgreSQL), as the imports would have left it, summaries on the drives included: importing
// 100,000 files would take far longer than what is measured. It is filled as a store of the
// version before the drives' packed lines (kBeforePacked) and then opened, so that the program's
// own upgrade packs each drive's line. Each drive has 50 documents, an
// archive download, a test report and, one in three, a notification download. The SQLite store
// is built once into the cache folder; PostgreSQL gets a fresh database each run.
// The sizes are the benchmark's two arguments (drives, documents): run a smaller fleet with
// --benchmark_filter and a registration of your own if 5,000,000 documents take too long to build.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench_folders.h"
#include "store/store.h"

namespace {

using namespace store_bench;

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kToday = 1797379200;  // 16.12.2026, the store's local reckoning
constexpr const char* kVerdicts[] = {"ok", "ok", "ok", "remarks", "fault", "no-link"};
constexpr const char* kUser = "ООО Ромашка";
constexpr const char* kBeforePacked =
    "DROP TABLE drive_pages; DROP INDEX drives_page; ALTER TABLE drives DROP COLUMN page; "
    "UPDATE store_meta SET value = 6 WHERE name = 'schema'";

std::string Fn(std::int64_t drive) {
    const std::string digits = std::to_string(drive);
    return "99990789" + std::string(8 - digits.size(), '0') + digits;
}

// One row of each table, as text fields in column order (NULL as nullopt).
using Field = std::optional<std::string>;
struct Rows {
    // Called with the table, its column list and each row's fields.
    std::function<bool(const char* table, const char* columns, const std::vector<Field>& fields)> put;
};

std::string N(std::int64_t v) {
    return std::to_string(v);
}

// Each drive's rows (ids: drive d; its archive file d, report file drives + d, notification file
// 2 * drives + d; report d), or only its documents.
bool Fill(std::int64_t drives, std::int64_t perDrive, bool documents, const Rows& rows) {
    for (std::int64_t d = 1; d <= drives; ++d) {
        const bool marks = d % 3 == 0;
        const std::int64_t firstAt = kToday - 400 * kDay + d, lastAt = firstAt + perDrive * 3600;
        const std::int64_t tested = kToday - (d % 90) * kDay;
        const std::int64_t notified = d % 11;
        const Field bench = "bench-" + N(d % 7), held = N(d % 10 == 0 ? perDrive - 5 : perDrive);
        const Field verdict = kVerdicts[d % 6], reasons = d % 6 == 3 ? "Срок действия ФН истекает" : "";
        const Field validTo = N(kToday + (d % 500 - 50) * kDay), waiting = N(d % 4),
                    waitingSince = N(tested - (d % 40) * kDay), left = N(d % 12), low = N(d % 2);
        const auto digest = [](std::int64_t id) {
            std::string hex(64, '0');
            const std::string n = N(id);
            hex.replace(64 - n.size(), n.size(), n);
            return "\\x" + hex;
        };
        const auto file = [&](std::int64_t id, const char* kind, std::int64_t written,
                              const Field& expected, const Field& holds) {
            return rows.put("files",
                            "id, sha256, kind, name, size, drive_id, imported_at, written_at, bench, "
                            "expected, held",
                            {N(id), digest(id), kind, std::string(kind) + ".bin", "1000", N(d),
                             N(written), N(written), bench, expected, holds});
        };
        if (documents) {
            for (std::int64_t n = 1; n <= perDrive; ++n)
                if (!rows.put("documents",
                              "drive_id, number, type, at, shift, fiscal_sign, total, operation, "
                              "confirmed, tlv, file_id",
                              {N(d), N(n), "3", N(firstAt + n * 3600), N(1 + n / 10),
                               N(1000000 + n), N(10000 + n), "1", "1", "\\x00", N(d)}))
                    return false;
            continue;
        }
        const auto marked = [&](const Field& value) { return marks ? value : std::nullopt; };
        if (!rows.put("drives",
                      "id, fn, reg_number, user_inn, first_seen, last_seen, document_count, "
                      "first_document, last_document, last_report, last_archive, last_notifications, "
                      "report_code, report_written_at, report_test_date, report_bench, "
                      "report_verdict, report_reasons, report_user_name, report_valid_to, "
                      "report_waiting_count, report_waiting_since, report_ffd_current, "
                      "report_ffd_drive, report_registrations_left, report_memory_low, "
                      "report_sha256, archive_written_at, archive_bench, archive_expected, "
                      "archive_held, notifications_written_at, notifications_bench, "
                      "notifications_expected, notifications_held",
                      {N(d), Fn(d), "0000000001012345", "1234567894", N(firstAt), N(lastAt),
                       N(perDrive), N(firstAt), N(lastAt), N(d), N(d), marked(N(2 * drives + d)),
                       "0", N(tested), N(tested), bench, verdict, reasons, kUser, validTo, waiting,
                       waitingSince, "2", "4", left, low, digest(drives + d), N(lastAt), bench,
                       N(perDrive), held, marked(N(tested)), marked(bench), marked(N(notified)),
                       marked(N(notified))}) ||
            !file(d, "archive", lastAt, N(perDrive), held) ||
            !file(drives + d, "report", tested, std::nullopt, std::nullopt) ||
            (marks && !file(2 * drives + d, "notifications", tested, N(notified), N(notified))) ||
            !rows.put("reports",
                      "id, file_id, drive_id, test_date, result_code, result_names, organisation, "
                      "technician, verdict, reasons, valid_to, waiting_count, waiting_since, "
                      "reg_number, user_name, ffd_current, ffd_drive, registrations_left, memory_low",
                      {N(d), N(drives + d), N(d), N(tested), "0", "", "ЦТО Касса-Сервис",
                       "Иванов И.И.", verdict, reasons, validTo, waiting, waitingSince,
                       "0000000001012345", kUser, "2", "4", left, low}))
            return false;
    }
    return true;
}

// SQLite: each table's insert prepared once, every row in one transaction.
bool FillSqlite(const fs::path& file, std::int64_t drives, std::int64_t perDrive) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
    std::map<std::string, sqlite3_stmt*> inserts;
    bool ok = sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, kBeforePacked, nullptr, nullptr, nullptr) == SQLITE_OK;
    const Rows rows{[&](const char* table, const char* columns, const std::vector<Field>& fields) {
        sqlite3_stmt*& insert = inserts[table];
        if (insert == nullptr) {
            std::string sql = std::string("INSERT INTO ") + table + "(" + columns + ") VALUES(";
            for (std::size_t i = 0; i < fields.size(); ++i) sql += i == 0 ? "?" : ", ?";
            if (sqlite3_prepare_v2(db, (sql + ")").c_str(), -1, &insert, nullptr) != SQLITE_OK)
                return false;
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const int at = int(i) + 1;
            if (!fields[i]) {
                sqlite3_bind_null(insert, at);
            } else if (fields[i]->starts_with("\\x")) {
                // Hex digits of a blob.
                std::vector<unsigned char> bytes;
                for (std::size_t k = 2; k + 1 < fields[i]->size(); k += 2)
                    bytes.push_back(std::uint8_t(std::stoi(fields[i]->substr(k, 2), nullptr, 16)));
                sqlite3_bind_blob(insert, at, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_text(insert, at, fields[i]->c_str(), -1, SQLITE_TRANSIENT);
            }
        }
        const bool done = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        return done;
    }};
    ok = ok && Fill(drives, perDrive, false, rows) && Fill(drives, perDrive, true, rows) &&
         sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) std::fprintf(stderr, "bench_store: %s\n", sqlite3_errmsg(db));
    for (auto& [table, insert] : inserts) sqlite3_finalize(insert);
    sqlite3_close(db);
    return ok;
}

// Statements without rows on the PostgreSQL database `target`.
bool PostgresSql(const std::string& target, const char* sql) {
    PGconn* conn = PQconnectdb(target.c_str());
    PGresult* r = PQexec(conn, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) std::fprintf(stderr, "bench_store: %s", PQerrorMessage(conn));
    PQclear(r);
    PQfinish(conn);
    return ok;
}

// PostgreSQL: the drives, files and reports buffered, each table through one COPY; then the
// documents streamed through one more.
bool FillPostgres(const std::string& target, std::int64_t drives, std::int64_t perDrive) {
    if (!PostgresSql(target, kBeforePacked)) return false;
    PGconn* conn = PQconnectdb(target.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    const auto copy = [&](const std::string& table, const std::string& columns,
                          const std::function<bool(std::string&, const std::function<bool()>&)>& rows) {
        PGresult* r = PQexec(conn, ("COPY " + table + "(" + columns + ") FROM STDIN").c_str());
        bool copied = PQresultStatus(r) == PGRES_COPY_IN;
        PQclear(r);
        std::string text;
        const auto flush = [&] {
            const bool sent = PQputCopyData(conn, text.data(), int(text.size())) == 1;
            text.clear();
            return sent;
        };
        copied = copied && rows(text, flush) && flush();
        PQputCopyEnd(conn, copied ? nullptr : "abandoned");
        while ((r = PQgetResult(conn)) != nullptr) {
            copied = copied && PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
        }
        if (!copied) std::fprintf(stderr, "bench_store: %s: %s\n", table.c_str(), PQerrorMessage(conn));
        return copied;
    };
    const auto line = [](std::string& text, const std::vector<Field>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i != 0) text += '\t';
            text += fields[i] ? (fields[i]->starts_with("\\x") ? "\\" + *fields[i] : *fields[i]) : "\\N";
        }
        text += '\n';
    };
    std::map<std::string, std::pair<std::string, std::string>> tables;  // columns, rows
    std::vector<std::string> order;
    ok = ok && Fill(drives, perDrive, false,
                    {[&](const char* table, const char* columns, const std::vector<Field>& fields) {
                        auto [at, fresh] = tables.try_emplace(table, columns, std::string());
                        if (fresh) order.push_back(table);
                        line(at->second.second, fields);
                        return true;
                    }});
    for (const std::string& table : order)
        ok = ok && copy(table, tables[table].first, [&](std::string& text, const auto&) {
                 text.swap(tables[table].second);
                 return true;
             });
    ok = ok && copy("documents",
                    "drive_id, number, type, at, shift, fiscal_sign, total, operation, confirmed, "
                    "tlv, file_id",
                    [&](std::string& text, const std::function<bool()>& flush) {
                        return Fill(drives, perDrive, true,
                                    {[&](const char*, const char*, const std::vector<Field>& fields) {
                                        line(text, fields);
                                        return text.size() < (1 << 20) || flush();
                                    }});
                    });
    PQfinish(conn);
    return ok;
}

// The store opened by the program: made with its schema, or upgraded to it.
bool Made(const store::Location& location) {
    std::string error;
    if (!store::Store::Open(location, error)) {
        std::fprintf(stderr, "bench_store: %s\n", error.c_str());
        return false;
    }
    return true;
}

void Measure(benchmark::State& state, const store::Location& location, std::int64_t drives) {
    std::string error;
    auto db = store::Store::Open(location, error, store::Store::Access::Read);
    if (!db) {
        state.SkipWithError(error.c_str());
        return;
    }
    // A list of its own each time, as a `store fleet` reads it: the time until the fleet is in
    // hand. Freeing it comes after the fleet is shown, outside the time.
    for (auto _ : state) {
        std::vector<store::DriveRow> rows;
        if (!db->Drives(rows) || std::int64_t(rows.size()) != drives) {
            state.SkipWithError("the fleet could not be read");
            return;
        }
        benchmark::DoNotOptimize(rows.data());
        state.PauseTiming();
        rows = {};
        state.ResumeTiming();
    }
    state.counters["drives"] = double(drives);
}

void FleetSqlite(benchmark::State& state) {
    const std::int64_t drives = state.range(0), documents = state.range(1);
    fs::path path = Cache() / ("fleet-" + std::to_string(drives) + "-" + std::to_string(documents) +
                               "-schema7.sqlite");
    {
        CacheLock lock;
        if (!fs::exists(path)) {
            std::fprintf(stderr, "bench_store: building %s\n", path.filename().c_str());
            const fs::path partial = Private() / path.filename();
            if (!Made({store::Location::Engine::Sqlite, partial.string(), {}}) ||
                !FillSqlite(partial, drives, documents / drives) ||
                !Made({store::Location::Engine::Sqlite, partial.string(), {}})) {
                state.SkipWithError("the fleet could not be built");
                return;
            }
            fs::copy_file(partial, path.string() + ".partial", fs::copy_options::overwrite_existing);
            fs::rename(path.string() + ".partial", path);
            fs::remove(partial);
        }
    }
    Measure(state, {store::Location::Engine::Sqlite, path.string(), {}}, drives);
}

void FleetPostgres(benchmark::State& state) {
    const std::int64_t drives = state.range(0), documents = state.range(1);
    std::string why;
    if (Postgres().Info(why).empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    // Built once per run: the benchmark's function is called more than once.
    static std::map<std::pair<std::int64_t, std::int64_t>, std::string> built;
    std::string& target = built[{drives, documents}];
    if (target.empty()) {
        std::fprintf(stderr, "bench_store: building the fleet on PostgreSQL\n");
        const std::string fresh = Postgres().FreshDatabase();
        if (fresh.empty() || !Made({store::Location::Engine::Postgres, fresh, {}}) ||
            !FillPostgres(fresh, drives, documents / drives) ||
            !Made({store::Location::Engine::Postgres, fresh, {}}) ||
            !PostgresSql(fresh, "VACUUM ANALYZE")) {
            state.SkipWithError("the fleet could not be built");
            return;
        }
        target = fresh;
    }
    Measure(state, {store::Location::Engine::Postgres, target, {}}, drives);
}

BENCHMARK(FleetSqlite)->Args({100000, 5000000})->Unit(benchmark::kMillisecond);
BENCHMARK(FleetPostgres)->Args({100000, 5000000})->Unit(benchmark::kMillisecond);

}  // namespace
