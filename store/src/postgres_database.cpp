#include "postgres_database.h"

#include <libpq-fe.h>
#include <poll.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "store/store.h"

namespace store::detail {

namespace {

// Big-endian, as PostgreSQL sends binary integers. FF FE with size 2 gives 0xFFFE; the top bit of
// the first byte is set, so the upper 48 bits are filled and the result is -2. Size 8 needs no
// filling, and a shift by 64 would be undefined. Size 0, which libpq reports for NULL, gives 0
// without touching p[0].
std::int64_t LoadBE(const uchar* p, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | p[i];
    // Sign-extend the shorter integer types.
    if (size < 8 && size > 0 && (p[0] & 0x80) != 0) value |= ~std::uint64_t(0) << (size * 8);
    return std::int64_t(value);
}

// A view of one row that owns nothing: what Text and Bytes return points into the PGresult and
// dies with it, so a callback must copy what it wants to keep.
class PostgresRow final : public Row {
public:
    PostgresRow(const PGresult* result, int row) : result_(result), row_(row) {}
    bool IsNull(int column) const override { return PQgetisnull(result_, row_, column) != 0; }
    std::int64_t Int(int column) const override {
        return LoadBE(Raw(column), PQgetlength(result_, row_, column));
    }
    std::string_view Text(int column) const override {
        return {reinterpret_cast<const char*>(Raw(column)),
                std::size_t(PQgetlength(result_, row_, column))};
    }
    std::span<const uchar> Bytes(int column) const override {
        return {Raw(column), std::size_t(PQgetlength(result_, row_, column))};
    }

private:
    const uchar* Raw(int column) const {
        return reinterpret_cast<const uchar*>(PQgetvalue(result_, row_, column));
    }
    const PGresult* result_;
    int row_;
};

// "?1" … in the shared statement text becomes "$1" …; the statements are our own constants, with
// no question mark anywhere else.
std::string PostgresPlaceholders(std::string_view sql) {
    std::string out(sql);
    for (char& c : out)
        if (c == '?') c = '$';
    return out;
}

class PostgresDatabase final : public Database {
public:
    explicit PostgresDatabase(PGconn* conn) : conn_(conn) {}
    ~PostgresDatabase() override { PQfinish(conn_); }

    Dialect Kind() const override { return Dialect::Postgres; }
    const std::string& Error() const override { return error_; }
    void OnWait(WaitNotice notice) override { notice_ = std::move(notice); }

    bool Script(std::string_view sql) override {
        std::string text(sql);
        PGresult* result = Await(PQsendQuery(conn_, text.c_str()));
        bool ok = Check(result);
        PQclear(result);
        return ok;
    }

    bool Run(std::string_view sql, std::span<const Param> params, const RowFn& each) override {
        const std::string* name = Prepare(sql);
        if (name == nullptr) return false;
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size());
        std::vector<int> lengths(params.size()), formats(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            const Param& p = params[i];
            if (std::holds_alternative<Null>(p)) {
                values[i] = nullptr;
            } else if (const auto* n = std::get_if<std::int64_t>(&p)) {
                texts[i] = std::to_string(*n);
                values[i] = texts[i].c_str();
            } else if (const auto* t = std::get_if<std::string_view>(&p)) {
                texts[i] = *t;  // libpq wants text parameters NUL-terminated
                values[i] = texts[i].c_str();
            } else {
                const auto& b = std::get<Blob>(p).bytes;
                values[i] = reinterpret_cast<const char*>(b.data());
                lengths[i] = int(b.size());
                formats[i] = 1;
                if (b.empty()) values[i] = "";
            }
        }
        PGresult* result = Await(PQsendQueryPrepared(conn_, name->c_str(), int(params.size()),
                                                     values.data(), lengths.data(), formats.data(), 1));
        bool ok = Check(result);
        if (ok && each) {
            int rows = PQntuples(result);
            for (int r = 0; r < rows; ++r)
                if (!each(PostgresRow(result, r))) break;
        }
        PQclear(result);
        return ok;
    }

    bool Insert(std::string_view sql, std::span<const Param> params, std::int64_t& id) override {
        // Stays 0 when the statement fails or returns no row, as an insert skipped by ON CONFLICT
        // DO NOTHING does.
        id = 0;
        return Run(std::string(sql) + " RETURNING id", params, [&](const Row& row) {
            id = row.Int(0);
            return false;
        });
    }

    bool BeginCopy(std::string_view sql) override {
        std::string text(sql);
        PGresult* result = PQexec(conn_, text.c_str());  // answered at once: no lock yet
        bool ok = PQresultStatus(result) == PGRES_COPY_IN;
        if (!ok) Check(result);
        PQclear(result);
        return ok;
    }

    bool CopyData(std::string_view data) override {
        if (PQputCopyData(conn_, data.data(), int(data.size())) == 1) return true;
        error_ = PQerrorMessage(conn_);
        return false;
    }

    // The server answers the whole COPY once its end is sent; an abandoned COPY fails there.
    bool EndCopy(bool abandon) override {
        if (PQputCopyEnd(conn_, abandon ? "import abandoned" : nullptr) != 1) {
            error_ = PQerrorMessage(conn_);
            return false;
        }
        // The rows' unique keys may wait for another import of the same drive.
        PGresult* result = Await(1);
        bool ok = Check(result);
        PQclear(result);
        return ok;
    }

private:
    const std::string* Prepare(std::string_view sql) {
        std::string key(sql);
        auto found = names_.find(key);
        if (found != names_.end()) return &found->second;
        std::string name = "tavrel_" + std::to_string(names_.size());
        PGresult* result = Await(
            PQsendPrepare(conn_, name.c_str(), PostgresPlaceholders(sql).c_str(), 0, nullptr));
        bool ok = Check(result);
        PQclear(result);
        if (!ok) return nullptr;
        return &names_.emplace(std::move(key), std::move(name)).first->second;
    }

    bool Check(const PGresult* result) {
        ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
        // A null result, which libpq gives when out of memory or unable to send, has the status of
        // a fatal error; its reason is found only on the connection.
        error_ = result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
        if (error_.empty()) error_ = PQerrorMessage(conn_);
        while (!error_.empty() && (error_.back() == '\n' || error_.back() == ' ')) error_.pop_back();
        return false;
    }

    // The result of what was sent (`sent`: whether sending worked), waited for with a word to
    // the user after a second: the first failed result of several, else the last one; null when
    // the connection failed.
    PGresult* Await(int sent) {
        if (sent != 1) return nullptr;
        const auto start = std::chrono::steady_clock::now();
        bool told = false;
        while (PQconsumeInput(conn_) == 1 && PQisBusy(conn_) == 1) {
            pollfd ready{PQsocket(conn_), POLLIN, 0};
            ::poll(&ready, 1, 1000);
            if (!told && notice_ && std::chrono::steady_clock::now() - start >= std::chrono::seconds(1)) {
                told = true;
                notice_("сервер PostgreSQL не отвечает дольше секунды: запись ждёт блокировку "
                        "другой программы (импорт того же ФН) или сервер занят");
            }
        }
        PGresult* kept = nullptr;
        while (PGresult* result = PQgetResult(conn_)) {
            const ExecStatusType status = PQresultStatus(result);
            const bool failed = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK &&
                                status != PGRES_COPY_IN;
            const bool keptFailed = kept != nullptr && PQresultStatus(kept) != PGRES_COMMAND_OK &&
                                    PQresultStatus(kept) != PGRES_TUPLES_OK;
            if (keptFailed && !failed) {
                PQclear(result);
                continue;
            }
            PQclear(kept);
            kept = result;
            if (status == PGRES_COPY_IN) break;
        }
        return kept;
    }

    PGconn* conn_;
    std::unordered_map<std::string, std::string> names_;
    std::string error_;
    WaitNotice notice_;
};

// A lock held by a program that hangs, or a statement that never ends, fails after a while
// instead of holding the bench for good. Only where nothing chose otherwise (the URL's options,
// PGOPTIONS, the role's or the server's settings): those are not "0" then.
bool DefaultTimeouts(Database& db) {
    struct Timeout {
        const char* show;
        const char* set;
    };
    constexpr Timeout kTimeouts[] = {
        {"SHOW lock_timeout", "SET lock_timeout = '60s'"},
        {"SHOW statement_timeout", "SET statement_timeout = '10min'"},
    };
    for (const Timeout& t : kTimeouts) {
        bool unset = false;
        if (!db.Run(t.show, std::span<const Param>(), [&](const Row& row) {
                unset = row.Text(0) == "0";
                return false;
            }))
            return false;
        if (unset && !db.Script(t.set)) return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& conninfo, const std::string& password,
                                       std::string& error) {
    // The connection string is expanded as libpq's "dbname"; the password rides beside it so
    // that it never has to be written into the string. What the expanded string sets overrides
    // what comes before it: the defaults here. A server that does not answer is given up after
    // ten seconds (libpq would wait for the system's TCP timeout, minutes, with the window's page
    // waiting too) unless PGCONNECT_TIMEOUT says otherwise; keepalives find a server gone
    // silent within a minute and a half of idle time.
    std::vector<const char*> keys, values;
    auto fallback = [&](const char* key, const char* value, const char* environment) {
        if (environment != nullptr && std::getenv(environment) != nullptr) return;
        keys.push_back(key);
        values.push_back(value);
    };
    fallback("connect_timeout", "10", "PGCONNECT_TIMEOUT");
    fallback("keepalives", "1", nullptr);
    fallback("keepalives_idle", "60", nullptr);
    fallback("keepalives_interval", "10", nullptr);
    fallback("keepalives_count", "3", nullptr);
    keys.push_back("dbname");
    values.push_back(conninfo.c_str());
    if (!password.empty()) {
        keys.push_back("password");
        values.push_back(password.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
        error = conn != nullptr ? PQerrorMessage(conn) : "out of memory";
        while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
        // libpq may quote the string it could not read.
        error = MaskPasswordIn(error, conninfo);
        PQfinish(conn);
        return nullptr;
    }
    auto db = std::make_unique<PostgresDatabase>(conn);
    // Notices (a table that already exists) are not for the user's terminal.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    if (!db->Script("SET client_encoding = 'UTF8'") || !DefaultTimeouts(*db)) {
        error = db->Error();
        return nullptr;
    }
    return db;
}

}  // namespace store::detail
