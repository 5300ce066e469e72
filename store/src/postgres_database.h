// The PostgreSQL backend over libpq: statements prepared once per connection, values sent as
// parameters (bytes in binary form), results read in binary form.
#pragma once

#include <memory>
#include <string>

#include "database.h"

namespace store::detail {

// Connects with a libpq connection string (URI or key=value); `password` is used when given,
// otherwise libpq's own sources apply (the string, PGPASSWORD, ~/.pgpass). Null on failure,
// with the server's or libpq's message in `error`.
std::unique_ptr<Database> OpenPostgres(const std::string& conninfo, const std::string& password,
                                       std::string& error);

}  // namespace store::detail
