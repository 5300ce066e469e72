// The store's schema, one version number for both engines, kept in the table store_meta and
// upgraded in place when a newer program opens an older store.
#pragma once

#include <string>

#include "database.h"

namespace store::detail {

inline constexpr int kSchemaVersion = 7;

// The version of the store's schema, read without taking any lock (a search must not wait for an
// import): 0 for a database without a store. False with a Russian message in `error` when it
// cannot be read.
bool ReadSchemaVersion(Database& db, int& version, std::string& error);

// What to say of a store of a newer `version` than this program knows.
std::string NewerSchemaMessage(int version);

// Creates or upgrades the schema in one transaction. False with a Russian message in `error`
// when the store was made by a newer program or a statement fails.
bool PrepareSchema(Database& db, std::string& error);

}  // namespace store::detail
