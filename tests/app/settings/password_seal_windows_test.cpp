// The Windows seal is plain DPAPI: what it stores opens with CryptUnprotectData for the same
// user, with the setting's name as the entropy.
#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavrel/settings/password_seal.h"

namespace {

TEST(WindowsSeal, StoredFormIsADpapiBlobWithTheSettingAsEntropy) {
    EXPECT_EQ(tavrel::settings::SealPrefix(), "dpapi1:");
    const auto sealed = tavrel::settings::SealPassword("", "eml/Password", "Пароль");
    ASSERT_TRUE(sealed);
    ASSERT_TRUE(sealed->starts_with("dpapi1:"));
    const std::string text = sealed->substr(7);

    DWORD size = 0;
    ASSERT_TRUE(CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()),
                                     CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr));
    std::vector<BYTE> blob(size);
    ASSERT_TRUE(CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()),
                                     CRYPT_STRING_BASE64, blob.data(), &size, nullptr, nullptr));
    DATA_BLOB in{size, blob.data()};
    char setting[] = "eml/Password";
    DATA_BLOB entropy{sizeof(setting) - 1, reinterpret_cast<BYTE*>(setting)};
    DATA_BLOB out{};
    ASSERT_TRUE(CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr,
                                   CRYPTPROTECT_UI_FORBIDDEN, &out));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.pbData), out.cbData), "Пароль");
    LocalFree(out.pbData);
}

}  // namespace
