// What the settings command needs to know of a store's URL (store/store.h on Linux; the Windows
// build has no store: a URL is kept as typed there).
#pragma once

#include <string>

namespace tavrel::cli {

// Whether the URL carries a password.
bool StoreUrlHasPassword(const std::string& url);
// The URL as it is kept: a SQLite file by its absolute path.
std::string StoreUrlToKeep(const std::string& url);
// The URL with its password shown as ***.
std::string MaskedStoreUrl(const std::string& url);
// The PostgreSQL store a password belongs to ("host:port:dbname:user"); empty for any other.
std::string StorePasswordScope(const std::string& url);

}  // namespace tavrel::cli
