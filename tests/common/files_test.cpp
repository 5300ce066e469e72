#include "quillet/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() / ("quillet-files-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string PathOf(const std::string& name) const {
        return PathToUtf8(dir_ / PathFromUtf8(name));
    }

    void Write(const std::string& name, const std::vector<uchar>& bytes) const {
        std::ofstream(dir_ / PathFromUtf8(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<uchar> Read(const std::string& name) const {
        std::ifstream in(dir_ / PathFromUtf8(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Names in the folder, to see that no temporary file is left behind.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(PathToUtf8(e.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

std::vector<uchar> Pattern(std::size_t n) {
    std::vector<uchar> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uchar>(i * 7 + i / 251);
    return v;
}

// File names are UTF-8 everywhere: a Russian folder and file name (UTF-16 at the Windows calls).
TEST_F(FilesTest, CyrillicNamesWork) {
    const std::string folder = "Сервисный центр", name = folder + "/архив ФН.bin";
    fs::create_directories(dir_ / PathFromUtf8(folder));
    const auto bytes = Pattern(100);
    ASSERT_EQ(SaveData(bytes.data(), 100, PathOf(name)), 100);
    EXPECT_EQ(Read(name), bytes);
    std::vector<uchar> back;
    ushort size = 0;
    EXPECT_EQ(OpenData(back, size, PathOf(name)), 100);
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(CopyNewFile(PathOf(name), PathOf(folder + "/копия.bin")), 100);
    std::FILE* f = OpenFile(dir_ / PathFromUtf8(folder + "/копия.bin"), "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(PathToUtf8(PathFromUtf8(name).filename()), "архив ФН.bin");
}

TEST_F(FilesTest, SaveDataCreatesAndReplaces) {
    const auto first = Pattern(300);
    EXPECT_EQ(SaveData(first.data(), 300, PathOf("data.bin")), 300);
    EXPECT_EQ(Read("data.bin"), first);
    const std::vector<uchar> second = {1, 2, 3};
    EXPECT_EQ(SaveData(second.data(), 3, PathOf("data.bin")), 3);
    EXPECT_EQ(Read("data.bin"), second);
    EXPECT_EQ(SaveData(nullptr, 0, PathOf("empty.bin")), 0);
    EXPECT_TRUE(Read("empty.bin").empty());
    EXPECT_EQ(Listing(), (std::vector<std::string>{"data.bin", "empty.bin"}));
}

TEST_F(FilesTest, SaveDataFailuresLeaveNothingBehind) {
    const std::vector<uchar> bytes = {1, 2};
    EXPECT_EQ(SaveData(bytes.data(), 2, PathOf("missing/data.bin")), -1);
    EXPECT_EQ(SaveData(nullptr, 2, PathOf("null.bin")), -1);
    fs::create_directory(dir_ / "folder");
    EXPECT_EQ(SaveData(bytes.data(), 2, PathOf("folder")), -1);  // a folder is not replaced
    EXPECT_EQ(Listing(), std::vector<std::string>{"folder"});
}

TEST_F(FilesTest, SaveDataTakesUtf8Names) {
    const std::vector<uchar> bytes = {0xAB};
    EXPECT_EQ(SaveData(bytes.data(), 1, PathOf("отчёт.bin")), 1);
    EXPECT_EQ(Listing(), std::vector<std::string>{"отчёт.bin"});
}

TEST_F(FilesTest, OpenDataReadsTheWholeFile) {
    for (const std::size_t n : {std::size_t{1}, std::size_t{1000}, std::size_t{65535}}) {
        Write("in.bin", Pattern(n));
        std::vector<uchar> data;
        ushort size = 0;
        ASSERT_EQ(OpenData(data, size, PathOf("in.bin")), static_cast<int>(n));
        EXPECT_EQ(size, n);
        EXPECT_EQ(data, Pattern(n));
    }
}

TEST_F(FilesTest, OpenDataRefusals) {
    Write("empty.bin", {});
    Write("big.bin", Pattern(65536));
    Write("ok.bin", {1});
    fs::create_directory(dir_ / "folder");
    for (const char* name : {"empty.bin", "big.bin", "missing.bin", "folder"}) {
        std::vector<uchar> data;
        ushort size = 7;
        EXPECT_EQ(OpenData(data, size, PathOf(name)), -1) << name;
        EXPECT_TRUE(data.empty()) << name;
        EXPECT_EQ(size, 0) << name;
    }
    std::vector<uchar> inUse = {9};
    ushort size = 0;
    EXPECT_EQ(OpenData(inUse, size, PathOf("ok.bin")), -1);  // the caller's data is kept
    EXPECT_EQ(inUse, std::vector<uchar>{9});
}

TEST_F(FilesTest, CopyNewFileCopiesInBlocks) {
    const auto bytes = Pattern(131072 * 2 + 5);
    Write("source.bin", bytes);
    EXPECT_EQ(CopyNewFile(PathOf("source.bin"), PathOf("target.bin")),
              static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(Read("target.bin"), bytes);
    Write("exact.bin", Pattern(131072));
    EXPECT_EQ(CopyNewFile(PathOf("exact.bin"), PathOf("target.bin")), 131072);
    EXPECT_EQ(Read("target.bin"), Pattern(131072));
    Write("empty.bin", {});
    EXPECT_EQ(CopyNewFile(PathOf("empty.bin"), PathOf("copy.bin")), 0);
    EXPECT_TRUE(fs::exists(dir_ / "copy.bin"));
}

TEST_F(FilesTest, CopyNewFileOntoItselfKeepsTheData) {
    Write("same.bin", Pattern(10));
    EXPECT_EQ(CopyNewFile(PathOf("same.bin"), PathOf("same.bin")), 10);
    EXPECT_EQ(Read("same.bin"), Pattern(10));
}

TEST_F(FilesTest, CopyNewFileFailuresTouchNoTarget) {
    Write("target.bin", {5, 5});
    fs::create_directory(dir_ / "folder");
    EXPECT_EQ(CopyNewFile(PathOf("missing.bin"), PathOf("new.bin")), -1);
    EXPECT_EQ(CopyNewFile(PathOf("folder"), PathOf("target.bin")), -1);
    EXPECT_EQ(CopyNewFile(PathOf("target.bin"), PathOf("missing/new.bin")), -1);
    EXPECT_EQ(Read("target.bin"), (std::vector<uchar>{5, 5}));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"folder", "target.bin"}));
}

}  // namespace
