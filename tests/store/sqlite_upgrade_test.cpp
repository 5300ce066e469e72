// A SQLite store made by an older program (schema version 1: each document's whole rendered text
// in document_text) opened by this one: upgraded in place, its documents still found by their
// words, new documents found through their values and their shape's names.

#include "saved_reports.h"
#include "store_files.h"
#include "tavrel/keeping.h"

namespace store_testing {

namespace {

// Makes a current store, strips it back to the first schema with raw SQL, and opens it again so
// that the upgrade runs on real rows. One archive and one report go in through the store, the
// handle is closed, and a single batch of statements removes the newer tables and columns and
// leaves one hand-written entry. The checks then compare counts that tell old entries from new
// ones, before and after a second archive is added.
class SqliteUpgradeTest : public StoreFixture {
protected:
    // EngineSql opens a connection of its own for each call and runs the whole string on it. The
    // last INSERT of the batch needs this: last_insert_rowid() belongs to the connection, so in a
    // separate call it would not give document 100's id. sqlite3_exec stops at the first error,
    // leaving the rest of the string undone.
    void Sql(const char* statements) { EngineSql(location, statements); }
};

TEST_F(SqliteUpgradeTest, VersionOneStoreKeepsItsWordsAndTakesNewDocuments) {
    store::ImportResult result;
    ASSERT_TRUE(db->AddFile(Archive("a.fnc", 1, 4), result)) << db->Error();
    store::ImportResult tested;
    // Gives the upgrade a report to find. The batch below drops the drive's report columns but
    // keeps the row in reports, so the result code and hash checked at the end have to be taken
    // from that row. The result is separate because its hash is still needed after the next
    // import.
    ASSERT_TRUE(tavrel::keeping::AddFile(*db, SavedReport(0x42),
                                         tavrel::documents::kDefaultCertificateConstant, tested));
    ASSERT_EQ(tested.outcome, store::ImportResult::Outcome::Added) << tested.reason;
    // The store's own handle goes first, so that the tables are not changed under it. In the
    // batch, drives_page is dropped before the column page because SQLite refuses to drop an
    // indexed column.
    db.reset();
    // What version 1 left: no shapes, no blocks, and entries holding whole texts (here only one
    // document's: the others lose theirs).
    Sql("DROP TABLE block_text; DROP TABLE document_blocks; ALTER TABLE documents DROP COLUMN words;"
        "ALTER TABLE reports DROP COLUMN verdict; ALTER TABLE reports DROP COLUMN reasons;"
        "ALTER TABLE reports DROP COLUMN valid_to; ALTER TABLE reports DROP COLUMN waiting_count;"
        "ALTER TABLE reports DROP COLUMN waiting_since;"
        "ALTER TABLE files DROP COLUMN written_at; ALTER TABLE files DROP COLUMN bench;"
        "ALTER TABLE files DROP COLUMN expected; ALTER TABLE files DROP COLUMN held;"
        "ALTER TABLE reports DROP COLUMN reg_number; ALTER TABLE reports DROP COLUMN user_name;"
        "ALTER TABLE reports DROP COLUMN ffd_current; ALTER TABLE reports DROP COLUMN ffd_drive;"
        "ALTER TABLE reports DROP COLUMN registrations_left;"
        "ALTER TABLE reports DROP COLUMN memory_low;"
        "ALTER TABLE drives DROP COLUMN document_count; ALTER TABLE drives DROP COLUMN first_document;"
        "ALTER TABLE drives DROP COLUMN last_document; ALTER TABLE drives DROP COLUMN last_report;"
        "ALTER TABLE drives DROP COLUMN last_archive;"
        "ALTER TABLE drives DROP COLUMN last_notifications;"
        "ALTER TABLE drives DROP COLUMN report_code;"
        "ALTER TABLE drives DROP COLUMN report_written_at;"
        "ALTER TABLE drives DROP COLUMN report_test_date;"
        "ALTER TABLE drives DROP COLUMN report_bench;"
        "ALTER TABLE drives DROP COLUMN report_verdict;"
        "ALTER TABLE drives DROP COLUMN report_reasons;"
        "ALTER TABLE drives DROP COLUMN report_user_name;"
        "ALTER TABLE drives DROP COLUMN report_valid_to;"
        "ALTER TABLE drives DROP COLUMN report_waiting_count;"
        "ALTER TABLE drives DROP COLUMN report_waiting_since;"
        "ALTER TABLE drives DROP COLUMN report_ffd_current;"
        "ALTER TABLE drives DROP COLUMN report_ffd_drive;"
        "ALTER TABLE drives DROP COLUMN report_registrations_left;"
        "ALTER TABLE drives DROP COLUMN report_memory_low;"
        "ALTER TABLE drives DROP COLUMN report_sha256;"
        "ALTER TABLE drives DROP COLUMN archive_written_at;"
        "ALTER TABLE drives DROP COLUMN archive_bench;"
        "ALTER TABLE drives DROP COLUMN archive_expected;"
        "ALTER TABLE drives DROP COLUMN archive_held;"
        "ALTER TABLE drives DROP COLUMN notifications_written_at;"
        "ALTER TABLE drives DROP COLUMN notifications_bench;"
        "ALTER TABLE drives DROP COLUMN notifications_expected;"
        "ALTER TABLE drives DROP COLUMN notifications_held;"
        "DROP TABLE drive_pages; DROP INDEX drives_page; ALTER TABLE drives DROP COLUMN page;"
        "ALTER TABLE conflicts DROP COLUMN fiscal_sign;"
        "DROP TABLE shape_text; DROP TABLE document_shapes;"
        "INSERT INTO document_text(document_text) VALUES('delete-all');"
        "UPDATE store_meta SET value = 1 WHERE name = 'schema';"
        "INSERT INTO documents(drive_id, number, type, confirmed, tlv, file_id) "
        "  SELECT drive_id, 100, 3, 1, x'00', file_id FROM documents LIMIT 1;"
        "INSERT INTO document_text(rowid, body) "
        "  VALUES(last_insert_rowid(), '[3] Кассовый чек [7] Подтверждение оператора');");

    std::string error;
    db = store::Store::Open(location, error);
    ASSERT_TRUE(db) << error;
    // Only document 100 matches: 'delete-all' emptied the index for documents 1 to 4, and opening
    // the store does not index them again.
    EXPECT_EQ(Found("подтверждение"), 1u) << "the old entry, whole";
    // Each drive's summary is counted once from what the store held; a download kept before
    // has an unknown completeness.
    std::vector<store::DriveRow> drives;
    ASSERT_TRUE(db->Drives(drives)) << db->Error();
    ASSERT_EQ(drives.size(), 1u);
    // Documents 1 to 4 and the inserted 100, counted from the rows since document_count was
    // dropped.
    EXPECT_EQ(drives[0].documents, 5u);
    ASSERT_TRUE(drives[0].lastArchive);
    // Neither true nor false: the columns expected and held were dropped from files.
    EXPECT_EQ(drives[0].lastArchive->Complete(), std::nullopt);
    // The report kept before shows on the drive's line.
    EXPECT_EQ(drives[0].lastResultCode, 0x42u);
    EXPECT_EQ(drives[0].lastReport, tested.sha256);
    ASSERT_TRUE(db->AddFile(Archive("b.fnc", 5, 8), result)) << db->Error();
    EXPECT_EQ(result.documentsNew, 4u);
    // Document 100 by its old entry and documents 5 to 8 by their new ones.
    EXPECT_EQ(Found("подтверждение"), 5u);
    EXPECT_EQ(Found("КАССОВЫЙ чек"), 3u);  // 100, 6 and 7
    // The number is document 6's fiscal sign, 1000000 + 6, and the other word is a name, so one
    // search has to match both kinds of a new document's words.
    EXPECT_EQ(Found("кассовый 1000006"), 1u);
}

}  // namespace

}  // namespace store_testing
