// A PostgreSQL store made by an older program (schema version 1: the server's stemmed words in
// document_text) opened by this one: upgraded in place, its documents still found by their words,
// new documents found by the words this program makes.
#include <libpq-fe.h>

#include "store_files.h"

namespace store_testing {

namespace {

class PostgresUpgradeTest : public StoreFixture {
protected:
    void Sql(const std::string& statement) {
        PGconn* conn = PQconnectdb(location.target.c_str());
        PGresult* r = PQexec(conn, statement.c_str());
        EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
            << statement << ": " << PQerrorMessage(conn);
        PQclear(r);
        PQfinish(conn);
    }
};

TEST_F(PostgresUpgradeTest, VersionOneStoreKeepsItsWordsAndTakesNewDocuments) {
    store::ImportResult result;
    ASSERT_TRUE(db->AddFile(Archive("a.fnc", 1, 12), result)) << db->Error();
    db.reset();
    // What version 1 left: no document_words, the stemmed words of each document in
    // document_text (here only document 3's, a receipt).
    Sql("DROP TABLE document_words");
    Sql("UPDATE store_meta SET value = 1 WHERE name = 'schema'");
    Sql("INSERT INTO document_text(document_id, words) SELECT id, "
        "to_tsvector('russian', 'Кассовый чек') FROM documents WHERE number = 3");

    std::string error;
    db = store::Store::Open(location, error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(Found("кассовые"), 1u) << "the old words, stemmed as before";
    ASSERT_TRUE(db->AddFile(Archive("b.fnc", 13, 16), result)) << db->Error();
    EXPECT_EQ(result.documentsNew, 4u);
    // Document 3 by its old words, receipts 14 and 15 by the new ones.
    EXPECT_EQ(Found("чек"), 3u);
    EXPECT_EQ(Found("1000015"), 1u);
}

}  // namespace

}  // namespace store_testing
