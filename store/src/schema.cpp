#include "schema.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "drive_rows.h"
#include "sorrel/file_reader.h"

namespace store::detail {

namespace {

// Version 1. Date-times are seconds since 1970 in the register's local time (as the documents
// carry them); totals are kopecks; files are kept whole in chunks of at most 1 MiB so that no
// import or export needs a whole file in memory.
constexpr std::string_view kSqliteV1 = R"(
CREATE TABLE drives(
  id INTEGER PRIMARY KEY, fn TEXT NOT NULL UNIQUE, reg_number TEXT NOT NULL DEFAULT '',
  user_inn TEXT NOT NULL DEFAULT '', first_seen INTEGER NOT NULL, last_seen INTEGER NOT NULL);
CREATE TABLE files(
  id INTEGER PRIMARY KEY, sha256 BLOB NOT NULL UNIQUE, kind TEXT NOT NULL, name TEXT NOT NULL,
  size INTEGER NOT NULL, drive_id INTEGER REFERENCES drives(id), imported_at INTEGER NOT NULL);
CREATE TABLE file_chunks(
  file_id INTEGER NOT NULL REFERENCES files(id), seq INTEGER NOT NULL, bytes BLOB NOT NULL,
  PRIMARY KEY(file_id, seq));
CREATE TABLE documents(
  id INTEGER PRIMARY KEY, drive_id INTEGER NOT NULL REFERENCES drives(id),
  number INTEGER NOT NULL, type INTEGER NOT NULL, at INTEGER, shift INTEGER,
  fiscal_sign INTEGER, total INTEGER, operation INTEGER, confirmed INTEGER NOT NULL,
  tlv BLOB NOT NULL, file_id INTEGER NOT NULL REFERENCES files(id), UNIQUE(drive_id, number));
CREATE INDEX documents_fiscal_sign ON documents(fiscal_sign);
CREATE INDEX documents_at ON documents(at);
CREATE VIRTUAL TABLE document_text USING fts5(
  body, content='', tokenize='unicode61', detail=none, columnsize=0);
CREATE TABLE conflicts(
  id INTEGER PRIMARY KEY, drive_id INTEGER NOT NULL REFERENCES drives(id),
  number INTEGER NOT NULL, notification INTEGER NOT NULL, bytes BLOB NOT NULL,
  file_id INTEGER NOT NULL REFERENCES files(id));
CREATE INDEX conflicts_document ON conflicts(drive_id, number);
CREATE TABLE notifications(
  id INTEGER PRIMARY KEY, drive_id INTEGER NOT NULL REFERENCES drives(id),
  number INTEGER NOT NULL, bytes BLOB NOT NULL, file_id INTEGER NOT NULL REFERENCES files(id),
  UNIQUE(drive_id, number));
CREATE TABLE reports(
  id INTEGER PRIMARY KEY, file_id INTEGER NOT NULL UNIQUE REFERENCES files(id),
  drive_id INTEGER NOT NULL REFERENCES drives(id), test_date INTEGER NOT NULL,
  result_code INTEGER NOT NULL, result_names TEXT NOT NULL, organisation TEXT NOT NULL,
  technician TEXT NOT NULL);
CREATE INDEX reports_drive ON reports(drive_id, test_date);
)";

// The same for PostgreSQL; the rendered text is searched with the Russian configuration.
constexpr std::string_view kPostgresV1 = R"(
CREATE TABLE drives(
  id BIGSERIAL PRIMARY KEY, fn TEXT NOT NULL UNIQUE, reg_number TEXT NOT NULL DEFAULT '',
  user_inn TEXT NOT NULL DEFAULT '', first_seen BIGINT NOT NULL, last_seen BIGINT NOT NULL);
CREATE TABLE files(
  id BIGSERIAL PRIMARY KEY, sha256 BYTEA NOT NULL UNIQUE, kind TEXT NOT NULL, name TEXT NOT NULL,
  size BIGINT NOT NULL, drive_id BIGINT REFERENCES drives(id), imported_at BIGINT NOT NULL);
CREATE TABLE file_chunks(
  file_id BIGINT NOT NULL REFERENCES files(id), seq INTEGER NOT NULL, bytes BYTEA NOT NULL,
  PRIMARY KEY(file_id, seq));
CREATE TABLE documents(
  id BIGSERIAL PRIMARY KEY, drive_id BIGINT NOT NULL REFERENCES drives(id),
  number BIGINT NOT NULL, type INTEGER NOT NULL, at BIGINT, shift BIGINT,
  fiscal_sign BIGINT, total BIGINT, operation INTEGER, confirmed INTEGER NOT NULL,
  tlv BYTEA NOT NULL, file_id BIGINT NOT NULL REFERENCES files(id), UNIQUE(drive_id, number));
CREATE INDEX documents_fiscal_sign ON documents(fiscal_sign);
CREATE INDEX documents_at ON documents(at);
CREATE TABLE document_text(
  document_id BIGINT PRIMARY KEY REFERENCES documents(id),
  words TSVECTOR NOT NULL);
CREATE INDEX document_text_words ON document_text USING GIN(words);
CREATE TABLE conflicts(
  id BIGSERIAL PRIMARY KEY, drive_id BIGINT NOT NULL REFERENCES drives(id),
  number BIGINT NOT NULL, notification INTEGER NOT NULL, bytes BYTEA NOT NULL,
  file_id BIGINT NOT NULL REFERENCES files(id));
CREATE INDEX conflicts_document ON conflicts(drive_id, number);
CREATE TABLE notifications(
  id BIGSERIAL PRIMARY KEY, drive_id BIGINT NOT NULL REFERENCES drives(id),
  number BIGINT NOT NULL, bytes BYTEA NOT NULL, file_id BIGINT NOT NULL REFERENCES files(id),
  UNIQUE(drive_id, number));
CREATE TABLE reports(
  id BIGSERIAL PRIMARY KEY, file_id BIGINT NOT NULL UNIQUE REFERENCES files(id),
  drive_id BIGINT NOT NULL REFERENCES drives(id), test_date BIGINT NOT NULL,
  result_code BIGINT NOT NULL, result_names TEXT NOT NULL, organisation TEXT NOT NULL,
  technician TEXT NOT NULL);
CREATE INDEX reports_drive ON reports(drive_id, test_date);
)";

// Version 2. SQLite: the words of the tags' numbers and names, the same for every document with
// the same tags, are indexed once per such shape (document_shapes, shape_text); a document's
// entry in document_text holds the words of its values and the word of its shape (see
// search_words.h). Entries made before hold the whole text and are found as before.
// PostgreSQL: the words of the rendered text are made by the program (lower case, no stemming,
// as SQLite's index has them) and kept in their own table; document_text keeps the stemmed words
// of the documents imported before, still searched. No foreign key: its check per row would cost
// a tenth of an import, and the row is written with its document in one statement.
constexpr std::string_view kSqliteV2 = R"(
CREATE TABLE document_shapes(id INTEGER PRIMARY KEY, words TEXT NOT NULL UNIQUE);
CREATE VIRTUAL TABLE shape_text USING fts5(
  body, content='', tokenize='unicode61', detail=none, columnsize=0);
)";
constexpr std::string_view kPostgresV2 = R"(
CREATE TABLE document_words(
  document_id BIGINT PRIMARY KEY,
  words TSVECTOR NOT NULL);
CREATE INDEX document_words_words ON document_words USING GIN(words);
)";

// Version 3. A document's own words (its values' and its shape's) are kept unindexed in its row;
// the words of each block of documents imported together, each word once, are indexed with the
// block (see block_words.h): a search finds the blocks, then checks their documents. Documents
// kept before keep their entries (SQLite: in document_text; PostgreSQL: their words become
// blocks of their own).
// PostgreSQL too indexes the words of the tags' numbers and names once per shape
// (document_shapes: the names' SHA-256, as they may be longer than an index entry can be, and
// their words). Its document rows name their drive and file without a foreign key: checking them
// took a fifth of an import, one query per row, and the import writes both rows in the same
// transaction (the store deletes nothing).
constexpr std::string_view kSqliteV3 = R"(
ALTER TABLE documents ADD COLUMN words TEXT;
CREATE TABLE document_blocks(
  id INTEGER PRIMARY KEY, first_id INTEGER NOT NULL, last_id INTEGER NOT NULL);
CREATE VIRTUAL TABLE block_text USING fts5(
  body, content='', tokenize='unicode61', detail=none, columnsize=0);
)";
constexpr std::string_view kPostgresV3 = R"(
CREATE TABLE document_shapes(
  id BIGSERIAL PRIMARY KEY, digest BYTEA NOT NULL UNIQUE, words TSVECTOR NOT NULL);
CREATE TABLE document_blocks(
  id BIGSERIAL PRIMARY KEY, first_id BIGINT NOT NULL, last_id BIGINT NOT NULL,
  words TSVECTOR NOT NULL);
INSERT INTO document_blocks(first_id, last_id, words)
  SELECT document_id, document_id, words FROM document_words;
CREATE INDEX document_blocks_words ON document_blocks USING GIN(words);
DROP TABLE document_words;
ALTER TABLE documents ADD COLUMN words TSVECTOR,
  DROP CONSTRAINT IF EXISTS documents_drive_id_fkey,
  DROP CONSTRAINT IF EXISTS documents_file_id_fkey;
)";

// Version 4. A report keeps its verdict, read from the result code and the drive's figures
// together, and the figures a fleet is watched by; reports kept before have an empty verdict.
constexpr std::string_view kSqliteV4 = R"(
ALTER TABLE reports ADD COLUMN verdict TEXT NOT NULL DEFAULT '';
ALTER TABLE reports ADD COLUMN reasons TEXT NOT NULL DEFAULT '';
ALTER TABLE reports ADD COLUMN valid_to INTEGER;
ALTER TABLE reports ADD COLUMN waiting_count INTEGER;
ALTER TABLE reports ADD COLUMN waiting_since INTEGER;
)";
constexpr std::string_view kPostgresV4 = R"(
ALTER TABLE reports ADD COLUMN verdict TEXT NOT NULL DEFAULT '',
  ADD COLUMN reasons TEXT NOT NULL DEFAULT '', ADD COLUMN valid_to BIGINT,
  ADD COLUMN waiting_count BIGINT, ADD COLUMN waiting_since BIGINT;
)";

// Version 5. Each file keeps when it was written (its modification time when kept, local time as
// the documents keep theirs; files kept before: the moment they were kept) and the bench that
// kept it; a download keeps what it was asked for and what it holds, so that its completeness
// is known (files kept before: unknown). A report keeps the rest of the drive's facts. Each
// drive carries its summary, kept up to date by every import in the file's transaction (the
// drive's row is locked by then): its document count and dates, and its latest report, archive
// and notification file with what the fleet shows of each, so that the fleet is one scan of the
// drives: no document counted, no other table read.
constexpr std::string_view kSqliteV5 = R"(
ALTER TABLE files ADD COLUMN written_at INTEGER;
ALTER TABLE files ADD COLUMN bench TEXT NOT NULL DEFAULT '';
ALTER TABLE files ADD COLUMN expected INTEGER;
ALTER TABLE files ADD COLUMN held INTEGER;
UPDATE files SET written_at = CAST(strftime('%s', imported_at, 'unixepoch', 'localtime') AS INTEGER);
ALTER TABLE reports ADD COLUMN reg_number TEXT NOT NULL DEFAULT '';
ALTER TABLE reports ADD COLUMN user_name TEXT NOT NULL DEFAULT '';
ALTER TABLE reports ADD COLUMN ffd_current INTEGER;
ALTER TABLE reports ADD COLUMN ffd_drive INTEGER;
ALTER TABLE reports ADD COLUMN registrations_left INTEGER;
ALTER TABLE reports ADD COLUMN memory_low INTEGER;
ALTER TABLE drives ADD COLUMN document_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE drives ADD COLUMN first_document INTEGER;
ALTER TABLE drives ADD COLUMN last_document INTEGER;
ALTER TABLE drives ADD COLUMN last_report INTEGER;
ALTER TABLE drives ADD COLUMN last_archive INTEGER;
ALTER TABLE drives ADD COLUMN last_notifications INTEGER;
ALTER TABLE drives ADD COLUMN report_code INTEGER;
ALTER TABLE drives ADD COLUMN report_written_at INTEGER;
ALTER TABLE drives ADD COLUMN report_test_date INTEGER;
ALTER TABLE drives ADD COLUMN report_bench TEXT;
ALTER TABLE drives ADD COLUMN report_verdict TEXT;
ALTER TABLE drives ADD COLUMN report_reasons TEXT;
ALTER TABLE drives ADD COLUMN report_user_name TEXT;
ALTER TABLE drives ADD COLUMN report_valid_to INTEGER;
ALTER TABLE drives ADD COLUMN report_waiting_count INTEGER;
ALTER TABLE drives ADD COLUMN report_waiting_since INTEGER;
ALTER TABLE drives ADD COLUMN report_ffd_current INTEGER;
ALTER TABLE drives ADD COLUMN report_ffd_drive INTEGER;
ALTER TABLE drives ADD COLUMN report_registrations_left INTEGER;
ALTER TABLE drives ADD COLUMN report_memory_low INTEGER;
ALTER TABLE drives ADD COLUMN report_sha256 BLOB;
ALTER TABLE drives ADD COLUMN archive_written_at INTEGER;
ALTER TABLE drives ADD COLUMN archive_bench TEXT;
ALTER TABLE drives ADD COLUMN archive_expected INTEGER;
ALTER TABLE drives ADD COLUMN archive_held INTEGER;
ALTER TABLE drives ADD COLUMN notifications_written_at INTEGER;
ALTER TABLE drives ADD COLUMN notifications_bench TEXT;
ALTER TABLE drives ADD COLUMN notifications_expected INTEGER;
ALTER TABLE drives ADD COLUMN notifications_held INTEGER;
UPDATE drives SET
  document_count = (SELECT count(*) FROM documents d WHERE d.drive_id = drives.id),
  first_document = (SELECT min(d.at) FROM documents d WHERE d.drive_id = drives.id),
  last_document = (SELECT max(d.at) FROM documents d WHERE d.drive_id = drives.id);
)";
// PostgreSQL's local time of the moment kept is the server's time zone (the session's).
constexpr std::string_view kPostgresV5 = R"(
ALTER TABLE files ADD COLUMN written_at BIGINT, ADD COLUMN bench TEXT NOT NULL DEFAULT '',
  ADD COLUMN expected BIGINT, ADD COLUMN held BIGINT;
UPDATE files SET written_at =
  extract(epoch FROM to_timestamp(imported_at) AT TIME ZONE current_setting('TimeZone'))::BIGINT;
ALTER TABLE reports ADD COLUMN reg_number TEXT NOT NULL DEFAULT '',
  ADD COLUMN user_name TEXT NOT NULL DEFAULT '', ADD COLUMN ffd_current BIGINT,
  ADD COLUMN ffd_drive BIGINT, ADD COLUMN registrations_left BIGINT, ADD COLUMN memory_low INTEGER;
ALTER TABLE drives ADD COLUMN document_count BIGINT NOT NULL DEFAULT 0,
  ADD COLUMN first_document BIGINT, ADD COLUMN last_document BIGINT, ADD COLUMN last_report BIGINT,
  ADD COLUMN last_archive BIGINT, ADD COLUMN last_notifications BIGINT,
  ADD COLUMN report_code BIGINT, ADD COLUMN report_written_at BIGINT,
  ADD COLUMN report_test_date BIGINT, ADD COLUMN report_bench TEXT, ADD COLUMN report_verdict TEXT,
  ADD COLUMN report_reasons TEXT, ADD COLUMN report_user_name TEXT,
  ADD COLUMN report_valid_to BIGINT, ADD COLUMN report_waiting_count BIGINT,
  ADD COLUMN report_waiting_since BIGINT, ADD COLUMN report_ffd_current BIGINT,
  ADD COLUMN report_ffd_drive BIGINT, ADD COLUMN report_registrations_left BIGINT,
  ADD COLUMN report_memory_low INTEGER, ADD COLUMN report_sha256 BYTEA,
  ADD COLUMN archive_written_at BIGINT, ADD COLUMN archive_bench TEXT,
  ADD COLUMN archive_expected BIGINT, ADD COLUMN archive_held BIGINT,
  ADD COLUMN notifications_written_at BIGINT, ADD COLUMN notifications_bench TEXT,
  ADD COLUMN notifications_expected BIGINT, ADD COLUMN notifications_held BIGINT;
UPDATE drives SET (document_count, first_document, last_document) =
  (SELECT count(*), min(d.at), max(d.at) FROM documents d WHERE d.drive_id = drives.id);
)";
// Then on either engine: each drive's latest report and downloads, and what the fleet shows of
// them.
constexpr std::string_view kV5Latest = R"(
UPDATE drives SET
  last_report = (SELECT r.id FROM reports r JOIN files f ON f.id = r.file_id
                 WHERE r.drive_id = drives.id ORDER BY f.written_at DESC, r.id DESC LIMIT 1),
  last_archive = (SELECT f.id FROM files f WHERE f.drive_id = drives.id AND f.kind = 'archive'
                  ORDER BY f.written_at DESC, f.id DESC LIMIT 1),
  last_notifications = (SELECT f.id FROM files f WHERE f.drive_id = drives.id
                        AND f.kind = 'notifications' ORDER BY f.written_at DESC, f.id DESC LIMIT 1);
UPDATE drives SET (report_code, report_written_at, report_test_date, report_bench, report_verdict,
    report_reasons, report_user_name, report_valid_to, report_waiting_count, report_waiting_since,
    report_ffd_current, report_ffd_drive, report_registrations_left, report_memory_low,
    report_sha256) = (SELECT r.result_code, f.written_at, r.test_date, f.bench, r.verdict,
    r.reasons, r.user_name, r.valid_to, r.waiting_count, r.waiting_since, r.ffd_current,
    r.ffd_drive, r.registrations_left, r.memory_low, f.sha256
    FROM reports r JOIN files f ON f.id = r.file_id WHERE r.id = drives.last_report),
  (archive_written_at, archive_bench, archive_expected, archive_held) =
    (SELECT written_at, bench, expected, held FROM files WHERE id = drives.last_archive),
  (notifications_written_at, notifications_bench, notifications_expected, notifications_held) =
    (SELECT written_at, bench, expected, held FROM files WHERE id = drives.last_notifications);
)";

// Version 6. A conflict keeps the fiscal sign of the version that arrived, so that it is listed
// beside the kept one's (documents.fiscal_sign) without reading its bytes. Conflicts kept before
// get theirs from their bytes (ConflictSigns).
constexpr std::string_view kSqliteV6 = "ALTER TABLE conflicts ADD COLUMN fiscal_sign INTEGER";
constexpr std::string_view kPostgresV6 = "ALTER TABLE conflicts ADD COLUMN fiscal_sign BIGINT";

bool ConflictSigns(Database& db) {
    std::vector<std::pair<std::int64_t, std::int64_t>> signs;  // conflict id, fiscal sign
    if (!db.Run("SELECT id, bytes FROM conflicts WHERE notification = 0",
                std::span<const Param>(), [&](const Row& row) {
                    const auto facts = sorrel::reader::ReadDocumentFacts(row.Bytes(1));
                    if (facts && facts->fiscalSign)
                        signs.emplace_back(row.Int(0), std::int64_t(*facts->fiscalSign));
                    return true;
                }))
        return false;
    for (const auto& [id, sign] : signs)
        if (!db.Run("UPDATE conflicts SET fiscal_sign = ?1 WHERE id = ?2", {sign, id})) return false;
    return true;
}

// Version 7. The drives' fleet lines packed, a page of them to a row (drive_summary.h), so that
// the fleet reads a few thousand values; each drive's page kept on its row; rewritten from the
// drives' columns with them, and made here for the drives kept before. PostgreSQL keeps a page
// uncompressed and, up to 8 KB, in its row: it is read far more often than written, and a value
// kept apart costs a lookup of its own.
constexpr std::string_view kSqliteV7 = R"(
ALTER TABLE drives ADD COLUMN page INTEGER;
CREATE INDEX drives_page ON drives(page);
CREATE TABLE drive_pages(page INTEGER PRIMARY KEY, lines BLOB NOT NULL);
)";
constexpr std::string_view kPostgresV7 = R"(
ALTER TABLE drives ADD COLUMN page BIGINT;
CREATE INDEX drives_page ON drives(page);
CREATE TABLE drive_pages(page BIGINT PRIMARY KEY, lines BYTEA NOT NULL)
  WITH (toast_tuple_target = 8160);
ALTER TABLE drive_pages ALTER COLUMN lines SET STORAGE EXTERNAL;
)";

// Upgrade steps: entry v takes a store of version v to v + 1, by its script for the engine and
// then, for a step that must read what is kept, its function.
struct Steps {
    std::string_view sqlite, postgres;
    bool (*then)(Database&) = nullptr;
    std::string_view both = {};  // after the engine's script, before `then`
};
constexpr std::array<Steps, kSchemaVersion> kSteps = {
    Steps{kSqliteV1, kPostgresV1}, Steps{kSqliteV2, kPostgresV2}, Steps{kSqliteV3, kPostgresV3},
    Steps{kSqliteV4, kPostgresV4}, Steps{kSqliteV5, kPostgresV5, nullptr, kV5Latest},
    Steps{kSqliteV6, kPostgresV6, ConflictSigns}, Steps{kSqliteV7, kPostgresV7, WriteEveryDrivePage}};

bool ReadVersion(Database& db, int& version) {
    version = 0;
    return db.Run("SELECT value FROM store_meta WHERE name = ?1", {std::string_view("schema")},
                  [&](const Row& row) {
                      version = int(row.Int(0));
                      return false;
                  });
}

}  // namespace

std::string NewerSchemaMessage(int version) {
    return "хранилище создано более новой версией программы (схема " + std::to_string(version) +
           ", эта программа знает " + std::to_string(kSchemaVersion) + ")";
}

bool ReadSchemaVersion(Database& db, int& version, std::string& error) {
    version = 0;
    bool present = false;
    const bool ok = db.Run(db.Kind() == Dialect::Sqlite
                               ? "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                 "name = 'store_meta'"
                               : "SELECT count(*) FROM pg_catalog.pg_tables WHERE tablename = "
                                 "'store_meta' AND schemaname = ANY(current_schemas(false))",
                           std::span<const Param>(), [&](const Row& row) {
                               present = row.Int(0) != 0;
                               return false;
                           });
    if (ok && (!present || ReadVersion(db, version))) return true;
    error = "не удалось прочитать версию хранилища: " + db.Error();
    return false;
}

bool PrepareSchema(Database& db, std::string& error) {
    auto fail = [&](const std::string& what) {
        error = what + ": " + db.Error();
        db.Rollback();
        return false;
    };
    // The meta table alone may be created outside the lock: it is the same in every version.
    if (!db.Script("CREATE TABLE IF NOT EXISTS store_meta(name TEXT PRIMARY KEY, value BIGINT NOT NULL)"))
        return fail("не удалось создать таблицу версии хранилища");
    if (!db.Begin()) return fail("не удалось начать транзакцию");
    // PostgreSQL: two programs opening a new store at once must not both create it.
    if (db.Kind() == Dialect::Postgres && !db.Script("LOCK TABLE store_meta IN EXCLUSIVE MODE"))
        return fail("не удалось заблокировать таблицу версии");
    int version = 0;
    if (!ReadVersion(db, version)) return fail("не удалось прочитать версию хранилища");
    if (version > kSchemaVersion) {
        db.Rollback();
        error = NewerSchemaMessage(version);
        return false;
    }
    for (int v = version; v < kSchemaVersion; ++v) {
        const Steps& step = kSteps[std::size_t(v)];
        if (!db.Script(db.Kind() == Dialect::Sqlite ? step.sqlite : step.postgres) ||
            (!step.both.empty() && !db.Script(step.both)) ||
            (step.then != nullptr && !step.then(db)))
            return fail("не удалось обновить схему хранилища до версии " + std::to_string(v + 1));
    }
    if (version != kSchemaVersion &&
        !db.Run("INSERT INTO store_meta(name, value) VALUES(?1, ?2) "
                "ON CONFLICT(name) DO UPDATE SET value = excluded.value",
                {std::string_view("schema"), std::int64_t(kSchemaVersion)}))
        return fail("не удалось записать версию хранилища");
    if (!db.Commit()) return fail("не удалось завершить транзакцию");
    return true;
}

}  // namespace store::detail
