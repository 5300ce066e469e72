// The SQLite store of the tests: a real database file in a temporary folder of its own.
#include <sqlite3.h>

#include "store_files.h"

namespace store_testing {

bool BackendAvailable(std::string&) {
    return true;
}

store::Location FreshLocation() {
    std::filesystem::path folder = TempFile("store");
    std::filesystem::create_directories(folder);
    return {store::Location::Engine::Sqlite, (folder / "store.sqlite").string(), {}};
}

void EngineSql(const store::Location& location, const std::string& statement) {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(location.target.c_str(), &handle), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(handle, statement.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << statement << ": " << (message != nullptr ? message : "");
    sqlite3_free(message);
    sqlite3_close(handle);
}

}  // namespace store_testing
