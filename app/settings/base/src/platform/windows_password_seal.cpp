// The Windows seal: DPAPI for the current user (crypt32). The key stays with the user's account;
// the setting's name is the entropy, so a value opens only under the setting it was sealed for.
#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <memory>
#include <vector>

#include "../seal_system.h"
#include "tavrel/settings/password_seal.h"

namespace tavrel::settings {
namespace detail {
namespace {

// DPAPI allocates its output blob itself and expects the caller to release it with LocalFree, not
// delete.
struct LocalFreer {
    void operator()(BYTE* p) const { LocalFree(p); }
};
using LocalBytes = std::unique_ptr<BYTE, LocalFreer>;

// Copies nothing: the blob points into `bytes`, which must outlive it. The const is cast away only
// because DATA_BLOB has a non-const pointer; it is used here for input blobs.
DATA_BLOB Blob(std::string_view bytes) {
    return DATA_BLOB{static_cast<DWORD>(bytes.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

std::optional<std::string> Base64(const DATA_BLOB& blob) {
    constexpr DWORD kFlags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD size = 0;
    // The first call, with no buffer, reports the size including the terminating zero; the second
    // reports it without. Three bytes give 5, then 4, which is why the text is resized afterwards.
    if (!CryptBinaryToStringA(blob.pbData, blob.cbData, kFlags, nullptr, &size)) {
        return std::nullopt;
    }
    std::string text(size, '\0');
    if (!CryptBinaryToStringA(blob.pbData, blob.cbData, kFlags, text.data(), &size)) {
        return std::nullopt;
    }
    text.resize(size);  // without the terminating zero
    return text;
}

std::optional<std::vector<BYTE>> FromBase64(std::string_view text) {
    // CryptStringToBinaryA takes a length of 0 to mean a zero-terminated string, so an empty view
    // must be stopped before the call.
    if (text.empty()) return std::nullopt;
    const auto length = static_cast<DWORD>(text.size());
    DWORD size = 0;
    if (!CryptStringToBinaryA(text.data(), length, CRYPT_STRING_BASE64, nullptr, &size, nullptr,
                              nullptr)) {
        return std::nullopt;
    }
    // Asks for the size first, then decodes into a buffer of that size; the last resize keeps just
    // the bytes reported as written.
    std::vector<BYTE> bytes(size);
    if (!CryptStringToBinaryA(text.data(), length, CRYPT_STRING_BASE64, bytes.data(), &size,
                              nullptr, nullptr)) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace

std::optional<std::string> SealOnSystem(const std::string&, std::string_view setting,
                                        std::string_view password) {
    DATA_BLOB in = Blob(password);
    DATA_BLOB entropy = Blob(setting);
    DATA_BLOB out{};
    // CRYPTPROTECT_UI_FORBIDDEN makes the call fail instead of showing a prompt. The entropy must
    // be the same bytes again when opening, so renaming a setting makes its stored value
    // unreadable.
    if (!CryptProtectData(&in, L"Tavrel", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out)) {
        return std::nullopt;
    }
    // Takes ownership only after success, when DPAPI has set the pointer. Base64 makes its own
    // copy before the blob is freed on return.
    const LocalBytes owned(out.pbData);
    return Base64(out);
}

std::optional<std::string> OpenOnSystem(const std::string&, std::string_view setting,
                                        std::string_view sealed) {
    auto bytes = FromBase64(sealed);
    if (!bytes) return std::nullopt;
    DATA_BLOB in{static_cast<DWORD>(bytes->size()), bytes->data()};
    DATA_BLOB entropy = Blob(setting);
    DATA_BLOB out{};
    // Fails when the entropy, the user or the bytes do not match those of the sealing; the caller
    // then gets nullopt.
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out)) {
        return std::nullopt;
    }
    const LocalBytes owned(out.pbData);
    std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // The decrypted buffer is wiped before `owned` frees it, and after `plain` has taken its copy.
    // SecureZeroMemory is used because the compiler may not drop it, as it may a plain memset.
    SecureZeroMemory(out.pbData, out.cbData);
    return plain;
}

}  // namespace detail

std::string_view SealPrefix() {
    return kDpapiSealPrefix;
}

}  // namespace tavrel::settings
