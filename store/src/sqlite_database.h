// The SQLite backend: one database file, opened in WAL mode so that a search reads while an
// import writes; prepared statements are kept for the life of the connection.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "database.h"

namespace store::detail {

// Opens (creating it and its folder when missing) the database file. Null on failure, with the
// reason in `error`.
std::unique_ptr<Database> OpenSqlite(const std::filesystem::path& file, std::string& error);

}  // namespace store::detail
