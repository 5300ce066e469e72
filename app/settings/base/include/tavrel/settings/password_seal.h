// The passwords the settings hold (the SMTP password "eml/Password", the store password
// "store/Password"), protected for the current user. One implementation per OS:
//
//   POSIX    "aesgcm1:" + Base64 of a 12-byte nonce, the AES-256-GCM ciphertext and the 16-byte
//            tag, under a key file readable only by the user (created on first use); the
//            authenticated data is "Tavrel " followed by the setting's name.
//   Windows  "dpapi1:" + Base64 of the DPAPI blob (CryptProtectData for the current user); the
//            setting's name is the blob's entropy.
//
// Either way the setting's name is bound in: a sealed value copied to another setting does not
// open. A value sealed on the other system does not open either (its key is not here).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::settings {

inline constexpr std::string_view kAesGcmSealPrefix = "aesgcm1:";
inline constexpr std::string_view kDpapiSealPrefix = "dpapi1:";

// The prefix of the values this system seals.
std::string_view SealPrefix();

// Seals `password` for the setting named `setting` ("eml/Password"). `keyPath` is where the POSIX
// seal keeps its key file (the Windows seal keeps its key with the user's account and ignores
// it). nullopt when the password cannot be sealed (no key can be had, the cipher fails): the
// caller must then not store the password at all.
std::optional<std::string> SealPassword(const std::string& keyPath, std::string_view setting,
                                        std::string_view password);

// Opens a stored value of the setting `setting`: a sealed one is opened, anything else is a
// password stored as plain text and comes back unchanged. nullopt when a sealed value does not
// open (no key, another user's key, another setting's value, changed bytes, sealed on the other
// system).
std::optional<std::string> OpenPassword(const std::string& keyPath, std::string_view setting,
                                        std::string_view stored);

}  // namespace tavrel::settings
