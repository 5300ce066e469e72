/*
 * Hands questions about a store's URL on to the store library. Only the form to keep is worked out
 * here, and only for a SQLite file.
 */
#include "store_url.h"

#include <filesystem>
#include <system_error>

#include "store/store.h"

namespace tavrel::cli {

bool StoreUrlHasPassword(const std::string& url) {
    return store::HasPassword(url);
}

std::string StoreUrlToKeep(const std::string& url) {
    const store::Location location = store::ParseLocation(url);
    if (location.engine != store::Location::Engine::Sqlite || location.target.empty()) return url;
    std::error_code ec;
    // A relative path depends on the current folder, so it is resolved now; on an error the URL
    // stays as given.
    const std::filesystem::path path = std::filesystem::absolute(location.target, ec);
    return ec ? url : path.lexically_normal().string();
}

std::string MaskedStoreUrl(const std::string& url) {
    return store::MaskPassword(url);
}

std::string StorePasswordScope(const std::string& url) {
    return store::PasswordScope(url);
}

}  // namespace tavrel::cli
