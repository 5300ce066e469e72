// PostgreSQL stores made by older programs (schema version 1: the server's stemmed words in
// document_text; version 2: every word of each document indexed in document_words) opened by this
// one: upgraded in place, their documents still found by their words, new documents found by the
// words this program makes.

#include "saved_reports.h"
#include "store_files.h"
#include "tavrel/keeping.h"

namespace store_testing {

namespace {

class PostgresUpgradeTest : public StoreFixture {
protected:
    void Sql(const std::string& statement) { EngineSql(location, statement); }

    // Documents 1..12 as a store of `version` holds them, without any words yet.
    void OlderStore(int version) {
        store::ImportResult result;
        ASSERT_TRUE(db->AddFile(Archive("a.fnc", 1, 12), result)) << db->Error();
        store::ImportResult tested;
        ASSERT_TRUE(tavrel::keeping::AddFile(*db, SavedReport(0x42),
                                             tavrel::documents::kDefaultCertificateConstant, tested));
        ASSERT_EQ(tested.outcome, store::ImportResult::Outcome::Added) << tested.reason;
        reportSha256 = tested.sha256;
        db.reset();
        Sql("DROP TABLE document_blocks, document_shapes");
        Sql("ALTER TABLE reports DROP COLUMN verdict, DROP COLUMN reasons, DROP COLUMN valid_to, "
            "DROP COLUMN waiting_count, DROP COLUMN waiting_since, DROP COLUMN reg_number, "
            "DROP COLUMN user_name, DROP COLUMN ffd_current, DROP COLUMN ffd_drive, "
            "DROP COLUMN registrations_left, DROP COLUMN memory_low");
        Sql("ALTER TABLE files DROP COLUMN written_at, DROP COLUMN bench, DROP COLUMN expected, "
            "DROP COLUMN held");
        Sql("ALTER TABLE drives DROP COLUMN document_count, DROP COLUMN first_document, "
            "DROP COLUMN last_document, DROP COLUMN last_report, DROP COLUMN last_archive, "
            "DROP COLUMN last_notifications, DROP COLUMN report_code, "
            "DROP COLUMN report_written_at, DROP COLUMN report_test_date, "
            "DROP COLUMN report_bench, DROP COLUMN report_verdict, DROP COLUMN report_reasons, "
            "DROP COLUMN report_user_name, DROP COLUMN report_valid_to, "
            "DROP COLUMN report_waiting_count, DROP COLUMN report_waiting_since, "
            "DROP COLUMN report_ffd_current, DROP COLUMN report_ffd_drive, "
            "DROP COLUMN report_registrations_left, DROP COLUMN report_memory_low, "
            "DROP COLUMN report_sha256, DROP COLUMN archive_written_at, "
            "DROP COLUMN archive_bench, DROP COLUMN archive_expected, DROP COLUMN archive_held, "
            "DROP COLUMN notifications_written_at, DROP COLUMN notifications_bench, "
            "DROP COLUMN notifications_expected, DROP COLUMN notifications_held");
        Sql("DROP TABLE drive_pages");
        Sql("ALTER TABLE drives DROP COLUMN page");
        Sql("ALTER TABLE conflicts DROP COLUMN fiscal_sign");
        Sql("ALTER TABLE documents DROP COLUMN words, "
            "ADD FOREIGN KEY (drive_id) REFERENCES drives(id), "
            "ADD FOREIGN KEY (file_id) REFERENCES files(id)");
        if (version == 2) {
            Sql("CREATE TABLE document_words(document_id BIGINT PRIMARY KEY, words TSVECTOR NOT NULL)");
            Sql("CREATE INDEX document_words_words ON document_words USING GIN(words)");
        }
        Sql("UPDATE store_meta SET value = " + std::to_string(version) + " WHERE name = 'schema'");
    }

    void Reopen() {
        std::string error;
        db = store::Store::Open(location, error);
        ASSERT_TRUE(db) << error;
    }

    std::string reportSha256;  // of the report OlderStore keeps
};

TEST_F(PostgresUpgradeTest, VersionOneStoreKeepsItsWordsAndTakesNewDocuments) {
    OlderStore(1);
    // Version 1 kept the server's stemmed words in document_text (here only document 3's, a
    // receipt).
    Sql("INSERT INTO document_text(document_id, words) SELECT id, "
        "to_tsvector('russian', 'Кассовый чек') FROM documents WHERE number = 3");
    Reopen();
    EXPECT_EQ(Found("кассовые"), 1u) << "the old words, stemmed as before";
    std::vector<store::DriveRow> drives;
    ASSERT_TRUE(db->Drives(drives)) << db->Error();
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].documents, 12u);
    ASSERT_TRUE(drives[0].lastArchive);
    EXPECT_EQ(drives[0].lastArchive->Complete(), std::nullopt);
    // The report kept before shows on the drive's line.
    EXPECT_EQ(drives[0].lastResultCode, 0x42u);
    EXPECT_EQ(drives[0].lastReport, reportSha256);
    store::ImportResult result;
    ASSERT_TRUE(db->AddFile(Archive("b.fnc", 13, 16), result)) << db->Error();
    EXPECT_EQ(result.documentsNew, 4u);
    // Document 3 by its old words, receipts 14 and 15 by the new ones.
    EXPECT_EQ(Found("чек"), 3u);
    EXPECT_EQ(Found("1000015"), 1u);
}

TEST_F(PostgresUpgradeTest, VersionTwoStoreKeepsItsWordsAndTakesNewDocuments) {
    OlderStore(2);
    // Version 2 kept every word of a document's text, the tags' names too, indexed per document
    // (here only document 3's).
    Sql("INSERT INTO document_words(document_id, words) SELECT id, "
        "array_to_tsvector('{кассовый,чек,подтверждение,1000003}') FROM documents WHERE number = 3");
    Reopen();
    EXPECT_EQ(Found("подтверждение 1000003"), 1u);
    store::ImportResult result;
    ASSERT_TRUE(db->AddFile(Archive("b.fnc", 13, 16), result)) << db->Error();
    EXPECT_EQ(result.documentsNew, 4u);
    EXPECT_EQ(Found("подтверждение"), 5u);
    EXPECT_EQ(Found("КАССОВЫЙ чек"), 3u);  // 3, 14 and 15
    EXPECT_EQ(Found("кассовый 1000015"), 1u);
}

}  // namespace

}  // namespace store_testing
