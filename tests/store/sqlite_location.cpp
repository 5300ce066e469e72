// The SQLite store of the tests: a real database file in a temporary folder of its own.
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

}  // namespace store_testing
