// The per-user key file of the POSIX password seal: 32 random bytes, readable and writable only
// by its owner.
#pragma once

#include <array>
#include <string>

namespace tavrel::settings::detail {

using SecretKey = std::array<unsigned char, 32>;

enum class KeyFileStatus {
    Ok,
    Missing,  // no file there yet
    Bad,      // not a regular file of this user, wrong size, or unreadable
};

// Reads the key. A file that others may read is first made private to its owner.
KeyFileStatus ReadKeyFile(const std::string& path, SecretKey& key);

// Creates the file with `key`, private to the user from the first byte on; its folder is made
// when needed. False when the file already exists or cannot be written (a partial file is
// removed).
bool CreateKeyFile(const std::string& path, const SecretKey& key);

}  // namespace tavrel::settings::detail
