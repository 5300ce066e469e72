#include "password_seal.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QByteArray>
#include <memory>
#include <vector>

#include "key_file.h"

namespace tavrel::settings_detail {
namespace {

constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr std::string_view kContext = "Tavrel eml/Password";  // additional authenticated data

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx NewCtx() {
    return CipherCtx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

const unsigned char* Bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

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
    if (CreateKeyFile(path, key)) return key;
    // Another process may have made it in the meantime.
    if (ReadKeyFile(path, key) == KeyFileStatus::Ok) return key;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> SealPassword(const std::string& keyPath, std::string_view password) {
    const auto key = KeyForSealing(keyPath);
    if (!key) return std::nullopt;
    std::vector<unsigned char> out(kNonceSize + password.size() + kTagSize);
    unsigned char* nonce = out.data();
    unsigned char* cipher = nonce + kNonceSize;
    if (RAND_bytes(nonce, kNonceSize) != 1) return std::nullopt;

    CipherCtx ctx = NewCtx();
    int len = 0, fin = 0;
    if (!ctx ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, Bytes(kContext),
                          static_cast<int>(kContext.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipher, &len, Bytes(password),
                          static_cast<int>(password.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), cipher + len, &fin) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + password.size()) !=
            1) {
        return std::nullopt;
    }
    const QByteArray b64 =
        QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(out.size()))
            .toBase64();
    return std::string(kSealedPrefix) + b64.toStdString();
}

std::optional<std::string> OpenPassword(const std::string& keyPath, std::string_view stored) {
    if (!stored.starts_with(kSealedPrefix)) return std::string(stored);
    stored.remove_prefix(kSealedPrefix.size());
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(stored.data(), static_cast<qsizetype>(stored.size())),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize) return std::nullopt;
    SecretKey key;
    if (ReadKeyFile(keyPath, key) != KeyFileStatus::Ok) return std::nullopt;

    const auto* data = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    const int cipherSize = static_cast<int>(decoded.decoded.size()) - kNonceSize - kTagSize;
    const unsigned char* cipher = data + kNonceSize;
    std::vector<unsigned char> tag(cipher + cipherSize, cipher + cipherSize + kTagSize);
    std::string plain(static_cast<std::size_t>(cipherSize), '\0');

    CipherCtx ctx = NewCtx();
    int len = 0, fin = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), data) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, Bytes(kContext),
                          static_cast<int>(kContext.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, cipher,
                          cipherSize) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len,
                            &fin) != 1) {
        return std::nullopt;
    }
    return plain;
}

}  // namespace tavrel::settings_detail
