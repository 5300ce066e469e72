// The POSIX seal's stored form and key file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "key_folder.h"
#include "tavrel/settings/password_seal.h"

namespace {

namespace fs = std::filesystem;
using tavrel::settings::OpenPassword;

using PosixSeal = KeyFolder;

// Values stored by earlier builds keep opening: key bytes 0..31, nonce bytes 100..111, the SMTP
// password "s3cr3t Пароль" sealed with the authenticated data "Tavrel eml/Password".
TEST_F(PosixSeal, StoredFormIsUnchanged) {
    EXPECT_EQ(tavrel::settings::SealPrefix(), "aesgcm1:");
    fs::create_directories(fs::path(key_).parent_path());
    {
        std::ofstream key(key_, std::ios::binary);
        for (char b = 0; b < 32; ++b) key.put(b);
    }
    fs::permissions(key_, fs::perms::owner_read | fs::perms::owner_write);
    const std::string stored =
        "aesgcm1:ZGVmZ2hpamtsbW5vOyi9FEqddk6hsu85WrXULfkTiqgYGzDKAghhnpG+zlVNxTk=";
    EXPECT_EQ(OpenPassword(key_, "eml/Password", stored), "s3cr3t Пароль");
    EXPECT_EQ(OpenPassword(key_, "store/Password", stored), std::nullopt);
}

TEST_F(PosixSeal, KeyFileIsMadeOnFirstUsePrivateToTheUser) {
    ASSERT_TRUE(tavrel::settings::SealPassword(key_, "eml/Password", "x"));
    struct stat st;
    ASSERT_EQ(::stat(key_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
}

}  // namespace
