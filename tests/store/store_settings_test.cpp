// The settings of the store through the command-line tool, each run with a settings folder of its
// own: where the store is and who may read it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "cli_run.h"
#include "store_files.h"

namespace store_testing {
namespace {

class StoreSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = TempFile("settings");
        std::filesystem::create_directories(folder / "work");
    }
    Ran Run(const std::string& arguments) { return Cli(arguments, true, folder, folder / "work"); }
    nlohmann::json Shown() { return nlohmann::json::parse(Cli("settings --json", false, folder).out); }
    std::filesystem::perms Mode(const std::filesystem::path& path) {
        return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
    }
    std::filesystem::path folder;
};

TEST_F(StoreSettingsTest, RelativeStorePathsAreSavedAbsolute) {
    const std::filesystem::path work = folder / "work";
    struct Case {
        std::string given, saved;
    };
    const Case cases[] = {
        {"store.sqlite", (work / "store.sqlite").string()},
        {"sqlite:kept/s.sqlite", (work / "kept" / "s.sqlite").string()},
        {"../other/./s.sqlite", (folder / "other" / "s.sqlite").string()},
        {"/srv/tavrel/s.sqlite", "/srv/tavrel/s.sqlite"},
        {"host=db.example dbname=tavrel", "host=db.example dbname=tavrel"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        Ran ran = Run("settings --store-url " + Quote(c.given));
        ASSERT_EQ(ran.status, 0) << ran.out;
        EXPECT_EQ(Shown()["store_url"], c.saved);
    }
}

constexpr auto kPrivateFile = std::filesystem::perms(0600), kPrivateFolder = std::filesystem::perms(0700);

TEST_F(StoreSettingsTest, StoreSettingsAndKeyAreTheUsersOnly) {
    namespace fs = std::filesystem;
    const auto a = Archive("a.fnc", 1, 4);
    const fs::path made = folder / "made" / "deeper" / "s.sqlite";
    const fs::path defaultStore = folder / "data" / "Tavrel" / "store.sqlite";
    ASSERT_EQ(Run("store add --db " + Quote(made.string()) + " " + Quote(a.string())).status, 0);
    ASSERT_EQ(Run("store add " + Quote(a.string())).status, 0);
    const fs::path input = folder / "password";
    std::ofstream(input) << "secret\n";
    ASSERT_EQ(Run("settings --store-password-stdin <" + Quote(input.string())).status, 0);
    const fs::path settings = folder / "config" / "Tavrel";
    struct Case {
        fs::path path;
        fs::perms mode;
    };
    const Case cases[] = {
        {made, kPrivateFile},
        {made.parent_path(), kPrivateFolder},
        {made.parent_path().parent_path(), kPrivateFolder},
        {defaultStore, kPrivateFile},
        {defaultStore.parent_path(), kPrivateFolder},
        {settings, kPrivateFolder},
        {settings / "CurrentVersion.conf", kPrivateFile},
        {settings / "tavrel.key", kPrivateFile},
    };
    for (const Case& c : cases) EXPECT_EQ(Mode(c.path), c.mode) << c.path << " when made";
    for (const char* suffix : {"-wal", "-shm"}) {
        const fs::path side = fs::path(made) += suffix;
        if (fs::exists(side)) {
            EXPECT_EQ(Mode(side), kPrivateFile) << side;
        }
    }

    // Made looser by hand: the next run takes it back (a store in a folder of the user's own
    // choosing keeps that folder's mode: it may be shared on purpose).
    for (const Case& c : cases)
        fs::permissions(c.path, c.mode == kPrivateFile ? fs::perms(0644) : fs::perms(0755));
    ASSERT_EQ(Run("store find").status, 0);
    ASSERT_EQ(Run("store drives --db " + Quote(made.string())).status, 0);
    ASSERT_EQ(Run("settings").status, 0);
    for (const Case& c : cases) {
        const bool chosenFolder = c.path == made.parent_path() || c.path == made.parent_path().parent_path();
        EXPECT_EQ(Mode(c.path), chosenFolder ? fs::perms(0755) : c.mode) << c.path << " when found looser";
    }
}

}  // namespace
}  // namespace store_testing
