/*
 * Computes SHA-256 digests through OpenSSL's EVP interface and converts them to hex and back. Hex
 * is written in lower case, while either case is read, so a digest survives the round trip through
 * DigestHex and DigestFromHex. Reading a file or parsing hex can fail and then gives nothing
 * instead of a partial digest.
 */
#include "sha256.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace store::detail {

std::optional<Digest> FileSha256(const std::filesystem::path& file) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), std::fclose);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!in || !ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<uchar> block(1 << 16);
    while (std::size_t got = std::fread(block.data(), 1, block.size(), in.get()))
        if (EVP_DigestUpdate(ctx.get(), block.data(), got) != 1) return std::nullopt;
    // fread returns 0 at the end and on an error alike; without this test a file that broke off
    // halfway would get the digest of its first part.
    if (std::ferror(in.get()) != 0) return std::nullopt;
    Digest digest{};
    unsigned size = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1 || size != digest.size())
        return std::nullopt;
    return digest;
}

Digest Sha256(std::string_view bytes) {
    Digest digest{};
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), nullptr, EVP_sha256(), nullptr);
    return digest;
}

void DigestHex(std::span<const uchar> digest, std::string& hex) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex.resize(digest.size() * 2);  // the string's own room when it has enough
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // High half first: the byte 0xAF becomes "af".
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
}

std::string DigestHex(std::span<const uchar> digest) {
    std::string hex;
    DigestHex(digest, hex);
    return hex;
}

std::optional<Digest> DigestFromHex(std::string_view hex) {
    // Two digits for each of the 32 bytes; this also keeps the index 2 * i + 1 within the text.
    if (hex.size() != 64) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        digest[i] = uchar(hi << 4 | lo);
    }
    return digest;
}

}  // namespace store::detail
