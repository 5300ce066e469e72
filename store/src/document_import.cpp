#include "document_import.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <vector>

#include "copy_rows.h"
#include "index_text.h"
#include "search_words.h"
#include "text_key.h"

namespace store::detail {

namespace {

using sorrel::reader::DocumentFacts;

Param Optional(const std::optional<std::uint32_t>& v) {
    return v ? Param(std::int64_t(*v)) : Param(Null{});
}
Param Optional(const std::optional<std::uint64_t>& v) {
    return v ? Param(std::int64_t(*v)) : Param(Null{});
}

bool SameBytes(std::span<const uchar> a, std::span<const uchar> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// A version of a document or notification that differs from the one kept: reported, and kept
// unless the same version is kept already.
bool Conflict(const ImportTarget& t, std::uint32_t number, bool notification,
              std::span<const uchar> bytes) {
    t.result.conflicts.push_back({t.fn, number, notification});
    bool recorded = false;
    bool ok = t.db.Run(
        "SELECT 1 FROM conflicts WHERE drive_id = ?1 AND number = ?2 AND notification = ?3 "
        "AND bytes = ?4",
        {t.driveId, std::int64_t(number), std::int64_t(notification), Blob{bytes}},
        [&](const Row&) {
            recorded = true;
            return false;
        });
    if (!ok || recorded) return ok;
    return t.db.Run(
        "INSERT INTO conflicts(drive_id, number, notification, bytes, file_id) "
        "VALUES(?1, ?2, ?3, ?4, ?5)",
        {t.driveId, std::int64_t(number), std::int64_t(notification), Blob{bytes}, t.fileId});
}

// SQLite: one prepared insert per document; its values' words and its shape's word into the FTS5
// table under the same id (the words of the tags' names once per shape).
class SqliteImport final : public DocumentImport {
public:
    SqliteImport(const ImportTarget& target, const dokar::TagDictionary& dictionary)
        : t_(target), dictionary_(dictionary) {}

    bool Add(const DocumentFacts& facts, std::span<const uchar> record) override {
        std::int64_t id = 0;
        if (!t_.db.Insert(
                "INSERT INTO documents(drive_id, number, type, at, shift, fiscal_sign, total, "
                "operation, confirmed, tlv, file_id) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                "?10, ?11) ON CONFLICT(drive_id, number) DO NOTHING",
                {t_.driveId, std::int64_t(facts.number), std::int64_t(facts.type),
                 Optional(facts.dateTime), Optional(facts.shift), Optional(facts.fiscalSign),
                 Optional(facts.total), Optional(facts.operation),
                 std::int64_t(facts.confirmed ? 1 : 0), Blob{record}, t_.fileId},
                id))
            return false;
        if (id == 0) return Arrived(t_, facts.number, false, record, t_.result.documentsKnown);
        ++t_.result.documentsNew;
        IndexText::Parts parts = text_.Split(record, dictionary_);
        std::int64_t shape = 0;
        if (!Shape(parts.labels, shape)) return false;
        body_.assign(parts.values);
        body_ += ShapeWord(shape);
        return t_.db.Run("INSERT INTO document_text(rowid, body) VALUES(?1, ?2)",
                         {id, std::string_view(body_)});
    }

    bool Finish() override { return true; }

private:
    // The shape of these tag names: found (this import remembers it) or made with its words.
    bool Shape(std::string_view labels, std::int64_t& id) {
        if (auto known = shapes_.find(labels); known != shapes_.end()) {
            id = known->second;
            return true;
        }
        bool ok = t_.db.Insert("INSERT INTO document_shapes(words) VALUES(?1) ON CONFLICT(words) DO NOTHING",
                               {labels}, id);
        if (ok && id != 0)
            ok = t_.db.Run("INSERT INTO shape_text(rowid, body) VALUES(?1, ?2)", {id, labels});
        else if (ok)
            ok = t_.db.Run("SELECT id FROM document_shapes WHERE words = ?1", {labels},
                           [&](const Row& row) {
                               id = row.Int(0);
                               return false;
                           });
        if (!ok) return false;
        shapes_.emplace(std::string(labels), id);
        return true;
    }

    ImportTarget t_;
    const dokar::TagDictionary& dictionary_;
    IndexText text_;
    std::string body_;
    std::unordered_map<std::string, std::int64_t, TextHash, std::equal_to<>> shapes_;
};

// PostgreSQL: every document goes into a temporary table by one binary COPY, with its words made
// here; then one statement inserts the new ones with their words, and one more finds those the
// store held already.
class PostgresImport final : public DocumentImport {
public:
    PostgresImport(const ImportTarget& target, const dokar::TagDictionary& dictionary)
        : t_(target), dictionary_(dictionary) {}

    bool Add(const DocumentFacts& facts, std::span<const uchar> record) override {
        if (!copying_ && !Start()) return false;
        rows_.Row(11);
        rows_.Int8(++seq_);
        rows_.Int8(facts.number);
        rows_.Int4(facts.type);
        Optional8(facts.dateTime);
        Optional8(facts.shift);
        Optional8(facts.fiscalSign);
        Optional8(facts.total);
        if (facts.operation) rows_.Int4(std::int32_t(*facts.operation));
        else rows_.Null();
        rows_.Int4(facts.confirmed ? 1 : 0);
        rows_.Bytes(record);
        words_.clear();
        AppendSearchWords(text_.Of(record, dictionary_), words_);
        if (!words_.empty()) words_.pop_back();  // no empty last word
        rows_.Text(words_);
        return rows_.Data().size() < kSendAt || Send();
    }

    bool Finish() override {
        if (!copying_) return true;  // no document at all
        rows_.End();
        bool sent = Send();
        copying_ = false;
        if (!t_.db.EndCopy(!sent) || !sent) return false;
        // The first row of each number is the candidate; a number the store holds is left alone.
        std::int64_t added = 0;
        if (!t_.db.Run(
                "WITH firsts AS (SELECT DISTINCT ON (number) * FROM incoming_documents "
                "ORDER BY number, seq), "
                "fresh AS (INSERT INTO documents(drive_id, number, type, at, shift, fiscal_sign, "
                "total, operation, confirmed, tlv, file_id) SELECT ?1::bigint, number, type, at, shift, "
                "fiscal_sign, total, operation, confirmed, tlv, ?2::bigint FROM firsts ORDER BY number "
                "ON CONFLICT(drive_id, number) DO NOTHING RETURNING id, number), "
                "words AS (INSERT INTO document_words(document_id, words) SELECT fresh.id, "
                "array_to_tsvector(string_to_array(firsts.words, ' ')) FROM fresh "
                "JOIN firsts USING (number) RETURNING 1) "
                "SELECT count(*) FROM words",
                {t_.driveId, t_.fileId}, [&](const Row& row) {
                    added = row.Int(0);
                    return false;
                }))
            return false;
        t_.result.documentsNew += std::size_t(added);
        // Every other row met a kept document: its bytes only when they differ.
        std::vector<std::pair<std::uint32_t, std::vector<uchar>>> differing;
        if (!t_.db.Run(
                "SELECT i.number, CASE WHEN d.tlv = i.tlv THEN NULL ELSE i.tlv END "
                "FROM (SELECT *, row_number() OVER (PARTITION BY number ORDER BY seq) AS nth "
                "FROM incoming_documents) i "
                "JOIN documents d ON d.drive_id = ?1 AND d.number = i.number "
                "WHERE d.file_id <> ?2 OR i.nth > 1 ORDER BY i.seq",
                {t_.driveId, t_.fileId}, [&](const Row& row) {
                    if (row.IsNull(1)) {
                        ++t_.result.documentsKnown;
                    } else {
                        auto bytes = row.Bytes(1);
                        differing.emplace_back(std::uint32_t(row.Int(0)),
                                               std::vector<uchar>(bytes.begin(), bytes.end()));
                    }
                    return true;
                }))
            return false;
        for (const auto& [number, bytes] : differing)
            if (!Conflict(t_, number, false, bytes)) return false;
        return true;
    }

    void Abandon() override {
        if (copying_) t_.db.EndCopy(true);
        copying_ = false;
    }

private:
    static constexpr std::size_t kSendAt = 1 << 20;

    bool Start() {
        // Emptied at the end of every transaction, so a failed import leaves nothing in it.
        if (!t_.db.Script("CREATE TEMP TABLE IF NOT EXISTS incoming_documents(seq BIGINT, "
                          "number BIGINT, type INTEGER, at BIGINT, shift BIGINT, "
                          "fiscal_sign BIGINT, total BIGINT, operation INTEGER, "
                          "confirmed INTEGER, tlv BYTEA, words TEXT) ON COMMIT DELETE ROWS") ||
            !t_.db.BeginCopy("COPY incoming_documents FROM STDIN (FORMAT binary)"))
            return false;
        copying_ = true;
        return Send();  // the header
    }

    void Optional8(const auto& value) {
        if (value) rows_.Int8(std::int64_t(*value));
        else rows_.Null();
    }

    bool Send() {
        bool ok = t_.db.CopyData(rows_.Data());
        rows_.Data().clear();
        return ok;
    }

    ImportTarget t_;
    const dokar::TagDictionary& dictionary_;
    IndexText text_;
    std::string words_;
    CopyRows rows_;
    std::int64_t seq_ = 0;
    bool copying_ = false;
};

}  // namespace

bool Arrived(const ImportTarget& t, std::uint32_t number, bool notification,
             std::span<const uchar> bytes, std::size_t& known) {
    bool same = false;
    bool ok = t.db.Run(notification
                           ? "SELECT bytes FROM notifications WHERE drive_id = ?1 AND number = ?2"
                           : "SELECT tlv FROM documents WHERE drive_id = ?1 AND number = ?2",
                       {t.driveId, std::int64_t(number)}, [&](const Row& row) {
                           same = SameBytes(row.Bytes(0), bytes);
                           return false;
                       });
    if (!ok) return false;
    if (same) {
        ++known;
        return true;
    }
    return Conflict(t, number, notification, bytes);
}

std::unique_ptr<DocumentImport> DocumentImport::For(const ImportTarget& target,
                                                    const dokar::TagDictionary& dictionary) {
    if (target.db.Kind() == Dialect::Sqlite) return std::make_unique<SqliteImport>(target, dictionary);
    return std::make_unique<PostgresImport>(target, dictionary);
}

}  // namespace store::detail
