// Flushing a finished file to disk: errors come back as errno values on both systems, as the
// session's other file errors do ("Ошибка при работе с файлом - N").
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "file_sync.h"

namespace {

namespace fs = std::filesystem;

TEST(SyncToDisk, FlushesAWrittenFileAndTellsMissingOnesAsEnoent) {
    const fs::path dir = fs::temp_directory_path() / "tavrel-file-sync-test";
    fs::create_directories(dir);
    const fs::path file = dir / "archive.fnc";
    if (std::FILE* f = std::fopen(file.string().c_str(), "wb")) {
        std::fputs("data", f);
        std::fclose(f);
    }
    EXPECT_EQ(sorrel::SyncToDisk(file), 0);
    EXPECT_EQ(sorrel::SyncToDisk(dir / "missing.fnc"), ENOENT);
    // A missing folder too (on Windows ERROR_PATH_NOT_FOUND, 3: ESRCH if taken as it is).
    EXPECT_EQ(sorrel::SyncToDisk(dir / "no-folder" / "archive.fnc"), ENOENT);
    fs::remove_all(dir);
}

}  // namespace
