// The password seal of this system (AES-256-GCM under a key file on Linux, DPAPI on Windows).
#include "tavrel/settings/password_seal.h"

#include <gtest/gtest.h>

#include <string>

#include "key_folder.h"

namespace {

using tavrel::settings::OpenPassword;
using tavrel::settings::SealPassword;
using tavrel::settings::SealPrefix;

class PasswordSeal : public KeyFolder {
protected:
    std::string Sealed(std::string_view setting, std::string_view password) {
        const auto sealed = SealPassword(key_, setting, password);
        EXPECT_TRUE(sealed) << setting;
        return sealed.value_or("");
    }
};

TEST_F(PasswordSeal, SealedPasswordsOpenUnderTheirSetting) {
    for (const std::string_view password : {"s3cr3t Пароль=;,", "pg-Пароль", "x", ""}) {
        for (const std::string_view setting : {"eml/Password", "store/Password"}) {
            const std::string sealed = Sealed(setting, password);
            EXPECT_TRUE(sealed.starts_with(SealPrefix())) << sealed;
            if (password.size() > 4) {  // a short one may occur in Base64 by chance
                EXPECT_EQ(sealed.find(password), std::string::npos);
            }
            EXPECT_EQ(OpenPassword(key_, setting, sealed), std::string(password)) << setting;
            // Sealed afresh each time: the same password never gives the same stored text.
            EXPECT_NE(Sealed(setting, password), sealed);
        }
    }
}

TEST_F(PasswordSeal, SealedValueDoesNotOpenUnderAnotherSetting) {
    const std::string mail = Sealed("eml/Password", "s3cr3t Пароль");
    const std::string store = Sealed("store/Password", "pg-Пароль");
    EXPECT_EQ(OpenPassword(key_, "store/Password", mail), std::nullopt);
    EXPECT_EQ(OpenPassword(key_, "eml/Password", store), std::nullopt);
    EXPECT_EQ(OpenPassword(key_, "eml/password", mail), std::nullopt);
}

TEST_F(PasswordSeal, ChangedBytesDoNotOpen) {
    const std::string sealed = Sealed("eml/Password", "s3cr3t Пароль");
    const std::size_t body = SealPrefix().size();
    // One character changed at the start, in the cipher text and in the tag at the end (DPAPI
    // blobs carry fixed header fields in the middle that Wine does not check).
    for (const std::size_t at : {body + 2, sealed.size() - 30, sealed.size() - 6}) {
        std::string changed = sealed;
        changed[at] = changed[at] == 'A' ? 'B' : 'A';
        EXPECT_EQ(OpenPassword(key_, "eml/Password", changed), std::nullopt) << at;
    }
    EXPECT_EQ(OpenPassword(key_, "eml/Password", sealed.substr(0, sealed.size() - 8)),
              std::nullopt);
    for (const std::string_view body : {"", "not base64!", "AAAA"}) {
        EXPECT_EQ(OpenPassword(key_, "eml/Password", std::string(SealPrefix()) += body),
                  std::nullopt)
            << body;
    }
}

TEST_F(PasswordSeal, PlainTextValuesComeBackUnchanged) {
    for (const std::string_view plain : {"plain-old", "", "Пароль", "aesgcm1", "dpapi1 x"}) {
        EXPECT_EQ(OpenPassword(key_, "eml/Password", plain), std::string(plain));
    }
}

// A value sealed on the other system (or a damaged one with a seal's prefix) is not a password
// to be used as it reads.
TEST_F(PasswordSeal, ValueSealedElsewhereDoesNotOpen) {
    for (const std::string_view prefix :
         {tavrel::settings::kAesGcmSealPrefix, tavrel::settings::kDpapiSealPrefix}) {
        const std::string value = std::string(prefix) + "ZGVmZ2hpamtsbW5vOyi9FEqddk6hsu85WrXU";
        EXPECT_EQ(OpenPassword(key_, "eml/Password", value), std::nullopt) << prefix;
    }
}

}  // namespace
