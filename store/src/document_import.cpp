#include "document_import.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "block_words.h"
#include "copy_rows.h"
#include "search_words.h"
#include "sha256.h"
#include "text_key.h"

namespace store::detail {

namespace {

using sorrel::reader::DocumentFacts;

std::optional<std::uint64_t> KeptSign(const Row& row, int column) {
    if (row.IsNull(column)) return std::nullopt;
    return std::uint64_t(row.Int(column));
}

bool SameBytes(std::span<const uchar> a, std::span<const uchar> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// A version of a document or notification that differs from the one kept: reported with both
// fiscal signs, and kept unless the same version is kept already.
bool Conflict(const ImportTarget& t, std::uint32_t number, bool notification,
              std::span<const uchar> bytes, std::optional<std::uint64_t> keptSign) {
    std::optional<std::uint64_t> newSign;
    if (!notification)
        if (const auto facts = sorrel::reader::ReadDocumentFacts(bytes)) newSign = facts->fiscalSign;
    t.result.conflicts.push_back({t.fn, number, notification, keptSign, newSign, {}, 0});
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
        "INSERT INTO conflicts(drive_id, number, notification, bytes, file_id, fiscal_sign) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
        {t.driveId, std::int64_t(number), std::int64_t(notification), Blob{bytes}, t.fileId,
         Optional(newSign)});
}

// SQLite: one prepared insert per document, with its own words between blanks (a search checks
// them with instr); each block's words into the FTS5 table under the block's id (the words of the
// tags' names once per shape).
class SqliteImport final : public DocumentImport {
public:
    explicit SqliteImport(const ImportTarget& target) : t_(target) {}

    bool Add(const PreparedDocument& doc) override {
        const DocumentFacts& facts = *doc.facts;
        const std::span<const uchar> record = doc.record;
        std::int64_t shape = 0;
        if (!Shape(doc.labels, shape)) return false;
        words_.assign(1, ' ');
        words_ += doc.words;
        words_ += ShapeWord(shape);
        words_ += ' ';
        std::int64_t id = 0;
        if (!t_.db.Insert(
                "INSERT INTO documents(drive_id, number, type, at, shift, fiscal_sign, total, "
                "operation, confirmed, tlv, file_id, words) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
                "?9, ?10, ?11, ?12) ON CONFLICT(drive_id, number) DO NOTHING",
                {t_.driveId, std::int64_t(facts.number), std::int64_t(facts.type),
                 Optional(facts.dateTime), Optional(facts.shift), Optional(facts.fiscalSign),
                 Optional(facts.total), Optional(facts.operation),
                 std::int64_t(facts.confirmed ? 1 : 0), Blob{record}, t_.fileId,
                 std::string_view(words_)},
                id))
            return false;
        if (id == 0) return Arrived(t_, facts.number, false, record, t_.result.documentsKnown);
        ++t_.result.documentsNew;
        if (block_.Empty()) firstId_ = id;
        lastId_ = id;
        return !block_.Add(std::string_view(words_).substr(1, words_.size() - 2)) || EndBlock();
    }

    bool Finish() override { return block_.Empty() || EndBlock(); }

private:
    bool EndBlock() {
        std::int64_t block = 0;
        const std::string words = block_.Take();
        return t_.db.Insert("INSERT INTO document_blocks(first_id, last_id) VALUES(?1, ?2)",
                            {firstId_, lastId_}, block) &&
               t_.db.Run("INSERT INTO block_text(rowid, body) VALUES(?1, ?2)",
                         {block, std::string_view(words)});
    }

    // The shape of these tag names: found (this import remembers it) or made with its words.
    bool Shape(std::string_view labels, std::int64_t& id) {
        if (auto known = shapes_.find(labels); known != shapes_.end()) {
            id = known->second;
            return true;
        }
        bool ok = t_.db.Insert("INSERT INTO document_shapes(words) VALUES(?1) ON CONFLICT(words) DO NOTHING",
                               {labels}, id);
        if (ok && id != 0) {
            // The store's own words, as PostgreSQL's shapes have them (FTS5 reads each as it is).
            std::string words;
            AppendSearchWords(labels, words);
            ok = t_.db.Run("INSERT INTO shape_text(rowid, body) VALUES(?1, ?2)",
                           {id, std::string_view(words)});
        }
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
    std::string words_;
    BlockWords block_;
    std::int64_t firstId_ = 0, lastId_ = 0;  // of the open block
    std::unordered_map<std::string, std::int64_t, TextHash, std::equal_to<>> shapes_;
};

// PostgreSQL: every document goes into a temporary table by one binary COPY, with its words made
// here: the words of its values and the word of its shape, and, on the last row of each block of
// rows, the words of the whole block once. Then the shapes new to the store are added (in the
// order of their digests, so that two imports at once wait for each other instead of locking each
// other out), one statement inserts the new documents with their words and their blocks' words,
// and, unless every row was new, one more finds those the store held already.
class PostgresImport final : public DocumentImport {
public:
    explicit PostgresImport(const ImportTarget& target) : t_(target) {}

    bool Add(const PreparedDocument& doc) override {
        const DocumentFacts& facts = *doc.facts;
        if (!copying_ && !Start()) return false;
        if (seq_ > 0) EndRow(false);
        rows_.Row(12);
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
        rows_.Bytes(doc.record);
        words_.assign(doc.words);
        words_ += ShapeWordOf(doc.labels);
        rows_.Text(words_);
        blockFull_ = block_.Add(words_);
        // The row's last field, its block's words, follows with the next row or at the end.
        ascending_ = ascending_ && (seq_ == 1 || facts.number > last_);
        last_ = facts.number;
        return rows_.Data().size() < kSendAt || Send();
    }

    bool Finish() override {
        if (!copying_) return true;  // no document at all
        EndRow(true);
        rows_.End();
        bool sent = Send();
        copying_ = false;
        if (!t_.db.EndCopy(!sent) || !sent || !StoreShapes()) return false;
        // For this transaction: sorts and the index's list of pending words in memory, and no
        // compiling of the statement, which costs more than it saves here.
        if (!t_.db.Script("SET LOCAL work_mem = '64MB'; SET LOCAL jit = off")) return false;
        std::int64_t added = 0;
        if (!t_.db.Run(InsertFresh(), {t_.driveId, t_.fileId}, [&](const Row& row) {
                added = row.Int(0);
                return false;
            }))
            return false;
        t_.result.documentsNew += std::size_t(added);
        return added == seq_ || ReportKnown();
    }

    void Abandon() override {
        if (copying_) t_.db.EndCopy(true);
        copying_ = false;
    }

private:
    static constexpr std::size_t kSendAt = 1 << 20;

    // Inserts the new documents with their words and their blocks; its one row is the count of
    // documents inserted. The first row of each number is the candidate (rows in rising numbers
    // are all first); a number the store holds is left alone. No ON CONFLICT, which costs as much
    // as the insert itself: the import holds its drive's row locked since it began, so no other
    // import adds documents of this drive meanwhile. Ids are drawn here, so the blocks need not
    // wait for the rows' ids.
    const std::string& InsertFresh() const {
        static const auto make = [](bool duplicates) {
            const std::string block = "(seq - 1) / " + std::to_string(BlockWords::kDocuments);
            return std::string(duplicates ? "WITH firsts AS (SELECT DISTINCT ON (number) * FROM "
                                            "incoming_documents ORDER BY number, seq), "
                                          : "WITH firsts AS (SELECT * FROM incoming_documents), ") +
                   "fresh AS MATERIALIZED (SELECT nextval('documents_id_seq') AS id, * FROM firsts "
                   "WHERE NOT EXISTS (SELECT 1 FROM documents d WHERE d.drive_id = ?1 "
                   "AND d.number = firsts.number) ORDER BY number), "
                   "documents AS (INSERT INTO documents(id, drive_id, number, type, at, shift, "
                   "fiscal_sign, total, operation, confirmed, tlv, file_id, words) SELECT id, "
                   "?1::bigint, number, type, at, shift, fiscal_sign, total, operation, confirmed, "
                   "tlv, ?2::bigint, array_to_tsvector(string_to_array(words, ' ')) FROM fresh), "
                   "blocks AS (INSERT INTO document_blocks(first_id, last_id, words) "
                   "SELECT p.first_id, p.last_id, array_to_tsvector(string_to_array(b.block_words, ' ')) "
                   "FROM (SELECT " + block + " AS block, min(id) AS first_id, max(id) AS last_id "
                   "FROM fresh GROUP BY 1) p JOIN incoming_documents b "
                   "ON b.block_words IS NOT NULL AND " + block + " = p.block) "
                   "SELECT count(*) FROM fresh";
        };
        static const std::string kAscending = make(false), kAny = make(true);
        return ascending_ ? kAscending : kAny;
    }

    bool Start() {
        // Emptied at the end of every transaction, so a failed import leaves nothing in it.
        if (!t_.db.Script("CREATE TEMP TABLE IF NOT EXISTS incoming_documents(seq BIGINT, "
                          "number BIGINT, type INTEGER, at BIGINT, shift BIGINT, "
                          "fiscal_sign BIGINT, total BIGINT, operation INTEGER, "
                          "confirmed INTEGER, tlv BYTEA, words TEXT, block_words TEXT) "
                          "ON COMMIT DELETE ROWS") ||
            !t_.db.BeginCopy("COPY incoming_documents FROM STDIN (FORMAT binary)"))
            return false;
        copying_ = true;
        return Send();  // the header
    }

    // Ends the last row written: the words of its block when it ends one, else nothing.
    void EndRow(bool last) {
        if (blockFull_ || (last && !block_.Empty())) rows_.Text(block_.Take());
        else rows_.Null();
    }

    // The word of the shape with these tag names; a shape new to this import is remembered.
    const std::string& ShapeWordOf(std::string_view labels) {
        if (auto known = shapes_.find(labels); known != shapes_.end()) return known->second.word;
        Digest digest = Sha256(labels);
        Shape shape{digest, ShapeWord(digest)};
        return shapes_.emplace(std::string(labels), std::move(shape)).first->second.word;
    }

    // Adds the shapes that the store does not know yet, with the words of their tags' names.
    bool StoreShapes() {
        std::vector<std::pair<const Digest*, std::string_view>> order;
        for (const auto& [labels, shape] : shapes_) order.emplace_back(&shape.digest, labels);
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
        std::string words;
        for (const auto& [digest, labels] : order) {
            words.clear();
            AppendSearchWords(labels, words);
            if (!words.empty()) words.pop_back();
            if (!t_.db.Run("INSERT INTO document_shapes(digest, words) VALUES(?1, "
                           "array_to_tsvector(string_to_array(?2, ' '))) ON CONFLICT(digest) DO NOTHING",
                           {Blob{*digest}, std::string_view(words)}))
                return false;
        }
        return true;
    }

    // Every row that was not inserted met a kept document: known when its bytes are the same,
    // a conflict when they differ.
    bool ReportKnown() {
        struct Differing {
            std::uint32_t number;
            std::vector<uchar> bytes;
            std::optional<std::uint64_t> keptSign;
        };
        std::vector<Differing> differing;
        if (!t_.db.Run(
                "SELECT i.number, CASE WHEN d.tlv = i.tlv THEN NULL ELSE i.tlv END, d.fiscal_sign "
                "FROM (SELECT *, row_number() OVER (PARTITION BY number ORDER BY seq) AS nth "
                "FROM incoming_documents) i "
                "JOIN documents d ON d.drive_id = ?1 AND d.number = i.number "
                "WHERE d.file_id <> ?2 OR i.nth > 1 ORDER BY i.seq",
                {t_.driveId, t_.fileId}, [&](const Row& row) {
                    if (row.IsNull(1)) {
                        ++t_.result.documentsKnown;
                    } else {
                        auto bytes = row.Bytes(1);
                        differing.push_back({std::uint32_t(row.Int(0)),
                                             std::vector<uchar>(bytes.begin(), bytes.end()),
                                             KeptSign(row, 2)});
                    }
                    return true;
                }))
            return false;
        for (const Differing& d : differing)
            if (!Conflict(t_, d.number, false, d.bytes, d.keptSign)) return false;
        return true;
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

    struct Shape {
        Digest digest;
        std::string word;
    };

    ImportTarget t_;
    std::string words_;
    BlockWords block_;  // of the rows sent: each full block of rows, and the last rows
    bool blockFull_ = false;  // the last row sent ended a block
    CopyRows rows_;
    std::int64_t seq_ = 0;
    std::uint32_t last_ = 0;
    bool ascending_ = true;  // every number greater than the one before: no number twice
    bool copying_ = false;
    std::unordered_map<std::string, Shape, TextHash, std::equal_to<>> shapes_;  // by tag names
};

}  // namespace

bool Arrived(const ImportTarget& t, std::uint32_t number, bool notification,
             std::span<const uchar> bytes, std::size_t& known) {
    bool same = false;
    std::optional<std::uint64_t> keptSign;
    bool ok = t.db.Run(
        notification ? "SELECT bytes, NULL FROM notifications WHERE drive_id = ?1 AND number = ?2"
                     : "SELECT tlv, fiscal_sign FROM documents WHERE drive_id = ?1 AND number = ?2",
        {t.driveId, std::int64_t(number)}, [&](const Row& row) {
            same = SameBytes(row.Bytes(0), bytes);
            keptSign = KeptSign(row, 1);
            return false;
        });
    if (!ok) return false;
    if (same) {
        ++known;
        return true;
    }
    return Conflict(t, number, notification, bytes, keptSign);
}

std::unique_ptr<DocumentImport> DocumentImport::For(const ImportTarget& target) {
    if (target.db.Kind() == Dialect::Sqlite) return std::make_unique<SqliteImport>(target);
    return std::make_unique<PostgresImport>(target);
}

}  // namespace store::detail
