// Who reaches the store and how, on both engines: the commands that only read never make a store,
// and what a file brings is shown safely.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cli_run.h"
#include "store_files.h"
#include "tavrel/keeping.h"

namespace store_testing {
namespace {

class StoreAccessTest : public StoreFixture {};

// A mistyped --db names a store that does not exist: the reading commands say so and make
// nothing (SQLite: no folder, no file; PostgreSQL: no tables in the empty database).
TEST_F(StoreAccessTest, ReadCommandsRefuseAStoreThatDoesNotExist) {
    const store::Location missing = FreshLocation();
    const bool sqlite = missing.engine == store::Location::Engine::Sqlite;
    const std::filesystem::path file = sqlite ? missing.target : "";
    const std::string url = sqlite ? (file.parent_path() / "no" / "such" / "x.sqlite").string()
                                   : missing.target;
    const std::string fn = sorrel::testing::kFn;
    const std::string out = TempFile("export.csv").string();
    const std::string commands[] = {"find", "find --text чек", "drives", "drives --json",
                                    "show " + fn + " 3", "conflicts", "conflicts --json",
                                    "export --fn " + fn + " --format csv --out " + Quote(out)};
    for (const std::string& url : {url, missing.target}) {
        for (const std::string& command : commands) {
            SCOPED_TRACE(url + ": " + command);
            Ran ran = Cli("store " + command + " --db " + Quote(url), true);
            EXPECT_EQ(ran.status, 1) << ran.out;
            EXPECT_NE(ran.out.find("хранилище недоступно"), std::string::npos) << ran.out;
            EXPECT_NE(ran.out.find("tavrel-cli store add"), std::string::npos) << ran.out;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(out));
    if (sqlite) {
        EXPECT_FALSE(std::filesystem::exists(file.parent_path() / "no"));
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    std::string error;
    EXPECT_FALSE(store::Store::Open(missing, error, store::Store::Access::Read));
    EXPECT_NE(error.find("store add"), std::string::npos) << error;

    // The command that keeps files makes the store; then the others read it.
    auto a = Archive("a.fnc", 1, 4);
    ASSERT_EQ(Cli("store add --db " + Quote(missing.target) + " " + Quote(a.string())).status, 0);
    Ran found = Cli("store find --db " + Quote(missing.target), true);
    EXPECT_EQ(found.status, 0) << found.out;
    EXPECT_NE(found.out.find("Найдено документов: 4"), std::string::npos) << found.out;
}

// The line after a download names the store the archive went into; a PostgreSQL store without
// its password (which libpq takes, and this server does not ask for).
TEST_F(StoreAccessTest, KeepingLineNamesTheStoreWithoutItsPassword) {
    const bool postgres = location.engine == store::Location::Engine::Postgres;
    tavrel::TAppOptions options;
    options.StoreAuto = true;
    options.StoreUrl = postgres ? location.target + " password=s3cret" : location.target;
    const auto kept = tavrel::keeping::KeepWrittenFile(options, Archive("named.fnc", 1, 3));
    ASSERT_EQ(kept.state, tavrel::keeping::KeepOutcome::State::Kept) << kept.error;
    const auto lines = tavrel::keeping::KeepingLines(kept, tavrel::keeping::WindowKeepingTexts());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Сохранено в хранилище: " +
                            (postgres ? location.target + " password=***" : location.target) +
                            " (документов новых: 3, уже были: 0)");
}

// An archive header may carry a terminal's escape sequences: the table shows them as U+FFFD.
TEST_F(StoreAccessTest, TablesShowControlCharactersAsReplacementSigns) {
    std::filesystem::path file = TempFile("escape.fnc");
    {
        sorrel::ArchiveFileWriter writer(file, sorrel::FileKind::Archive);
        writer.WriteHeader(HeaderFor(sorrel::testing::kFn, "escape.fnc", 2, "\x1b]0;x\x07\x1b[2J1"));
        writer.Append(Document(1));
        writer.Append(Document(2));
        writer.Finish();
    }
    store::ImportResult result;
    ASSERT_TRUE(db->AddFile(file, result)) << db->Error();
    ASSERT_EQ(result.outcome, store::ImportResult::Outcome::Added) << result.reason;
    Ran drives = Cli("store drives --db " + Quote(location.target));
    ASSERT_EQ(drives.status, 0);
    EXPECT_EQ(drives.out.find('\x1b'), std::string::npos) << drives.out;
    EXPECT_EQ(drives.out.find('\x07'), std::string::npos) << drives.out;
    EXPECT_NE(drives.out.find("\xEF\xBF\xBD]0;x\xEF\xBF\xBD\xEF\xBF\xBD[2J1"), std::string::npos)
        << drives.out;
}

// A search while another program's import holds its transaction open: it reads the store as it
// was, at once, instead of waiting for the import.
TEST_F(StoreAccessTest, ReadersDoNotWaitForAnImport) {
    store::ImportResult result;
    ASSERT_TRUE(db->AddFile(Archive("before.fnc", 1, 10), result)) << db->Error();
    auto big = Archive("big.fnc", 11, 4200);  // progress is told every 4096 documents
    bool read = false;
    ASSERT_TRUE(db->AddFile(big, result, [&](std::uint64_t done, std::uint64_t total) {
        if (read || done == total) return;
        read = true;
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        for (auto access : {store::Store::Access::Read, store::Store::Access::Create}) {
            auto reader = store::Store::Open(location, error, access);
            ASSERT_TRUE(reader) << error;
            std::vector<store::DocumentRow> rows;
            ASSERT_TRUE(reader->Find({}, rows)) << reader->Error();
            EXPECT_EQ(rows.size(), 10u);
            std::vector<store::DriveRow> drives;
            ASSERT_TRUE(reader->Drives(drives)) << reader->Error();
            EXPECT_EQ(drives.size(), 1u);
        }
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(1));
    })) << db->Error();
    EXPECT_TRUE(read);
    EXPECT_EQ(result.documentsNew, 4190u);
}

// A second import of the same drive waits for the first and says what it waits for.
TEST_F(StoreAccessTest, WriterThatWaitsSaysSo) {
    auto first = Archive("first.fnc", 1, 4200);
    auto second = Archive("second.fnc", 4000, 4300);
    std::mutex mutex;
    std::condition_variable changed;
    std::string told;
    bool secondDone = false, secondOk = false;
    store::ImportResult secondResult;
    std::thread other;
    store::ImportResult result;
    ASSERT_TRUE(db->AddFile(first, result, [&](std::uint64_t done, std::uint64_t total) {
        if (other.joinable() || done == total) return;
        other = std::thread([&] {
            std::string error;
            auto writer = store::Store::Open(location, error);
            bool ok = false;
            if (writer) {
                writer->OnWait([&](const std::string& what) {
                    std::lock_guard lock(mutex);
                    told = what;
                    changed.notify_all();
                });
                ok = writer->AddFile(second, secondResult);
            }
            std::lock_guard lock(mutex);
            secondOk = ok;
            secondDone = true;
            changed.notify_all();
        });
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return !told.empty() || secondDone; });
    })) << db->Error();
    ASSERT_TRUE(other.joinable());
    other.join();
    EXPECT_FALSE(told.empty()) << "the waiting import said nothing";
    EXPECT_NE(told.find("другой программы"), std::string::npos) << told;
    EXPECT_TRUE(secondOk);
    EXPECT_EQ(secondResult.documentsNew, 100u);
    EXPECT_EQ(Count(), 4300u);
}

}  // namespace
}  // namespace store_testing
