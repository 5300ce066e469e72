// The PostgreSQL store of the tests: a fresh database on the real server that CTest starts
// before these tests (postgres_server.sh) and stops after them.
#include <libpq-fe.h>
#include <unistd.h>

#include "store_files.h"

namespace store_testing {

namespace {

std::string ServerInfo() {
    std::ifstream in(TAVREL_PG_INFO);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

bool BackendAvailable(std::string& why) {
    std::string info = ServerInfo();
    if (info.empty()) {
        why = std::string("no PostgreSQL server: ") + TAVREL_PG_INFO +
              " is missing (CTest starts one with tests/store/postgres_server.sh)";
        return false;
    }
    PGconn* conn = PQconnectdb((info + " dbname=postgres").c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (!ok) why = PQerrorMessage(conn);
    PQfinish(conn);
    return ok;
}

store::Location FreshLocation() {
    static int counter = 0;
    std::string info = ServerInfo();
    std::string name = "tavrel_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    PGconn* conn = PQconnectdb((info + " dbname=postgres").c_str());
    // The name is made here from numbers only.
    PGresult* r = PQexec(conn, ("CREATE DATABASE " + name).c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(conn);
    PQclear(r);
    PQfinish(conn);
    return {store::Location::Engine::Postgres, info + " dbname=" + name, {}};
}

void EngineSql(const store::Location& location, const std::string& statement) {
    PGconn* conn = PQconnectdb(location.target.c_str());
    PGresult* r = PQexec(conn, statement.c_str());
    EXPECT_TRUE(PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK)
        << statement << ": " << PQerrorMessage(conn);
    PQclear(r);
    PQfinish(conn);
}

}  // namespace store_testing
