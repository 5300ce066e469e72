// The store over either engine: the import of files, the searches and the drive list, written
// once against the Database door.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "database.h"
#include "document_import.h"
#include "drive_rows.h"
#include "drive_summary.h"
#include "file_agreement.h"
#include "kept_file.h"
#include "dokar/tlv_dictionary.h"
#include "dokar/tlv_render.h"
#include "postgres_database.h"
#include "prepared_documents.h"
#include "private_files.h"
#include "quillet/codepage.h"
#include "search_words.h"
#include "schema.h"
#include "sha256.h"
#include "sqlite_database.h"
#include "store/export.h"
#include "store/store.h"

namespace store {

namespace {

using namespace detail;
using sorrel::reader::DocumentFacts;

// Bytes in one row of file_chunks, 1 MiB: a file of 2.5 MiB becomes three rows, the last one half
// full.
constexpr std::size_t kChunkSize = 1 << 20;
constexpr std::size_t kProgressEvery = 4096;  // records

// Whole seconds since the Unix epoch, the form in which first_seen, last_seen and imported_at are
// stored.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// What an archive or notification file adds to its drive's summary: how many documents (or
// notifications) it holds and the date-times of its documents. The dates are those of every
// document of the file: a document kept already has them already, and a version that
// conflicts with the kept one differs in its bytes, hardly ever in its date.
struct DriveSummary {
    // Counts what the file holds, known or new alike; `first` and `last` stay empty when no
    // document had a date-time, and Summarise then binds NULL for them.
    std::int64_t held = 0;
    std::optional<std::int64_t> first, last;
    // A document without a date-time still counts as held. Documents may come in any order of
    // dates: 300, 100, 200 leave `first` at 100 and `last` at 300.
    void Saw(const DocumentFacts& facts) {
        ++held;
        if (!facts.dateTime) return;
        const std::int64_t at = *facts.dateTime;
        if (!first || at < *first) first = at;
        if (!last || at > *last) last = at;
    }
};

// One open database with the last error beside it. Each import is one transaction: Start opens it,
// the contents are written, and it ends in Commit or Rollback within the same call. The import
// methods return true also for a refused or already kept file, with the outcome in `result`; false
// means that the store itself failed and Error() says why. The searches share Select, which builds
// the statement and hands the rows on one at a time.
class SqlStore final : public Store {
public:
    explicit SqlStore(std::unique_ptr<Database> db) : db_(std::move(db)) {}

    const std::string& Error() const override { return error_; }
    void OnWait(std::function<void(const std::string&)> notice) override {
        db_->OnWait(std::move(notice));
    }

    // The file is read twice: Start hashes it whole, then the reader goes through its records
    // while the rows are written. What is wrong with the file may show only at its end, so rows go
    // in as the records come and a rollback takes them all back if the file is refused.
    bool AddFile(const std::filesystem::path& file, ImportResult& result,
                 const Progress& progress) override {
        result = ImportResult{};
        sorrel::reader::FileReader reader;
        if (auto status = reader.Open(file); status != sorrel::reader::ReadStatus::Ok)
            return Refuse(result, sorrel::reader::ReadStatusText(status));
        const sorrel::reader::Header& header = reader.FileHeader();
        bool archive = header.kind == sorrel::reader::Kind::Archive;
        result.kind = archive ? "archive" : "notifications";
        // The drive's row is found by this number, so the file is refused here, before a
        // transaction is open and anything has to be rolled back.
        if (header.fnNumber.empty()) return Refuse(result, "в заголовке файла нет номера ФН");
        std::int64_t driveId = 0, fileId = 0;
        std::uint64_t size = 0;
        // The header names no user, and the empty text makes PutDrive keep the one already stored;
        // the documents may give a newer one below.
        Begun begun = Start(file, header.fnNumber, header.regNumber, "", result, driveId, fileId, size);
        // Finished covers both a refused file and one already there, which are answers and give
        // true; StoreFailed gives false.
        if (begun != Begun::Open) return begun == Begun::Finished;
        if (!PutChunks(file, fileId)) return Abandon();

        // The target refers to `result`, so the counters of new and known records grow there while
        // the file is read. Refuse clears them again if the file is turned down later.
        ImportTarget target{*db_, header.fnNumber, driveId, fileId, result};
        std::unique_ptr<DocumentImport> documents = DocumentImport::For(target);
        std::string userInn;  // the drive's user as its latest document names it
        DriveSummary summary;
        // For a failed statement while records are being added: the document import is dropped
        // first, then Abandon keeps the error and rolls back.
        auto failed = [&] {
            documents->Abandon();
            return Abandon();
        };
        if (archive) {
            PreparedDocuments prepared(reader, dictionary_);
            while (const PreparedDocument* doc = prepared.Next()) {
                if (!doc->facts) {
                    // Error records of documents that could not be formed: kept in the file's
                    // bytes only.
                    ++result.recordsSkipped;
                } else {
                    // Each document is held against the file's header as it comes. One that
                    // disagrees refuses the whole file, and the rollback also removes the
                    // documents added before it.
                    if (std::string why = Disagreement(header, *doc->facts); !why.empty()) {
                        documents->Abandon();
                        db_->Rollback();
                        return Refuse(result, why);
                    }
                    // A document that names no user leaves the earlier value; of those that do,
                    // the last in the file's order wins.
                    if (!doc->facts->userInn.empty()) userInn = doc->facts->userInn;
                    if (!documents->Add(*doc)) return failed();
                    summary.Saw(*doc->facts);
                }
                // Runs for skipped error records too, so that a long stretch of them does not look
                // like a standstill.
                if (progress && doc->index % kProgressEvery == 0) progress(doc->bytesRead, size);
            }
        } else {
            sorrel::reader::Record record;
            while (reader.Next(record)) {
                // A notification is numbered by its place in the file: with header.first 100, the
                // record of index 3 is number 103.
                if (!PutNotification(target, header.first + std::uint32_t(record.index), record.value))
                    return failed();
                ++summary.held;
                if (progress && record.index % kProgressEvery == 0) progress(reader.BytesRead(), size);
            }
        }
        // The loops above end in the same way at the end of the file and at a broken record, so
        // the status is asked only now. The checksum covers the file as a whole and counts only
        // when the reading itself went well. In either case the rows written so far are rolled
        // back.
        const char* broken = nullptr;
        if (reader.Status() != sorrel::reader::ReadStatus::Ok)
            broken = sorrel::reader::ReadStatusText(reader.Status());
        else if (!reader.CrcMatches())
            broken = "контрольная сумма файла не совпадает: файл повреждён";
        if (broken != nullptr) {
            documents->Abandon();
            db_->Rollback();
            return Refuse(result, broken);
        }
        // The order matters. Finish ends the document import, so the count of new documents passed
        // to Summarise is the final one. `expected` and `held` go onto the file's row before
        // Summarise, which copies them from there to the drive. WriteDrivePage follows the changes
        // of the drive's row, and Commit comes last, so a failure at any step leaves nothing of
        // the file.
        if (!documents->Finish() ||
            (!userInn.empty() && !db_->Run("UPDATE drives SET user_inn = ?1 WHERE id = ?2",
                                           {std::string_view(userInn), driveId})) ||
            !db_->Run("UPDATE files SET expected = ?1, held = ?2 WHERE id = ?3",
                      {std::int64_t(header.count), summary.held, fileId}) ||
            !Summarise(driveId, fileId, archive, summary, result.documentsNew) ||
            !WriteDrivePage(*db_, driveId) || !db_->Commit())
            return Abandon();
        // The full size is reported after the commit: a caller that sees the end of the progress
        // knows the file is kept.
        if (progress) progress(size, size);
        result.outcome = ImportResult::Outcome::Added;
        return true;
    }

    // Takes the same path as AddFile, except that the caller has already read the facts out of the
    // report: the file itself is only hashed and kept in chunks. The drive's row receives a copy
    // of the latest report's fields, so the list of drives need not look for it among the reports.
    bool AddReport(const std::filesystem::path& file, const ReportFacts& facts,
                   ImportResult& result) override {
        result = ImportResult{};
        result.kind = "report";
        if (facts.fnNumber.empty()) return Refuse(result, "в отчёте нет номера ФН");
        std::int64_t driveId = 0, fileId = 0;
        std::uint64_t size = 0;
        // Unlike an archive's header, a report may name the user, so both texts are passed on; an
        // empty one changes nothing on the drive's row.
        Begun begun =
            Start(file, facts.fnNumber, facts.regNumber, facts.userInn, result, driveId, fileId, size);
        if (begun != Begun::Open) return begun == Begun::Finished;
        std::int64_t reportId = 0;
        // The second statement reads the row which the first has just written, by the reportId
        // that Insert gives back. Its condition compares written_at of the files, not the time of
        // import: with a report of 200 on the drive, one of 150 brought in later is kept in
        // `reports` but leaves the drive's row alone, while another of 200 replaces it.
        if (!PutChunks(file, fileId) ||
            !db_->Insert("INSERT INTO reports(file_id, drive_id, test_date, result_code, "
                         "result_names, organisation, technician, verdict, reasons, valid_to, "
                         "waiting_count, waiting_since, reg_number, user_name, ffd_current, "
                         "ffd_drive, registrations_left, memory_low) "
                         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
                         "?16, ?17, ?18) ON CONFLICT(file_id) DO NOTHING",
                         {fileId, driveId, facts.faultDate, std::int64_t(facts.resultCode),
                          std::string_view(facts.resultNames), std::string_view(facts.organisation),
                          std::string_view(facts.technician), std::string_view(facts.verdict),
                          std::string_view(facts.reasons), Optional(facts.validTo),
                          Optional(facts.waitingCount), Optional(facts.waitingSince),
                          std::string_view(facts.regNumber), std::string_view(facts.userName),
                          Optional(facts.ffdCurrent), Optional(facts.ffdDrive),
                          Optional(facts.registrationsLeft), Optional(facts.memoryLow)},
                         reportId) ||
            // The latest report by when the test ran; of two at the same moment, the one kept
            // last. What the fleet shows of it goes onto the drive's row.
            !db_->Run("UPDATE drives SET (last_report, report_code, report_written_at, "
                      "report_test_date, report_bench, report_verdict, report_reasons, "
                      "report_user_name, report_valid_to, report_waiting_count, "
                      "report_waiting_since, report_ffd_current, report_ffd_drive, "
                      "report_registrations_left, report_memory_low, report_sha256) = "
                      "(SELECT r.id, r.result_code, f.written_at, r.test_date, f.bench, r.verdict, "
                      "r.reasons, r.user_name, r.valid_to, r.waiting_count, r.waiting_since, "
                      "r.ffd_current, r.ffd_drive, r.registrations_left, r.memory_low, f.sha256 "
                      "FROM reports r JOIN files f ON f.id = r.file_id WHERE r.id = ?1) "
                      "WHERE id = ?2 AND (last_report IS NULL OR report_written_at <= "
                      "(SELECT written_at FROM files WHERE id = ?3))",
                      {reportId, driveId, fileId}) ||
            !WriteDrivePage(*db_, driveId) || !db_->Commit())
            return Abandon();
        result.outcome = ImportResult::Outcome::Added;
        return true;
    }

    // Each row is copied, because Select fills one and the same object again for the next. The
    // records' bytes are not asked for. After a failure `rows` may hold those that came before it.
    bool Find(const DocumentQuery& query, std::vector<DocumentRow>& rows) override {
        rows.clear();
        return Select(query, false, [&](const DocumentRow& row, std::span<const uchar>) {
            rows.push_back(row);
            return true;
        });
    }

    // Hands on the rows as they are read, with the bytes of each record, so a long result need not
    // fit in memory. The span does not own its bytes: a caller who needs them after `each` returns
    // must copy them.
    bool ForEach(const DocumentQuery& query,
                 const std::function<bool(const DocumentRow&, std::span<const uchar>)>& each) override {
        return Select(query, true, each);
    }

    // Returns false both when there is no such document and when the reading failed. The error is
    // cleared first, so an empty Error() tells the first case from the second.
    bool Document(const std::string& fn, std::uint32_t number, std::vector<uchar>& record) override {
        error_.clear();
        record.clear();
        bool found = false;
        bool ok = db_->Run(
            "SELECT d.tlv FROM documents d JOIN drives v ON v.id = d.drive_id "
            "WHERE v.fn = ?1 AND d.number = ?2",
            {std::string_view(fn), std::int64_t(number)}, [&](const Row& row) {
                auto bytes = row.Bytes(0);
                record.assign(bytes.begin(), bytes.end());
                found = true;
                // One row answers the question; false asks for no more of them.
                return false;
            });
        if (!ok) return StoreFailure("не удалось прочитать документ");
        return found;
    }

    // Joins the chunks that PutChunks wrote. `seq` gives their order, without which an engine may
    // return them in any. As in Document, false with an empty Error() means that nothing was found
    // under this digest.
    bool FileBytes(const std::string& sha256, std::vector<uchar>& bytes) override {
        error_.clear();
        bytes.clear();
        // The table holds the digest as 32 raw bytes, so the hex is turned back first; capital
        // letters are accepted too.
        std::optional<Digest> digest = DigestFromHex(sha256);
        if (!digest) {
            error_ = "SHA-256 файла — это 64 шестнадцатеричные цифры";
            return false;
        }
        bool found = false;
        bool ok = db_->Run(
            "SELECT c.bytes FROM file_chunks c JOIN files f ON f.id = c.file_id "
            "WHERE f.sha256 = ?1 ORDER BY c.seq",
            {Blob{*digest}}, [&](const Row& row) {
                auto chunk = row.Bytes(0);
                bytes.insert(bytes.end(), chunk.begin(), chunk.end());
                found = true;
                return true;
            });
        if (!ok) return StoreFailure("не удалось прочитать файл");
        return found;
    }

    bool Drives(std::vector<DriveRow>& rows) override {
        // StoreFailure returns false, so the right side both sets the error and gives the result.
        return ReadDriveLines(*db_, rows) || StoreFailure("не удалось прочитать список ФН");
    }

    bool Conflicts(const std::optional<std::string>& fn, std::vector<Conflict>& rows) override {
        error_.clear();
        rows.clear();
        // The kept document is joined for its fiscal sign. The test of c.notification stands in
        // the join and not in a WHERE, which would drop the conflicts of notifications; in the
        // join it merely leaves their kept sign NULL. A notification and a document may share a
        // number, and without the test the sign of an unrelated document would show.
        std::string sql =
            "SELECT v.fn, c.number, c.notification, d.fiscal_sign, c.fiscal_sign, f.name, "
            "f.imported_at FROM conflicts c JOIN drives v ON v.id = c.drive_id "
            "JOIN files f ON f.id = c.file_id LEFT JOIN documents d ON c.notification = 0 "
            "AND d.drive_id = c.drive_id AND d.number = c.number";
        std::vector<Param> params;
        if (fn) {
            sql += " WHERE v.fn = ?1";
            params.emplace_back(std::string_view(*fn));
        }
        sql += " ORDER BY v.fn, c.notification, c.number, c.id";
        bool ok = db_->Run(sql, params, [&](const Row& row) {
            Conflict& c = rows.emplace_back();
            c.fn = row.Text(0);
            c.number = std::uint32_t(row.Int(1));
            c.notification = row.Int(2) != 0;
            // The signs are stored as signed 64-bit integers and cast back. A NULL leaves the
            // field of the new row unset, so a missing sign is not mistaken for the sign 0.
            if (!row.IsNull(3)) c.keptSign = std::uint64_t(row.Int(3));
            if (!row.IsNull(4)) c.newSign = std::uint64_t(row.Int(4));
            c.file = row.Text(5);
            c.recordedAt = row.Int(6);
            return true;
        });
        return ok || StoreFailure("не удалось прочитать расхождения");
    }

private:
    // Nothing of a refused file is kept: nothing is reported as kept either.
    bool Refuse(ImportResult& result, std::string reason) {
        // Starting from an empty result clears the counters gathered so far; the kind and the
        // digest are carried over, so the caller still knows which file it was. True is returned
        // because a refusal is a valid answer. The transaction is not touched here: a caller that
        // has opened one rolls it back before calling.
        ImportResult refused;
        refused.kind = std::move(result.kind);
        refused.sha256 = std::move(result.sha256);
        result = std::move(refused);
        result.outcome = ImportResult::Outcome::Refused;
        result.reason = std::move(reason);
        return true;
    }

    // Puts the engine's own message after `what` and returns false, so that a method can end with
    // it in one expression.
    bool StoreFailure(const std::string& what) {
        error_ = what + ": " + db_->Error();
        return false;
    }

    // A statement failed inside an import: nothing of the file stays.
    bool Abandon() {
        // The message is taken before the rollback, while Error() still speaks of the statement
        // that failed.
        error_ = "хранилище не приняло файл: " + db_->Error();
        db_->Rollback();
        return false;
    }

    // The start of every import: the file's digest, the transaction, the drive and the file row.
    // Open: the transaction is open for the file's contents. Finished: `result` says already there
    // or refused. StoreFailed: Error() says why.
    enum class Begun { StoreFailed, Finished, Open };
    // Hashing comes before Begin, so no transaction stays open while a large file is read for its
    // digest. The digest is the file's identity: the same bytes under another name are already
    // there.
    Begun Start(const std::filesystem::path& file, const std::string& fn,
               const std::string& regNumber, const std::string& userInn, ImportResult& result,
               std::int64_t& driveId, std::int64_t& fileId, std::uint64_t& size) {
        std::optional<Digest> digest = FileSha256(file);
        // An unreadable file is the file's fault and not the store's, hence a refusal.
        if (!digest) {
            Refuse(result, "файл не читается");
            return Begun::Finished;
        }
        result.sha256 = DigestHex(*digest);
        std::error_code ec;
        size = std::filesystem::file_size(file, ec);
        if (!db_->Begin()) {
            StoreFailure("не удалось начать транзакцию");
            return Begun::StoreFailed;
        }
        bool fresh = false;
        // The drive goes first, because the file's row refers to its id.
        if (!PutDrive(fn, regNumber, userInn, driveId) ||
            !PutFile(*digest, result.kind, file, size, driveId, fileId, fresh)) {
            Abandon();
            return Begun::StoreFailed;
        }
        // No new row means that a file with this digest is kept. The rollback also takes back what
        // PutDrive has just changed, such as last_seen, so importing a file again leaves the drive
        // as it was.
        if (fresh) return Begun::Open;
        db_->Rollback();
        result.outcome = ImportResult::Outcome::AlreadyThere;
        return Begun::Finished;
    }

    // The drive's summary after an archive or notification file (in its transaction: the drive's
    // row is locked since PutDrive, so imports of one drive add up one after the other). The
    // file becomes the drive's latest download of its kind unless one written later is kept.
    bool Summarise(std::int64_t driveId, std::int64_t fileId, bool archive,
                   const DriveSummary& summary, std::size_t documentsNew) {
        // Only new documents are added to the count: after an archive of 10 documents, one of 12
        // that includes those 10 adds 2. When the file had no dates, ?2 and ?3 are NULL; a
        // comparison with NULL is not true, so the CASE keeps the dates the drive has.
        // Notifications leave count and dates alone.
        if (archive &&
            !db_->Run("UPDATE drives SET document_count = document_count + ?1, "
                      "first_document = CASE WHEN first_document IS NULL OR first_document > ?2 "
                      "THEN ?2 ELSE first_document END, "
                      "last_document = CASE WHEN last_document IS NULL OR last_document < ?3 "
                      "THEN ?3 ELSE last_document END WHERE id = ?4",
                      {std::int64_t(documentsNew), Optional(summary.first), Optional(summary.last),
                       driveId}))
            return false;
        // Copies the file's row onto the drive, so `expected` and `held` must have been written
        // there before. With <=, of two files written at the same moment the one imported last is
        // shown.
        return db_->Run(archive ? "UPDATE drives SET (last_archive, archive_written_at, "
                                  "archive_bench, archive_expected, archive_held) = (SELECT id, "
                                  "written_at, bench, expected, held FROM files WHERE id = ?1) "
                                  "WHERE id = ?2 AND (last_archive IS NULL OR archive_written_at "
                                  "<= (SELECT written_at FROM files WHERE id = ?1))"
                                : "UPDATE drives SET (last_notifications, notifications_written_at, "
                                  "notifications_bench, notifications_expected, notifications_held) "
                                  "= (SELECT id, written_at, bench, expected, held FROM files "
                                  "WHERE id = ?1) WHERE id = ?2 AND (last_notifications IS NULL "
                                  "OR notifications_written_at <= (SELECT written_at FROM files "
                                  "WHERE id = ?1))",
                        {fileId, driveId});
    }

    // Creates the drive or refreshes it, and gives its id either way: RETURNING yields the
    // existing row too because the conflict is answered with an update, not with DO NOTHING. An
    // existing drive keeps its first_seen and page. Registration number and user are replaced only
    // by a text that is not empty, so a file that lacks them erases nothing.
    bool PutDrive(const std::string& fn, const std::string& regNumber, const std::string& userInn,
                  std::int64_t& id) {
        return db_->Run(
            "INSERT INTO drives(fn, reg_number, user_inn, first_seen, last_seen, page) "
            "VALUES(?1, ?2, ?3, ?4, ?4, ?5) ON CONFLICT(fn) DO UPDATE SET "
            "reg_number = CASE WHEN excluded.reg_number <> '' THEN excluded.reg_number "
            "ELSE drives.reg_number END, "
            "user_inn = CASE WHEN excluded.user_inn <> '' THEN excluded.user_inn "
            "ELSE drives.user_inn END, last_seen = excluded.last_seen RETURNING id",
            {std::string_view(fn), std::string_view(regNumber), std::string_view(userInn), Now(),
             PageOf(fn)},
            [&](const Row& row) {
                id = row.Int(0);
                return false;
            });
    }

    bool PutFile(const Digest& digest, const std::string& kind, const std::filesystem::path& file,
                 std::uint64_t size, std::int64_t driveId, std::int64_t& id, bool& fresh) {
        // Stays false when the digest is already in the table: DO NOTHING then returns no row, the
        // callback does not run and `id` is left as it was.
        fresh = false;
        // A name from a Windows share may be in 1251: kept readable, with U+FFFD for its bytes
        // (PostgreSQL takes only UTF-8 text).
        std::string name = ValidUtf8(file.filename().string());
        const KeptFile kept = KeptFileOf(file);
        const std::string bench = ValidUtf8(kept.bench);
        return db_->Run(
            "INSERT INTO files(sha256, kind, name, size, drive_id, imported_at, written_at, bench) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(sha256) DO NOTHING RETURNING id",
            {Blob{digest}, std::string_view(kind), std::string_view(name), std::int64_t(size),
             driveId, Now(), kept.writtenAt, std::string_view(bench)},
            [&](const Row& row) {
                id = row.Int(0);
                fresh = true;
                return false;
            });
    }

    // Keeps the file's bytes as numbered rows, from 0 upwards, from which FileBytes puts it
    // together again.
    bool PutChunks(const std::filesystem::path& file, std::int64_t fileId) {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"),
                                                           std::fclose);
        if (!in) return false;
        // One buffer serves all chunks; each statement is run before the next fread writes over
        // it. The last chunk is bound with the length read, not with the buffer's.
        std::vector<uchar> chunk(kChunkSize);
        std::int64_t seq = 0;
        while (std::size_t got = std::fread(chunk.data(), 1, chunk.size(), in.get()))
            if (!db_->Run("INSERT INTO file_chunks(file_id, seq, bytes) VALUES(?1, ?2, ?3)",
                          {fileId, seq++, Blob{std::span(chunk).first(got)}}))
                return false;
        // The loop also ends on a read error, and the file would then be stored cut short; false
        // makes the caller roll back.
        return std::ferror(in.get()) == 0;
    }

    bool PutNotification(const ImportTarget& target, std::uint32_t number,
                         std::span<const uchar> bytes) {
        // Stays 0 when the drive already has a notification of this number, since DO NOTHING
        // inserts no row.
        std::int64_t id = 0;
        if (!db_->Insert("INSERT INTO notifications(drive_id, number, bytes, file_id) "
                         "VALUES(?1, ?2, ?3, ?4) ON CONFLICT(drive_id, number) DO NOTHING",
                         {target.driveId, std::int64_t(number), Blob{bytes}, target.fileId}, id))
            return false;
        if (id != 0) {
            ++target.result.notificationsNew;
            return true;
        }
        // The number is taken: the bytes that came now go to Arrived, together with the counter of
        // notifications known before.
        return Arrived(target, number, true, bytes, target.result.notificationsKnown);
    }

    // A fixed fragment for each order: nothing of the query's text reaches the SQL.
    static std::string OrderBy(DocumentQuery::Order order, bool descending) {
        using O = DocumentQuery::Order;
        // Stays null for the order by drive, which needs no column of its own, as v.fn is appended
        // below in any case.
        const char* column = nullptr;
        switch (order) {
            case O::Drive: break;
            case O::Number: column = "d.number"; break;
            case O::Type: column = "d.type"; break;
            case O::DateTime: column = "d.at"; break;
            case O::Shift: column = "d.shift"; break;
            case O::FiscalSign: column = "d.fiscal_sign"; break;
            case O::Total: column = "d.total"; break;
            case O::Confirmed: column = "d.confirmed"; break;
        }
        const char* direction = descending ? " DESC" : "";
        std::string sql = " ORDER BY ";
        // A missing value counts as the least in both engines (PostgreSQL's default is the
        // greatest).
        if (column != nullptr)
            sql += std::string(column) + direction + (descending ? " NULLS LAST, " : " NULLS FIRST, ");
        // Drive and number settle ties, so pages cut by LIMIT and OFFSET keep a steady order.
        // Total, descending, gives: ORDER BY d.total DESC NULLS LAST, v.fn DESC, d.number DESC.
        return sql + "v.fn" + direction + ", d.number" + direction;
    }

    // Each word of `text` with the words that stand for it: the words of the shapes whose names
    // hold it. A document matches when it holds, for every word, the word or one of these.
    // Words kept by earlier versions (ё, full-width letters) are found too.
    bool WordChoices(std::string_view text, std::vector<std::vector<std::string>>& choices) {
        const Dialect dialect = db_->Kind();
        const bool sqlite = dialect == Dialect::Sqlite;
        choices.clear();
        // Both lists come from the same splitter and run side by side: for "чёк" they hold "чек"
        // and "чёк". They can differ in length, because the splitter drops a word by its size in
        // bytes after folding, so the index into `legacy` is checked below.
        std::vector<std::string> words = SearchWords(text), legacy = LegacySearchWords(text);
        // Checked before the loop, which runs one or two queries for each word.
        if (words.size() > kMaxSearchWords) {
            error_ = TooManyWords(words.size());
            return false;
        }
        for (std::size_t i = 0; i < words.size(); ++i) {
            std::vector<std::string>& either = choices.emplace_back();
            either.push_back(std::move(words[i]));
            if (i < legacy.size() && legacy[i] != either[0]) either.push_back(std::move(legacy[i]));
            // Taken before the loop, because the callback appends shape words to the same vector:
            // they are results and must not be looked up in turn. QueryTerm builds a string of its
            // own, so the parameter does not suffer when `either` grows during the query.
            const std::size_t spellings = either.size();
            for (std::size_t s = 0; s < spellings; ++s) {
                bool ok = db_->Run(sqlite ? "SELECT rowid FROM shape_text WHERE shape_text MATCH ?1"
                                          : "SELECT digest FROM document_shapes WHERE words @@ ?1::tsquery",
                                   {std::string_view(QueryTerm(dialect, either[s]))}, [&](const Row& row) {
                                       // The shape is named as its engine's index names it, by row
                                       // id in SQLite and by the start of the digest in
                                       // PostgreSQL. A shape found under both spellings is added
                                       // twice, which changes nothing in an OR.
                                       either.push_back(sqlite ? ShapeWord(row.Int(0)) : ShapeWord(row.Bytes(0)));
                                       return true;
                                   });
                if (!ok) return StoreFailure("поиск в хранилище не удался");
            }
        }
        return true;
    }

    // The choices as the engine's text query (FTS5's or a tsquery); without words, a query that
    // matches nothing.
    std::string TextQuery(const std::vector<std::vector<std::string>>& choices) const {
        // Alternatives are joined by OR within brackets, the words by AND between them. "чёк 16"
        // without any shapes becomes ("чек" OR "чёк") AND ("16") for SQLite and ('чек' | 'чёк') &
        // ('16') for PostgreSQL.
        const Dialect dialect = db_->Kind();
        const bool sqlite = dialect == Dialect::Sqlite;
        std::string query;
        for (const auto& either : choices) {
            if (!query.empty()) query += sqlite ? " AND " : " & ";
            query += '(';
            for (std::size_t i = 0; i < either.size(); ++i) {
                if (i > 0) query += sqlite ? " OR " : " | ";
                query += QueryTerm(dialect, either[i]);
            }
            query += ')';
        }
        // Happens when the text holds nothing but separators, such as "!?". PostgreSQL needs no
        // substitute, since an empty tsquery matches no row.
        if (query.empty() && sqlite) query = "\"\"";
        return query;
    }

    // Joins the statement from one fragment for each field set in the query, then passes every row
    // to `each`. The selected columns are read by position below, so a change in their list must
    // be made in both places.
    bool Select(const DocumentQuery& query, bool withRecord,
                const std::function<bool(const DocumentRow&, std::span<const uchar>)>& each) {
        error_.clear();
        // Only fixed fragments are joined; every value is a bound parameter.
        std::string sql =
            "SELECT v.fn, d.number, d.type, d.at, d.shift, d.fiscal_sign, d.total, d.operation, "
            "d.confirmed, (SELECT count(*) FROM conflicts c WHERE c.drive_id = d.drive_id AND "
            "c.number = d.number AND c.notification = 0)";
        // The NULL holds the place of the record, so column 10 exists either way and the bytes are
        // not fetched when nobody wants them.
        sql += withRecord ? ", d.tlv" : ", NULL";
        // Always true; it lets each condition that follows begin with AND, whether or not another
        // came before.
        sql += " FROM documents d JOIN drives v ON v.id = d.drive_id WHERE 1 = 1";
        std::vector<Param> params;
        // Binds the value and writes its number after the question mark: as the third parameter, "
        // AND d.type = ?" becomes " AND d.type = ?3". Just the first mark is numbered, so a
        // fragment may hold one only. The number comes from the vector's size, so values must not
        // be added to `params` in another way between the push and the insert.
        auto where = [&](const char* fragment, Param value) {
            params.push_back(value);
            std::string text = fragment;
            text.insert(text.find('?') + 1, std::to_string(params.size()));
            sql += text;
        };
        std::vector<std::vector<std::string>> choices;
        // Declared out here and not in the branches that fill them: the parameters are made from
        // views of these strings, which must live until the statement has run.
        std::string words, pgWords;
        std::vector<std::string> padded;  // the SQLite check's words between blanks, per word
        if (query.fn) where(" AND v.fn = ?", std::string_view(*query.fn));
        if (query.number) where(" AND d.number = ?", std::int64_t(*query.number));
        if (query.fiscalSign) where(" AND d.fiscal_sign = ?", std::int64_t(*query.fiscalSign));
        if (query.type) where(" AND d.type = ?", std::int64_t(*query.type));
        if (query.from) where(" AND d.at >= ?", *query.from);
        if (query.to) where(" AND d.at <= ?", *query.to);
        if (query.total) where(" AND d.total = ?", std::int64_t(*query.total));
        if (!query.text.empty()) {
            // Fails for too many words or a failed shape lookup, with the error already set.
            if (!WordChoices(query.text, choices)) return false;
            words = TextQuery(choices);
            // Both branches open "d.id IN (" with their first fragment and close it with their
            // last, so the pieces must stay in this order. A block's entry covers all its
            // documents: if one holds "чек" and its neighbour "16", the block matches a search for
            // both words though neither document does. That is why the documents of a matching
            // block are tested once more by their own words.
            if (db_->Kind() == Dialect::Sqlite) {
                // The entries of documents kept before blocks, then the blocks that hold the words
                // and, of their documents, those that do.
                where(" AND d.id IN (SELECT rowid FROM document_text WHERE document_text MATCH ?",
                      std::string_view(words));
                where(" UNION ALL SELECT w.id FROM block_text t JOIN document_blocks b ON b.id = t.rowid "
                      "JOIN documents w ON w.id BETWEEN b.first_id AND b.last_id "
                      "WHERE block_text MATCH ?", std::string_view(words));
                // Each word's choices as one JSON array: the statement's depth stays the same
                // however many shapes a word has (SQLite refuses expressions deeper than 1000).
                for (const auto& either : choices) {
                    // The blanks make instr compare whole words, as the stored words are separated
                    // by blanks: " чек " is not found in " чеки ". A word with two spellings gives
                    // [" чек "," чёк "], and any one of them is enough for the EXISTS below.
                    std::string& list = padded.emplace_back("[");
                    for (const std::string& word : either) {
                        if (list.size() > 1) list += ',';
                        AppendJsonString(list, ' ' + word + ' ');
                    }
                    list += ']';
                }
                // Bound in a second pass, when all lists are built: growing the vector moves its
                // strings, and a view taken earlier of a short one would point to its old place.
                for (const std::string& list : padded)
                    where(" AND EXISTS (SELECT 1 FROM json_each(?) j WHERE instr(w.words, j.value) > 0)",
                          std::string_view(list));
                // Closes the IN after the last word's condition; these conditions belong to the
                // second half of the UNION ALL alone.
                sql += ")";
            } else {
                // Words made here: the blocks that hold them, then their documents that do (a
                // block of one document holds its words, also those of documents kept before
                // their rows had words); and the stemmed words of documents imported by older
                // programs (document_text).
                AppendSearchWords(query.text, pgWords);  // valid UTF-8 whatever was typed
                where(" AND d.id IN (SELECT w.id FROM document_blocks b JOIN documents w "
                      "ON w.id BETWEEN b.first_id AND b.last_id WHERE b.words @@ ?::tsquery",
                      std::string_view(words));
                where(" AND (b.first_id = b.last_id OR w.words @@ ?::tsquery)", std::string_view(words));
                where(" UNION ALL SELECT document_id FROM document_text WHERE "
                      "words @@ plainto_tsquery('russian', ?))",
                      std::string_view(pgWords));
            }
        }
        sql += OrderBy(query.order, query.descending);
        // A limit of 0 means no limit. SQLite knows OFFSET only after a LIMIT, so an offset alone
        // is given the greatest limit there is.
        if (query.limit != 0 || query.offset != 0) {
            where(" LIMIT ?", std::int64_t(query.limit != 0 ? query.limit : INT64_MAX));
            where(" OFFSET ?", std::int64_t(query.offset));
        }
        // One object serves all rows, which spares making its strings anew; whoever keeps a row
        // copies it, as Find does.
        DocumentRow current;
        bool ok = db_->Run(sql, params, [&](const Row& row) {
            current.fn = row.Text(0);
            DocumentFacts& f = current.facts;
            // Without this reset a NULL column would leave the value of the row before: a document
            // without a total would show its predecessor's.
            f = DocumentFacts{};
            f.fnNumber = current.fn;
            f.number = std::uint32_t(row.Int(1));
            f.type = ushort(row.Int(2));
            if (!row.IsNull(3)) f.dateTime = std::uint32_t(row.Int(3));
            if (!row.IsNull(4)) f.shift = std::uint32_t(row.Int(4));
            if (!row.IsNull(5)) f.fiscalSign = std::uint64_t(row.Int(5));
            if (!row.IsNull(6)) f.total = std::uint64_t(row.Int(6));
            if (!row.IsNull(7)) f.operation = std::uint32_t(row.Int(7));
            f.confirmed = row.Int(8) != 0;
            current.conflicts = std::size_t(row.Int(9));
            // The answer of `each` goes straight to the database's loop, so a caller can end the
            // search early by returning false.
            return each(current, withRecord ? row.Bytes(10) : std::span<const uchar>());
        });
        return ok || StoreFailure("поиск в хранилище не удался");
    }

    std::unique_ptr<Database> db_;
    // Set by StoreFailure and Abandon, or directly for a bad argument; the searches clear it
    // first, so that an empty text after false means "not found".
    std::string error_;
    // A reference to the shared default dictionary, which the store does not own; AddFile lends it
    // to the preparation of documents.
    const dokar::TagDictionary& dictionary_ = dokar::DefaultTagDictionary();
};

}  // namespace

// Anything with '=' in it counts as a PostgreSQL keyword string, such as "host=db dbname=x"; what
// is neither that nor a PostgreSQL URL is a file path. "sqlite:/tmp/a" gives "/tmp/a", and
// "sqlite:" alone gives an empty target, for which Open takes the default file. The password is
// left empty for the caller to fill in.
Location ParseLocation(const std::string& url) {
    std::string_view u = url;
    if (u.starts_with("postgresql://") || u.starts_with("postgres://") ||
        u.find('=') != std::string_view::npos)
        return {Location::Engine::Postgres, url, {}};
    if (u.starts_with("sqlite:")) u.remove_prefix(7);
    return {Location::Engine::Sqlite, std::string(u), {}};
}

std::filesystem::path DefaultSqliteFile() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    // A relative XDG_DATA_HOME is ignored, as the XDG rules ask, and so is an empty one. Without
    // HOME the path starts from the current folder.
    if (data != nullptr && *data == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home != nullptr ? home : ".") / ".local" / "share";
    }
    return base / "Tavrel" / "store.sqlite";
}

// Opens the engine, compares the schema's version and makes or upgrades the store where that is
// allowed. A null pointer comes with the reason in `error`. Reading does not create a store, but
// it does upgrade an older one, so a search works right after the program is updated.
std::unique_ptr<Store> Store::Open(const Location& location, std::string& error, Access access) {
    const bool reading = access == Access::Read;
    std::unique_ptr<Database> db;
    std::filesystem::path file;
    if (location.engine == Location::Engine::Sqlite) {
        file = location.target.empty() ? DefaultSqliteFile() : std::filesystem::path(location.target);
        std::error_code ec;
        // A reader with no file gets a plain message here, and neither folder nor file is made on
        // its behalf.
        if (reading && !std::filesystem::exists(file, ec)) {
            error = "нет файла хранилища " + ValidUtf8(file.string()) +
                    " (хранилище создаёт tavrel-cli store add)";
            return nullptr;
        }
        if (!reading) {
            // Folder first, then the file, and both before SQLite opens it, so that the database
            // does not create the file with the process's default permissions.
            if (!MakePrivateFolders(file)) {
                error = "не удалось создать папку хранилища " + ValidUtf8(file.parent_path().string());
                return nullptr;
            }
            CreatePrivateFile(file);
        }
        // Also when it was made looser; another folder than the default one may be shared on
        // purpose (only the folders made for the store are made 0700).
        KeepPrivate(file, file.parent_path() == DefaultSqliteFile().parent_path());
        db = OpenSqlite(file, reading ? SqliteAccess::Read : SqliteAccess::Create, error);
    } else {
        db = OpenPostgres(location.target, location.password, error);
    }
    if (!db) return nullptr;
    // The version is read without a lock; only a store to make or upgrade takes one.
    int version = 0;
    if (!ReadSchemaVersion(*db, version, error)) return nullptr;
    // Applies to readers as well: a newer store may lay out its tables in ways these statements do
    // not know.
    if (version > kSchemaVersion) {
        error = NewerSchemaMessage(version);
        return nullptr;
    }
    // Reached with an older version, or with 0 for a database without a store; a writer goes on to
    // create the store, a reader stops at the message below.
    if (version != kSchemaVersion) {
        if (reading && version == 0) {
            error = "в базе нет хранилища Tavrel (хранилище создаёт tavrel-cli store add)";
            return nullptr;
        }
        // The upgrade writes, for which the connection opened for reading will not do, so another
        // takes its place; if it cannot be opened, `db` is null and `error` is set. The PostgreSQL
        // connection is used as it is.
        if (reading && db->Kind() == Dialect::Sqlite &&
            !(db = OpenSqlite(file, SqliteAccess::Write, error)))
            return nullptr;
        if (!PrepareSchema(*db, error)) return nullptr;
    }
    // From here on the store owns the connection and closes it when it is destroyed.
    return std::make_unique<SqlStore>(std::move(db));
}

}  // namespace store
