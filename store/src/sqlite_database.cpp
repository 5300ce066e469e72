#include "sqlite_database.h"

#include <sqlite3.h>

#include <functional>
#include <unordered_map>

#include "text_key.h"

namespace store::detail {

namespace {

// A view of the row the statement stands on, not a copy. The text and bytes it hands out belong to
// SQLite and last only until the next step or reset, so a callback must copy what it keeps.
class SqliteRow final : public Row {
public:
    explicit SqliteRow(sqlite3_stmt* statement) : statement_(statement) {}
    bool IsNull(int column) const override {
        return sqlite3_column_type(statement_, column) == SQLITE_NULL;
    }
    std::int64_t Int(int column) const override { return sqlite3_column_int64(statement_, column); }
    std::string_view Text(int column) const override {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        // The length is asked after the text call, so it counts bytes of the UTF-8 form. A NULL
        // column and an empty string both come back empty; IsNull tells them apart.
        return text == nullptr ? std::string_view()
                               : std::string_view(text, std::size_t(sqlite3_column_bytes(statement_, column)));
    }
    std::span<const uchar> Bytes(int column) const override {
        const auto* bytes = static_cast<const uchar*>(sqlite3_column_blob(statement_, column));
        return bytes == nullptr ? std::span<const uchar>()
                                : std::span(bytes, std::size_t(sqlite3_column_bytes(statement_, column)));
    }

private:
    sqlite3_stmt* statement_;
};

class SqliteDatabase final : public Database {
public:
    explicit SqliteDatabase(sqlite3* db) : db_(db) {}
    ~SqliteDatabase() override {
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized ones.
        for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
        sqlite3_close(db_);
    }

    Dialect Kind() const override { return Dialect::Sqlite; }
    const std::string& Error() const override { return error_; }
    void OnWait(WaitNotice notice) override { notice_ = std::move(notice); }

    // Another connection holds the lock: wait for it in steps of 10 ms, a minute at most, and
    // say so after a second.
    static int Busy(void* self, int count) {
        constexpr int kStepMs = 10, kSteps = 60000 / kStepMs, kTellAfter = 1000 / kStepMs;
        auto* database = static_cast<SqliteDatabase*>(self);
        // SQLite passes how often it has already called for this wait. With 6000 steps of 10 ms,
        // count 6000 means a minute has passed; returning 0 makes the waiting call fail as busy.
        if (count >= kSteps) return 0;
        // Equality rather than >= gives one notice per wait, at count 100, after 100 sleeps of 10
        // ms.
        if (count == kTellAfter && database->notice_)
            database->notice_("запись ждёт другой программы, которая пишет в хранилище (импорт другого файла)");
        sqlite3_sleep(kStepMs);
        return 1;
    }

    bool Script(std::string_view sql) override {
        // sqlite3_exec needs a terminating zero, which a string_view does not promise.
        std::string text(sql);
        if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return Fail();
        return true;
    }

    // A callback that returns false ends the query early, and that still counts as success. The
    // callback must not run the same SQL text on this object: it would get the very statement
    // being stepped.
    bool Run(std::string_view sql, std::span<const Param> params, const RowFn& row) override {
        sqlite3_stmt* statement = Bound(sql, params);
        if (statement == nullptr) return false;
        SqliteRow current(statement);
        for (;;) {
            int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) return Finish(statement, false);
            if (row && !row(current)) break;
        }
        return Finish(statement, true);
    }

    // No RETURNING here: SQLite gathers returned rows in a temporary table, which costs more than
    // the insert itself; the count of changed rows tells the same.
    bool Insert(std::string_view sql, std::span<const Param> params, std::int64_t& id) override {
        id = 0;
        sqlite3_stmt* statement = Bound(sql, params);
        if (statement == nullptr) return false;
        if (sqlite3_step(statement) != SQLITE_DONE) return Finish(statement, false);
        // When a conflict clause skips the row, the last rowid is still that of an earlier insert.
        // The change count is then 0 and id stays 0, so the caller can tell that nothing was
        // added.
        if (sqlite3_changes(db_) > 0) id = sqlite3_last_insert_rowid(db_);
        return Finish(statement, true);
    }

    bool BeginCopy(std::string_view) override { return Unsupported(); }
    bool CopyData(std::string_view) override { return Unsupported(); }
    bool EndCopy(bool) override { return Unsupported(); }

private:
    // The statement of `sql` (prepared once per connection) with `params` bound; null on failure.
    sqlite3_stmt* Bound(std::string_view sql, std::span<const Param> params) {
        sqlite3_stmt* statement = Prepare(sql);
        if (statement == nullptr) return nullptr;
        // SQLite numbers parameters from 1.
        int index = 1;
        for (const Param& p : params) {
            int rc = SQLITE_OK;
            if (std::holds_alternative<Null>(p)) {
                rc = sqlite3_bind_null(statement, index);
            } else if (const auto* i = std::get_if<std::int64_t>(&p)) {
                rc = sqlite3_bind_int64(statement, index, *i);
            } else if (const auto* t = std::get_if<std::string_view>(&p)) {
                // SQLITE_STATIC makes no copy, so the caller's text and blobs must stay alive
                // until Finish clears the bindings.
                rc = sqlite3_bind_text64(statement, index, t->data(), t->size(), SQLITE_STATIC,
                                         SQLITE_UTF8);
            } else {
                const auto& b = std::get<Blob>(p).bytes;
                // A zero-length blob must still be a blob, not NULL.
                static const uchar kEmpty = 0;
                rc = sqlite3_bind_blob64(statement, index, b.empty() ? &kEmpty : b.data(),
                                         b.size(), SQLITE_STATIC);
            }
            if (rc != SQLITE_OK) {
                Finish(statement, false);
                return nullptr;
            }
            ++index;
        }
        return statement;
    }

    sqlite3_stmt* Prepare(std::string_view sql) {
        auto found = statements_.find(sql);
        if (found != statements_.end()) return found->second;
        sqlite3_stmt* statement = nullptr;
        // The length is passed, so the text needs no terminating zero. The persistent flag tells
        // SQLite that the statement will be kept and reused.
        if (sqlite3_prepare_v3(db_, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                               &statement, nullptr) != SQLITE_OK) {
            Fail();
            return nullptr;
        }
        statements_.emplace(std::string(sql), statement);
        return statement;
    }

    // Must follow every Bound that succeeded. The message is read first, since later SQLite calls
    // may replace it; the reset then lets go of the statement's locks, and clearing drops the
    // pointers into the caller's memory.
    bool Finish(sqlite3_stmt* statement, bool ok) {
        if (!ok) Fail();
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return ok;
    }

    bool Fail() {
        error_ = sqlite3_errmsg(db_);
        return false;
    }

    bool Unsupported() {
        error_ = "COPY is a PostgreSQL statement";
        return false;
    }

    sqlite3* db_;
    // Looked up by the statement text without copying it: one lookup per row imported.
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> statements_;
    // Success does not clear this, so it is meaningful only after a call has failed.
    std::string error_;
    WaitNotice notice_;
};

}  // namespace

std::unique_ptr<Database> OpenSqlite(const std::filesystem::path& file, SqliteAccess access,
                                     std::string& error) {
    const int flags = access == SqliteAccess::Read   ? SQLITE_OPEN_READONLY
                      : access == SqliteAccess::Write ? SQLITE_OPEN_READWRITE
                                                      : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    // NOMUTEX leaves out the connection's own locking: two threads must not use one connection at
    // the same time.
    int rc = sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        error = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        // A failed open usually still yields a handle that has to be closed; closing null does
        // nothing.
        sqlite3_close(db);
        return nullptr;
    }
    // Another process importing holds the write lock for one file at most: wait for it. Readers
    // of a WAL file do not wait.
    auto database = std::make_unique<SqliteDatabase>(db);
    sqlite3_busy_handler(db, &SqliteDatabase::Busy, database.get());
    // The page size comes before WAL because it cannot change once the file is in that mode.
    // Foreign keys are set on each open, as SQLite does not store that setting in the file. A
    // negative cache size is in KiB: -32768 is 32 MiB.
    const char* pragmas = access == SqliteAccess::Read
                              ? "PRAGMA foreign_keys=ON; PRAGMA cache_size=-32768"
                              : "PRAGMA page_size=32768; PRAGMA journal_mode=WAL; "
                                "PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; "
                                "PRAGMA cache_size=-32768";
    if (!database->Script(pragmas)) {
        error = database->Error();
        return nullptr;
    }
    return database;
}

}  // namespace store::detail
