// The one door between the store and an SQL engine. Statements are written once, with numbered
// placeholders ?1, ?2 … (each backend spells them its own way), and every value reaches the engine
// bound to a placeholder: no SQL is ever built from data.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "quillet/types.h"

namespace store::detail {

struct Null {};
struct Blob {
    std::span<const uchar> bytes;
};
using Param = std::variant<Null, std::int64_t, std::string_view, Blob>;

// A whole number, or NULL when there is none.
template <class T>
Param Optional(const std::optional<T>& v) {
    return v ? Param(std::int64_t(*v)) : Param(Null{});
}

// One row of a result; columns counted from 0.
class Row {
public:
    virtual ~Row() = default;
    virtual bool IsNull(int column) const = 0;
    virtual std::int64_t Int(int column) const = 0;
    virtual std::string_view Text(int column) const = 0;
    virtual std::span<const uchar> Bytes(int column) const = 0;
};

// Called for each row; return false to stop reading.
using RowFn = std::function<bool(const Row&)>;

enum class Dialect { Sqlite, Postgres };

class Database {
public:
    virtual ~Database() = default;
    virtual Dialect Kind() const = 0;

    // Runs one statement with its parameters; rows go to `row` when given. False on failure,
    // with the engine's message in Error().
    virtual bool Run(std::string_view sql, std::span<const Param> params, const RowFn& row = {}) = 0;
    bool Run(std::string_view sql, std::initializer_list<Param> params, const RowFn& row = {}) {
        return Run(sql, std::span<const Param>(params.begin(), params.size()), row);
    }
    // An INSERT … ON CONFLICT … DO NOTHING of one row: `id` is the new row's id, or 0 when the
    // row was not inserted.
    virtual bool Insert(std::string_view sql, std::span<const Param> params, std::int64_t& id) = 0;
    bool Insert(std::string_view sql, std::initializer_list<Param> params, std::int64_t& id) {
        return Insert(sql, std::span<const Param>(params.begin(), params.size()), id);
    }
    // Statements without parameters, separated by semicolons (schema scripts).
    virtual bool Script(std::string_view sql) = 0;

    // COPY … FROM STDIN (PostgreSQL only): the statement, then its data in pieces of any size,
    // then the end, where the server checks the rows. Once begun, a COPY is always ended (with
    // `abandon` when its data is not wanted), even after a failed CopyData. False on failure.
    virtual bool BeginCopy(std::string_view sql) = 0;
    virtual bool CopyData(std::string_view data) = 0;
    virtual bool EndCopy(bool abandon = false) = 0;

    // The engine's message of the last failure; whether it was a lost connection.
    virtual const std::string& Error() const = 0;

    // Called once a statement has waited a second (for another program's write, or the
    // server), with what it waits for.
    using WaitNotice = std::function<void(const std::string& what)>;
    virtual void OnWait(WaitNotice notice) = 0;

    bool Begin() { return Script(Kind() == Dialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN"); }
    bool Commit() { return Script("COMMIT"); }
    void Rollback() { Script("ROLLBACK"); }
};

}  // namespace store::detail
