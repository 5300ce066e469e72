// SHA-256 of a whole file, read in blocks, or of bytes in memory (OpenSSL); digests as hex.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "quillet/types.h"

namespace store::detail {

using Digest = std::array<uchar, 32>;

// Nothing when the file cannot be read.
std::optional<Digest> FileSha256(const std::filesystem::path& file);
Digest Sha256(std::string_view bytes);
std::string DigestHex(std::span<const uchar> digest);
void DigestHex(std::span<const uchar> digest, std::string& hex);
std::optional<Digest> DigestFromHex(std::string_view hex);

}  // namespace store::detail
