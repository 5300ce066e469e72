// The POSIX seal: AES-256-GCM (OpenSSL) under the user's key file.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <vector>

#include "../key_file.h"
#include "../seal_system.h"
#include "tavrel/settings/password_seal.h"

namespace tavrel::settings {
namespace detail {
namespace {

// The decoded value is laid out as nonce, ciphertext, tag. The ciphertext is as long as the
// password, so an 8-byte password gives 12 + 8 + 16 = 36 bytes. Changing either size makes values
// already stored unreadable.
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The pointer is null when OpenSSL cannot allocate a context; both callers test it before the
// first cipher call.
CipherCtx NewCtx() {
    return CipherCtx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

const unsigned char* Bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// The additional authenticated data: binds the value to its setting.
std::string Context(std::string_view setting) {
    // Sealing and opening must build identical bytes here, for example "Tavrel eml/Password". A
    // different text makes the tag check in OpenOnSystem fail.
    return "Tavrel " + std::string(setting);
}

std::string Base64(const std::vector<unsigned char>& bytes) {
    // Four characters for every started group of three bytes: 36 bytes give 48 characters, and 37
    // give 52. EVP_EncodeBlock also writes a terminating zero, which lands on the string's own
    // terminator.
    std::string out((bytes.size() + 2) / 3 * 4, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                    static_cast<int>(bytes.size()));
    return out;
}

// Strict Base64 with '=' fill; nullopt for anything else.
std::optional<std::vector<unsigned char>> FromBase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), Bytes(text), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    std::size_t fill = 0;
    while (fill < 2 && text[text.size() - 1 - fill] == '=') ++fill;
    // EVP_DecodeBlock counts three bytes for every four characters and decodes '=' as zero bits,
    // so the fill has to be taken off. "QUI=" returns 3, has one '=' and leaves 2 bytes. Without
    // this the tag would be taken from the wrong place.
    out.resize(static_cast<std::size_t>(n) - fill);
    return out;
}

// Gets the key for sealing, creating it only when no file exists. OpenOnSystem does not use this,
// because a newly made key could not open an older value.
std::optional<SecretKey> KeyForSealing(const std::string& path) {
    SecretKey key;
    switch (ReadKeyFile(path, key)) {
        case KeyFileStatus::Ok:
            return key;
        case KeyFileStatus::Bad:
            return std::nullopt;  // never replace a key: older sealed values depend on it
        case KeyFileStatus::Missing:
            break;
    }
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return std::nullopt;
    // The new key is used only once CreateKeyFile has it on disk, so no value is sealed under a
    // key that was never kept. If creation fails, the read below overwrites the generated key with
    // the one in the file.
    if (CreateKeyFile(path, key)) return key;
    // Another process may have made it in the meantime.
    if (ReadKeyFile(path, key) == KeyFileStatus::Ok) return key;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> SealOnSystem(const std::string& keyPath, std::string_view setting,
                                        std::string_view password) {
    const auto key = KeyForSealing(keyPath);
    if (!key) return std::nullopt;
    std::vector<unsigned char> out(kNonceSize + password.size() + kTagSize);
    unsigned char* nonce = out.data();
    unsigned char* cipher = nonce + kNonceSize;
    // GCM requires that a nonce is not reused under the same key, so each call draws a new one.
    // Sealing the same password twice therefore gives different texts.
    if (RAND_bytes(nonce, kNonceSize) != 1) return std::nullopt;

    const std::string context = Context(setting);
    CipherCtx ctx = NewCtx();
    int len = 0, fin = 0;
    // The order is fixed by GCM: key and nonce, then the context (a null output marks it as
    // authenticated data), then the password. The tag can be fetched only after
    // EVP_EncryptFinal_ex. The second update overwrites `len`, so it then counts ciphertext bytes
    // only.
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, Bytes(context),
                          static_cast<int>(context.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipher, &len, Bytes(password),
                          static_cast<int>(password.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), cipher + len, &fin) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + password.size()) !=
            1) {
        return std::nullopt;
    }
    return Base64(out);
}

std::optional<std::string> OpenOnSystem(const std::string& keyPath, std::string_view setting,
                                        std::string_view sealed) {
    const auto decoded = FromBase64(sealed);
    // Anything under 28 bytes cannot hold nonce and tag, and would make cipherSize negative.
    // Exactly 28 bytes means an empty ciphertext and can open to an empty password.
    if (!decoded || decoded->size() < kNonceSize + kTagSize) return std::nullopt;
    SecretKey key;
    if (ReadKeyFile(keyPath, key) != KeyFileStatus::Ok) return std::nullopt;

    const unsigned char* data = decoded->data();
    const int cipherSize = static_cast<int>(decoded->size()) - kNonceSize - kTagSize;
    const unsigned char* cipher = data + kNonceSize;
    // Copied because the control call takes a non-const pointer, while the decoded bytes are const
    // here.
    std::vector<unsigned char> tag(cipher + cipherSize, cipher + cipherSize + kTagSize);
    std::string plain(static_cast<std::size_t>(cipherSize), '\0');

    const std::string context = Context(setting);
    CipherCtx ctx = NewCtx();
    int len = 0, fin = 0;
    // EVP_DecryptUpdate fills `plain` before anything has been verified. Only EVP_DecryptFinal_ex
    // compares the tag, which must be set before it, so `plain` may be returned only after that
    // call succeeds.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), data) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, Bytes(context),
                          static_cast<int>(context.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, cipher,
                          cipherSize) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len,
                            &fin) != 1) {
        return std::nullopt;
    }
    return plain;
}

}  // namespace detail

// SealPassword puts this in front of the text and OpenPassword cuts it off. If the constant
// changed, values stored with the old prefix would be taken for plain-text passwords.
std::string_view SealPrefix() {
    return kAesGcmSealPrefix;
}

}  // namespace tavrel::settings
