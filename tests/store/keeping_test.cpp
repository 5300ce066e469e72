// Automatic keeping after a download or a save: the file goes into the store of the settings
// when store/Auto is on, and a store that cannot be reached only costs a message.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "store_files.h"
#include "tavrel/keeping.h"
#include "tavrel/store_search.h"

namespace store_testing {
namespace {

TEST(Keeping, WrittenFilesGoIntoTheStoreOfTheSettings) {
    auto archive = Archive("kept.fnc", 1, 6);
    store::Location location = FreshLocation();

    struct Case {
        const char* name;
        bool automatic;
        std::string url;
        bool stored;
        bool told;
    };
    const Case cases[] = {
        {"keeping off", false, location.target, false, false},
        {"keeping on", true, location.target, true, false},
        // Nothing listens on port 1: the download is not failed, the user is told.
        {"server away", true, "host=127.0.0.1 port=1 dbname=x connect_timeout=5", false, true},
        {"folder that cannot be made", true, "/proc/tavrel/store.sqlite", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tavrel::TAppOptions options;
        options.StoreAuto = c.automatic;
        options.StoreUrl = c.url;
        const auto kept = tavrel::keeping::KeepWrittenFile(options, archive);
        EXPECT_EQ(kept.state == tavrel::keeping::KeepOutcome::State::Failed, c.told) << kept.error;
        EXPECT_TRUE(std::filesystem::exists(archive));
    }
    std::string error;
    auto db = store::Store::Open(location, error);
    ASSERT_TRUE(db) << error;
    std::vector<store::DocumentRow> rows;
    ASSERT_TRUE(db->Find({}, rows));
    EXPECT_EQ(rows.size(), 6u);
}

// A PostgreSQL server that takes the connection and never answers (a listening socket nobody
// accepts from): the store is given up after a while instead of holding the download forever.
TEST(Keeping, ServerThatNeverAnswersIsGivenUp) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    tavrel::TAppOptions options;
    options.StoreAuto = true;
    options.StoreUrl = "host=127.0.0.1 port=" + std::to_string(ntohs(address.sin_port)) + " dbname=x";
    const auto kept = tavrel::keeping::KeepWrittenFile(options, Archive("silent.fnc", 1, 2));
    EXPECT_EQ(kept.state, tavrel::keeping::KeepOutcome::State::Failed);
    EXPECT_NE(kept.error.find("timeout"), std::string::npos) << kept.error;
    close(listener);
}

// The kind of a file is told by its header: an archive whose name (the header's first field)
// starts with '<' is an archive, and a report is still a report.
TEST(Keeping, ArchiveNamedLikeXmlIsKeptAsAnArchive) {
    std::string error;
    auto db = store::Store::Open(FreshLocation(), error);
    ASSERT_TRUE(db) << error;
    std::filesystem::path file = TempFile("copy.fnc");
    {
        sorrel::ArchiveFileWriter writer(file, sorrel::FileKind::Archive);
        writer.WriteHeader(HeaderFor(sorrel::testing::kFn, "<копия>.fnc", 3));
        for (ulong32 n = 1; n <= 3; ++n) writer.Append(Document(n));
        writer.Finish();
    }
    store::ImportResult result;
    ASSERT_TRUE(tavrel::keeping::AddFile(*db, file, tavrel::documents::kDefaultCertificateConstant,
                                         result))
        << db->Error();
    EXPECT_EQ(result.outcome, store::ImportResult::Outcome::Added) << result.reason;
    EXPECT_EQ(result.kind, "archive");
    EXPECT_EQ(result.documentsNew, 3u);
}

TEST(Keeping, StoppedExportLeavesNoFileBehind) {
    std::string error;
    auto db = store::Store::Open(FreshLocation(), error);
    ASSERT_TRUE(db) << error;
    store::ImportResult result;
    ASSERT_TRUE(db->AddFile(Archive("export.fnc", 1, 12), result)) << db->Error();
    const std::filesystem::path out = TempFile("export.jsonl");
    std::size_t count = 0;
    EXPECT_FALSE(tavrel::keeping::ExportDocuments(
        *db, {}, tavrel::keeping::ExportFormat::JsonLines, out, count, error,
        [](std::size_t done) { return done < 5; }));
    EXPECT_EQ(error, "выгрузка прервана");
    EXPECT_EQ(count, 5u);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(out.string() + ".partial"));
    // Not stopped, the whole search is written.
    EXPECT_TRUE(tavrel::keeping::ExportDocuments(*db, {}, tavrel::keeping::ExportFormat::Csv, out,
                                                 count, error))
        << error;
    EXPECT_EQ(count, 12u);
    EXPECT_TRUE(std::filesystem::exists(out));
    std::filesystem::remove(out);
}

}  // namespace
}  // namespace store_testing
