// The archive store: everything the program makes (archive files, notification files, certified
// test reports) kept in one database, searched and exported. SQLite on one bench (a file, nothing
// to set up) or PostgreSQL when several benches share one store; the same schema, versioned and
// upgraded in place, behind this one interface.
//
// Each file is imported in one transaction, by content (its SHA-256): a file already there
// changes nothing, a broken file or a lost connection leaves the store as it was. A document
// (drive, number) is kept once; one that arrives again with different bytes is kept beside it as
// a conflict and reported, never overwritten. Every query is parameterised.
//
// Failures are reported as false with a Russian message in Error(); nothing is thrown.
// A Store is used from one thread at a time; several processes may share one database.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/types.h"
#include "sorrel/file_reader.h"

namespace store {

// Where a store is: a libpq connection string ("postgresql://…", "host=… dbname=…") for
// PostgreSQL, otherwise the path of a SQLite file ("sqlite:" in front is allowed).
struct Location {
    enum class Engine { Sqlite, Postgres } engine = Engine::Sqlite;
    std::string target;    // file path or connection string
    std::string password;  // PostgreSQL: when not in the string nor in ~/.pgpass
};
Location ParseLocation(const std::string& url);

// A password in a connection string is seen by anyone who sees the string (settings files,
// `ps`, messages): these find it in both of libpq's forms (password=… and
// postgresql://user:password@…?password=…).
bool HasPassword(const std::string& url);
// The string with its password shown as "***".
std::string MaskPassword(const std::string& url);
// `text` (a message about `url`) with every password of `url` shown as "***".
std::string MaskPasswordIn(const std::string& text, const std::string& url);
// The store a saved password belongs to, named as a line of ~/.pgpass names it:
// "host:port:dbname:user", with libpq's defaults for what the string leaves out (PGHOST, PGUSER…,
// the user's login name). Empty for a SQLite file or a string libpq cannot read: no password
// belongs to it.
std::string PasswordScope(const std::string& url);

// A search takes at most this many words (each one is a term of the engine's query, with every
// shape that names it); a longer one is refused with TooManyWords.
inline constexpr std::size_t kMaxSearchWords = 32;
// How many words the store finds in `text` (letters and digits; punctuation separates them).
std::size_t SearchWordCount(std::string_view text);
std::string TooManyWords(std::size_t count);

// ~/.local/share/Tavrel/store.sqlite (XDG_DATA_HOME respected).
std::filesystem::path DefaultSqliteFile();

// A document (or notification) of a drive that arrived with other bytes than the one kept: the
// store keeps the first and records the other beside it.
struct Conflict {
    std::string fn;
    std::uint32_t number = 0;
    bool notification = false;
    // The fiscal signs of the version kept and of the one that arrived; none for a notification
    // and for a document without one (the operator's acknowledgement).
    std::optional<std::uint64_t> keptSign, newSign;
    // Listed conflicts (Store::Conflicts): the file the other version came in, and when.
    std::string file;
    std::int64_t recordedAt = 0;  // seconds since 1970
};

// Outcome of importing one file.
struct ImportResult {
    enum class Outcome { Added, AlreadyThere, Refused } outcome = Outcome::Refused;
    std::string kind;    // "archive", "notifications", "report"
    std::string reason;  // why it was refused
    std::string sha256;  // of the file, 64 hex digits (FileBytes takes it back)
    std::size_t documentsNew = 0, documentsKnown = 0;
    std::size_t notificationsNew = 0, notificationsKnown = 0;
    std::size_t recordsSkipped = 0;  // records that are no document (error records)
    using Conflict = store::Conflict;
    std::vector<Conflict> conflicts;  // one for each document that arrived with other bytes
};

// What the store needs of a certified test report; the application reads it from the file.
// When the test ran and on which bench are not in the report (its format is fixed): the store
// takes them from the file it keeps (KeptFile).
struct ReportFacts {
    std::string fnNumber, regNumber, userInn;
    // The report's ErrDate: the test's start as the test wrote it, or the fault's date that the
    // technician typed when saving. Seconds since 1970, local time.
    std::int64_t faultDate = 0;
    std::uint32_t resultCode = 0;
    std::string resultNames;  // the names of the result code's bits, one per line
    std::string organisation, technician;  // the service centre and its technician
    std::string userName;                  // the organisation that uses the drive
    std::optional<std::int64_t> ffdCurrent, ffdDrive;  // FFD codes: in use, the drive's own
    std::optional<std::int64_t> registrationsLeft;
    // The drive flags its memory as nearly full (the free pages are not in the report).
    std::optional<bool> memoryLow;
    // The test's verdict (read from the code and the drive's figures together) and the figures
    // a fleet is watched by.
    std::string verdict;  // "ok", "remarks", "fault", "no-link", "unknown"
    std::string reasons;  // the verdict's reasons, one per line, faults first
    std::optional<std::int64_t> validTo;       // end of the drive's validity, seconds since 1970
    std::optional<std::int64_t> waitingCount;  // documents waiting for the operator
    std::optional<std::int64_t> waitingSince;  // the oldest of them, seconds since 1970
};

struct DocumentQuery {
    std::optional<std::string> fn;
    std::optional<std::uint32_t> number;
    std::optional<std::uint64_t> fiscalSign;
    std::optional<ushort> type;
    std::optional<std::int64_t> from, to;  // seconds since 1970, inclusive
    std::optional<std::uint64_t> total;    // kopecks
    std::string text;                      // words, all of which the rendered text holds
    // The order of the rows; (drive, number) in the same direction breaks ties, so that pages
    // taken with limit and offset neither overlap nor leave gaps.
    enum class Order { Drive, Number, Type, DateTime, Shift, FiscalSign, Total, Confirmed };
    Order order = Order::Drive;
    bool descending = false;
    std::size_t limit = 0;                 // 0: no limit
    std::size_t offset = 0;
};

struct DocumentRow {
    std::string fn;
    sorrel::reader::DocumentFacts facts;
    std::size_t conflicts = 0;  // other versions kept beside it
};

// When and where a kept file was made: its modification time when kept (local time, seconds
// since 1970; for files kept by older programs, the moment they were kept) and the host name of
// the bench that kept it (empty for files kept by older programs).
struct KeptFile {
    std::int64_t writtenAt = 0;
    std::string bench;
    friend bool operator==(const KeptFile&, const KeptFile&) = default;
};

// A download kept in the store: when it was written, and whether it holds everything it was
// asked for (archive: a document for each of the documents the header asks for, error records
// not counted; notifications: each of the notifications the drive said it held). Unknown for
// files kept by older programs.
struct KeptDownload {
    KeptFile file;
    std::optional<std::int64_t> expected, held;
    std::optional<bool> Complete() const {
        if (!expected || !held) return std::nullopt;
        return *held >= *expected;
    }
    // The same in the fleet's words: "полная", "неполная", "?" when unknown.
    const char* CompletenessWord() const {
        const auto complete = Complete();
        return !complete ? "?" : *complete ? "полная" : "неполная";
    }
    friend bool operator==(const KeptDownload&, const KeptDownload&) = default;
};

struct DriveRow {
    std::string fn, regNumber, userInn;
    std::int64_t firstSeen = 0, lastSeen = 0;  // when the store first and last saw the drive
    std::size_t documents = 0;
    std::optional<std::int64_t> firstDocument, lastDocument;  // date-times of its documents
    // Its latest test report (the latest by when the test ran): its code, when and where the
    // test ran (the report file's KeptFile) and the date the report carries (ReportFacts).
    std::optional<std::uint32_t> lastResultCode;
    std::optional<std::int64_t> lastTestDate, lastFaultDate;
    std::string lastBench;
    // The latest report's verdict and figures (ReportFacts); an empty verdict for a report kept
    // by a store older than the verdict, unknown figures for one older than the figures.
    std::string lastVerdict, lastReasons, userName;
    std::optional<std::int64_t> validTo, waitingCount, waitingSince;
    std::optional<std::int64_t> ffdCurrent, ffdDrive, registrationsLeft;
    std::optional<bool> memoryLow;
    // The latest archive download and notification download kept; for the notifications,
    // `expected` is the marking backlog: the notifications the drive held when they were read.
    std::optional<KeptDownload> lastArchive, lastNotifications;
    // The SHA-256 of the latest report's file (FileBytes gives it back); empty without one.
    std::string lastReport;
    friend bool operator==(const DriveRow&, const DriveRow&) = default;
};

// Bytes done, bytes in all; for progress bars.
using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

class Store {
public:
    virtual ~Store() = default;

    // Create: the store is made when missing (the commands that keep files). Read: the store
    // must exist and is opened for searching (a SQLite file read only; a PostgreSQL role with
    // SELECT rights suffices). Both upgrade an older schema (that needs write rights once).
    enum class Access { Create, Read };
    // Opens the store. Null on failure, `error` says why.
    static std::unique_ptr<Store> Open(const Location& location, std::string& error,
                                       Access access = Access::Create);

    // An archive or notification file, told by its content.
    virtual bool AddFile(const std::filesystem::path& file, ImportResult& result,
                         const Progress& progress = {}) = 0;
    // A certified test report whose certificate the caller has checked.
    virtual bool AddReport(const std::filesystem::path& file, const ReportFacts& facts,
                           ImportResult& result) = 0;

    // Documents in the query's order ((drive, number) by default).
    virtual bool Find(const DocumentQuery& query, std::vector<DocumentRow>& rows) = 0;
    // The same documents one at a time with their record bytes (export); `each` returns false to
    // stop.
    virtual bool ForEach(const DocumentQuery& query,
                         const std::function<bool(const DocumentRow&, std::span<const uchar> record)>& each) = 0;
    // One document's record bytes; false with an empty Error() when there is no such document.
    virtual bool Document(const std::string& fn, std::uint32_t number, std::vector<uchar>& record) = 0;
    // The stored bytes of an imported file, by its SHA-256 (64 hex digits).
    virtual bool FileBytes(const std::string& sha256, std::vector<uchar>& bytes) = 0;
    // Every drive's line, by drive number. The rows `rows` holds are written over (their room
    // reused: a list read again costs less).
    virtual bool Drives(std::vector<DriveRow>& rows) = 0;
    // The conflicts recorded, of drive `fn` or of every drive, by drive and number, each distinct
    // version once.
    virtual bool Conflicts(const std::optional<std::string>& fn, std::vector<Conflict>& rows) = 0;

    virtual const std::string& Error() const = 0;

    // `notice` is told, once a statement has waited a second, what it waits for (another
    // program writing the same store or the same drive); the wait goes on (SQLite: a minute at
    // most; PostgreSQL: its lock_timeout).
    virtual void OnWait(std::function<void(const std::string& what)> notice) = 0;
};

}  // namespace store
