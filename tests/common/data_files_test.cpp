// The one lookup of data files: the caller's folders in order, then the installed data folder;
// a build tree (these tests run in build/bin) never sees an installed copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "quillet/data_files.h"

namespace {

namespace fs = std::filesystem;

class DataFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("quillet-data-" + std::to_string(::getpid()));
        for (const char* folder : {"first", "second", "second/scenarios", "empty"})
            fs::create_directories(root_ / folder);
        Touch("first/a.txt");
        Touch("second/a.txt");
        Touch("second/b.txt");
        Touch("second/scenarios/default.json");
        fs::create_directories(root_ / "first/dir.txt");  // a folder is not a data file
    }
    void TearDown() override { fs::remove_all(root_); }
    void Touch(const char* name) { std::ofstream(root_ / name) << name; }

    fs::path root_;
};

TEST_F(DataFiles, FirstFolderThatHoldsTheFileWins) {
    const fs::path first = root_ / "first", second = root_ / "second", empty = root_ / "empty";
    struct Case {
        const char* name;
        std::initializer_list<fs::path> folders;
        std::optional<fs::path> found;
    };
    const Case cases[] = {
        {"a.txt", {first, second}, first / "a.txt"},
        {"a.txt", {second, first}, second / "a.txt"},
        {"b.txt", {first, second}, second / "b.txt"},
        {"b.txt", {fs::path{}, empty, second}, second / "b.txt"},  // empty folders passed over
        {"scenarios/default.json", {first, second}, second / "scenarios/default.json"},
        {"dir.txt", {first}, std::nullopt},
        {"missing.txt", {first, second}, std::nullopt},
        {"a.txt", {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quillet::FindDataFile(c.name, c.folders), c.found) << c.name;
}

TEST_F(DataFiles, ProgramAndLibraryFoldersAreTheBuildTree) {
    // The test program runs from build/bin, Quillet from build/lib (on Windows a DLL sits
    // beside the program); neither has share/tavrel above it, so only the caller's folders count.
    EXPECT_EQ(quillet::ProgramFolder().filename(), "bin");
    const auto library = quillet::LibraryFolder();
    EXPECT_TRUE(library.filename() == "lib" || library == quillet::ProgramFolder()) << library;
    EXPECT_EQ(quillet::FindDataFile("FN_install.xml", {}), std::nullopt);
    EXPECT_EQ(quillet::FindDataFile("FN_install.xml", {quillet::ProgramFolder()}),
              quillet::ProgramFolder() / "FN_install.xml");
}

}  // namespace
