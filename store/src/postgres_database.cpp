#include "postgres_database.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "store/store.h"

namespace store::detail {

namespace {

std::int64_t LoadBE(const uchar* p, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | p[i];
    // Sign-extend the shorter integer types.
    if (size < 8 && size > 0 && (p[0] & 0x80) != 0) value |= ~std::uint64_t(0) << (size * 8);
    return std::int64_t(value);
}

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

    bool Script(std::string_view sql) override {
        std::string text(sql);
        PGresult* result = PQexec(conn_, text.c_str());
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
        PGresult* result = PQexecPrepared(conn_, name->c_str(), int(params.size()), values.data(),
                                          lengths.data(), formats.data(), 1);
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
        id = 0;
        return Run(std::string(sql) + " RETURNING id", params, [&](const Row& row) {
            id = row.Int(0);
            return false;
        });
    }

    bool BeginCopy(std::string_view sql) override {
        std::string text(sql);
        PGresult* result = PQexec(conn_, text.c_str());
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
        bool ok = true;
        while (PGresult* result = PQgetResult(conn_)) {
            ok = Check(result) && ok;
            PQclear(result);
        }
        return ok;
    }

private:
    const std::string* Prepare(std::string_view sql) {
        std::string key(sql);
        auto found = names_.find(key);
        if (found != names_.end()) return &found->second;
        std::string name = "tavrel_" + std::to_string(names_.size());
        PGresult* result =
            PQprepare(conn_, name.c_str(), PostgresPlaceholders(sql).c_str(), 0, nullptr);
        bool ok = Check(result);
        PQclear(result);
        if (!ok) return nullptr;
        return &names_.emplace(std::move(key), std::move(name)).first->second;
    }

    bool Check(const PGresult* result) {
        ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
        error_ = result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
        if (error_.empty()) error_ = PQerrorMessage(conn_);
        while (!error_.empty() && (error_.back() == '\n' || error_.back() == ' ')) error_.pop_back();
        return false;
    }

    PGconn* conn_;
    std::unordered_map<std::string, std::string> names_;
    std::string error_;
};

}  // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& conninfo, const std::string& password,
                                       std::string& error) {
    // The connection string is expanded as libpq's "dbname"; the password rides beside it so
    // that it never has to be written into the string. A server that does not answer is given
    // up after ten seconds (libpq would wait for the system's TCP timeout, minutes, with the
    // window's page waiting too), unless the string or PGCONNECT_TIMEOUT says otherwise: what
    // the expanded string sets overrides what comes before it.
    std::vector<const char*> keys, values;
    if (std::getenv("PGCONNECT_TIMEOUT") == nullptr) {
        keys.push_back("connect_timeout");
        values.push_back("10");
    }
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
    if (!db->Script("SET client_encoding = 'UTF8'")) {
        error = db->Error();
        return nullptr;
    }
    return db;
}

}  // namespace store::detail
