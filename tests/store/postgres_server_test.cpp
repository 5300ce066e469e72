// The PostgreSQL store as a centre runs it: a role that may only read still searches, and the
// store's own timeouts give way to the connection string's.
#include <libpq-fe.h>
#include <unistd.h>

#include "cli_run.h"
#include "store_files.h"

namespace store_testing {
namespace {

class PostgresServerTest : public StoreFixture {
protected:
    // Runs `sql` as the tests' superuser on the test's database.
    void Admin(const std::string& sql) {
        if (admin_ == nullptr) admin_ = PQconnectdb(location.target.c_str());
        PGresult* r = PQexec(admin_, sql.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << sql << ": " << PQerrorMessage(admin_);
        PQclear(r);
    }
    void TearDown() override {
        if (admin_ != nullptr) PQfinish(admin_);
    }
    PGconn* admin_ = nullptr;
};

TEST_F(PostgresServerTest, RoleWithSelectRightsOnlySearches) {
    store::ImportResult result;
    ASSERT_TRUE(db->AddFile(Archive("a.fnc", 1, 12), result)) << db->Error();
    static int counter = 0;
    const std::string role = "tavrel_reader_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    Admin("CREATE ROLE " + role + " LOGIN");
    Admin("GRANT USAGE ON SCHEMA public TO " + role);
    Admin("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role);
    store::Location reader = location;
    reader.target += " user=" + role;
    for (auto access : {store::Store::Access::Read, store::Store::Access::Create}) {
        std::string error;
        auto opened = store::Store::Open(reader, error, access);
        ASSERT_TRUE(opened) << error;
        store::DocumentQuery query;
        query.text = "чек";
        std::vector<store::DocumentRow> rows;
        ASSERT_TRUE(opened->Find(query, rows)) << opened->Error();
        EXPECT_EQ(rows.size(), 6u);
        std::vector<store::DriveRow> drives;
        ASSERT_TRUE(opened->Drives(drives)) << opened->Error();
        EXPECT_EQ(drives.size(), 1u);
        // Keeping needs the writer's rights: refused by the server, the store as it was.
        EXPECT_FALSE(opened->AddFile(Archive("b.fnc", 13, 14), result));
        EXPECT_NE(opened->Error().find("permission denied"), std::string::npos) << opened->Error();
    }
    Ran found = Cli("store find --text чек --db " + Quote(reader.target), true);
    EXPECT_EQ(found.status, 0) << found.out;
    EXPECT_NE(found.out.find("Найдено документов: 6"), std::string::npos) << found.out;
}

// A lock held by a program that hangs: the import gives up after the lock_timeout that the
// connection string chose (the store's own default is a minute).
TEST_F(PostgresServerTest, ConnectionStringChoosesTheLockTimeout) {
    Admin("BEGIN");
    Admin("LOCK TABLE drives IN ACCESS EXCLUSIVE MODE");
    store::Location impatient = location;
    impatient.target += " options='-c lock_timeout=500ms'";
    std::string error;
    auto opened = store::Store::Open(impatient, error);
    ASSERT_TRUE(opened) << error;
    store::ImportResult result;
    EXPECT_FALSE(opened->AddFile(Archive("a.fnc", 1, 3), result));
    EXPECT_NE(opened->Error().find("lock timeout"), std::string::npos) << opened->Error();
    Admin("ROLLBACK");
    EXPECT_TRUE(opened->AddFile(Archive("a.fnc", 1, 3), result)) << opened->Error();
}

}  // namespace
}  // namespace store_testing
