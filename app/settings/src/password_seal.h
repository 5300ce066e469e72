// The SMTP password as it is stored: AES-256-GCM under the user's key file.
//
// Stored form: "aesgcm1:" followed by Base64 of a 12-byte nonce, the ciphertext and the 16-byte
// tag. The setting's name is bound into the tag, so a sealed value copied to another setting does
// not open.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::settings_detail {

inline constexpr std::string_view kSealedPrefix = "aesgcm1:";

// Seals `password` with the key at `keyPath`, creating the key on first use. nullopt when no key
// can be had or the cipher fails: the caller must then not store the password at all.
std::optional<std::string> SealPassword(const std::string& keyPath, std::string_view password);

// Opens a stored value: a sealed one is decrypted, anything else is a password stored as plain
// text and comes back unchanged. nullopt when a sealed value does not open (no key, another
// user's key, changed bytes).
std::optional<std::string> OpenPassword(const std::string& keyPath, std::string_view stored);

}  // namespace tavrel::settings_detail
