#include "tavrel/settings/password_seal.h"

#include "seal_system.h"

namespace tavrel::settings {

std::optional<std::string> SealPassword(const std::string& keyPath, std::string_view setting,
                                        std::string_view password) {
    auto sealed = detail::SealOnSystem(keyPath, setting, password);
    if (!sealed) return std::nullopt;
    return std::string(SealPrefix()) + *sealed;
}

std::optional<std::string> OpenPassword(const std::string& keyPath, std::string_view setting,
                                        std::string_view stored) {
    if (stored.starts_with(SealPrefix())) {
        return detail::OpenOnSystem(keyPath, setting, stored.substr(SealPrefix().size()));
    }
    // Sealed elsewhere: its key is not on this system, and it is no password as it reads.
    if (stored.starts_with(kAesGcmSealPrefix) || stored.starts_with(kDpapiSealPrefix)) {
        return std::nullopt;
    }
    return std::string(stored);
}

}  // namespace tavrel::settings
