// The documents of one archive file on their way into the store, inside the file's transaction.
// Each engine has its fastest way: SQLite takes row after row through statements prepared once;
// PostgreSQL gets all rows in one COPY into a temporary table and sorts them out with a few
// statements, instead of a round trip per document.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "database.h"
#include "prepared_documents.h"
#include "store/store.h"

namespace store::detail {

// The file being imported: its drive and file rows and what the import has found so far.
struct ImportTarget {
    Database& db;
    const std::string& fn;
    std::int64_t driveId = 0, fileId = 0;
    ImportResult& result;
};

// A document or notification that the store holds already: the same bytes count as known,
// different bytes are kept beside the first as a conflict (once per distinct version).
bool Arrived(const ImportTarget& target, std::uint32_t number, bool notification,
             std::span<const uchar> bytes, std::size_t& known);

class DocumentImport {
public:
    static std::unique_ptr<DocumentImport> For(const ImportTarget& target);
    virtual ~DocumentImport() = default;

    // The documents in file order (with facts). False when the store failed (its message in the
    // Database).
    virtual bool Add(const PreparedDocument& document) = 0;
    // After the last document; the counts and conflicts are in the target's result then.
    virtual bool Finish() = 0;
    // The file turned out broken: what was sent is dropped, the transaction can be rolled back.
    virtual void Abandon() {}
};

}  // namespace store::detail
