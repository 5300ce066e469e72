// The SQLite backend: one database file, opened in WAL mode so that a search reads while an
// import writes; prepared statements are kept for the life of the connection.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "database.h"

namespace store::detail {

// Create: the file is made when missing (in a folder that exists). Write: the file must exist. Read: the
// file must exist and is only read (a search takes no lock that an import would wait for).
enum class SqliteAccess { Create, Write, Read };

// Opens the database file. Null on failure, with the reason in `error`.
std::unique_ptr<Database> OpenSqlite(const std::filesystem::path& file, SqliteAccess access,
                                     std::string& error);

}  // namespace store::detail
