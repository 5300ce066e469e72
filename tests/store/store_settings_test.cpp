// The settings of the store through the command-line tool, each run with a settings folder of its
// own: where the store is and who may read it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_run.h"
#include "store_files.h"

namespace store_testing {
namespace {

class StoreSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = TempFile("settings");
        std::filesystem::create_directories(folder / "config");
        std::filesystem::create_directories(folder / "work");
    }
    Ran Run(const std::string& arguments) {
        return Cli(arguments, true, folder / "config", folder / "work");
    }
    nlohmann::json Shown() {
        return nlohmann::json::parse(Cli("settings --json", false, folder / "config").out);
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

}  // namespace
}  // namespace store_testing
