// The Windows build has no archive store: its URL is kept and shown as typed.
#include "store_url.h"

namespace tavrel::cli {

bool StoreUrlHasPassword(const std::string&) {
    return false;
}

std::string StoreUrlToKeep(const std::string& url) {
    return url;
}

std::string MaskedStoreUrl(const std::string& url) {
    return url;
}

std::string StorePasswordScope(const std::string&) {
    return {};
}

}  // namespace tavrel::cli
