// Files for the store tests: archives written with the archive library's own writer (any drive,
// any document range, documents altered on purpose), and the store each test works on.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "archive_fixture.h"
#include "store/store.h"

namespace store_testing {

using sorrel::testing::Document;
using sorrel::testing::TempFile;

// The archive tests' header with another drive number (and registration number).
inline std::vector<uchar> HeaderFor(const std::string& fn, const std::string& name, ulong32 count,
                                    const std::string& reg = "0000000001012345") {
    std::vector<uchar> header = sorrel::testing::ArchiveHeader(name, count);
    using L = dokar::ArchiveLayout;
    char field[L::kRegNumberSize + 1];
    dokar::FillHeaderText(field, sizeof field, L::kFnNumberSize, fn);
    std::copy(field, field + L::kFnNumberSize, header.begin() + L::kFnNumber);
    dokar::FillHeaderText(field, sizeof field, L::kRegNumberSize, reg);
    std::copy(field, field + L::kRegNumberSize, header.begin() + L::kRegNumber);
    return header;
}

// The document's drive number (tag 1041, 16 digits) made `fn`.
inline void NameDrive(std::vector<uchar>& doc, const std::string& fn) {
    const uchar tag[] = {0x11, 0x04, 0x10, 0x00};
    auto at = std::search(doc.begin(), doc.end(), std::begin(tag), std::end(tag));
    ASSERT_NE(at, doc.end());
    std::copy(fn.begin(), fn.end(), at + 4);
}

// The document with another fiscal sign (tag 1077, among the fields of its record): the same
// document number, another version.
inline void OtherFiscalSign(std::vector<uchar>& doc) {
    for (std::size_t at = 4; at + 4 <= doc.size(); at += 4 + std::size_t(doc[at + 2] | doc[at + 3] << 8)) {
        if ((doc[at] | doc[at + 1] << 8) == 1077 && at + 4 < doc.size()) {
            doc[at + 4] ^= 0x5A;  // the sign's lowest byte (the short form is little-endian)
            return;
        }
    }
    FAIL() << "no fiscal sign";
}

// An archive of drive `fn` with documents first..last; `alter` may change a document's bytes.
inline std::filesystem::path Archive(const std::string& name, ulong32 first, ulong32 last,
                                     const std::string& fn = sorrel::testing::kFn,
                                     const std::function<void(ulong32, std::vector<uchar>&)>& alter = {}) {
    std::filesystem::path path = TempFile(name);
    sorrel::ArchiveFileWriter writer(path, sorrel::FileKind::Archive);
    writer.WriteHeader(HeaderFor(fn, name, last - first + 1));
    for (ulong32 n = first; n <= last; ++n) {
        std::vector<uchar> doc = Document(n);
        if (fn != sorrel::testing::kFn) NameDrive(doc, fn);
        if (alter) alter(n, doc);
        writer.Append(doc);
    }
    writer.Finish();
    return path;
}

// An archive of drive `fn` whose header asks for `asked` documents and that holds documents
// first..last (a download cut short holds fewer).
inline std::filesystem::path ArchiveAsking(const std::string& name, ulong32 asked, ulong32 first,
                                           ulong32 last, const std::string& fn) {
    std::filesystem::path path = TempFile(name);
    sorrel::ArchiveFileWriter writer(path, sorrel::FileKind::Archive);
    writer.WriteHeader(HeaderFor(fn, name, asked));
    for (ulong32 n = first; n <= last; ++n) {
        std::vector<uchar> doc = Document(n);
        NameDrive(doc, fn);
        writer.Append(doc);
    }
    writer.Finish();
    return path;
}

// A notification file of drive `fn`: the drive said it held `held` notifications from number
// `first`; the file holds `written` of them.
inline std::filesystem::path Notifications(const std::string& name, const std::string& fn,
                                           ulong32 first, ulong32 held, ulong32 written) {
    dokar::McHeaderRec rec{};
    rec.FormatVersion = 4;
    dokar::FillHeaderText(rec.FileName, sizeof rec.FileName, 53, name);
    dokar::FillHeaderText(rec.AppText, sizeof rec.AppText, 256, "Tavrel");
    dokar::FillHeaderText(rec.RegNumber, sizeof rec.RegNumber, 20, "0000000001012345");
    rec.First = first;
    rec.End = first + held;
    rec.Count = held;
    std::vector<uchar> header(dokar::NotificationLayout::kSize);
    std::size_t length = 0;
    EXPECT_TRUE(dokar::MakeNotificationHeader(rec, fn.c_str(), header, length));
    std::filesystem::path path = TempFile(name);
    sorrel::ArchiveFileWriter writer(path, sorrel::FileKind::Notification);
    writer.WriteHeader(std::span(header).first(length));
    for (ulong32 i = 0; i < written; ++i) {
        const uchar note[] = {0xA1, uchar(i), 0x00, 0x00, 0x5C};
        std::vector<uchar> record(16);
        dokar::MakeNotificationRecord(note, record, length);
        writer.Append(std::span(record).first(length));
    }
    writer.Finish();
    return path;
}

// The file's modification time set to `local`, a date-time of the local calendar
// ("YYYY-MM-DD HH:MM").
inline void SetWritten(const std::filesystem::path& file, const std::string& local) {
    std::tm tm{};
    ASSERT_TRUE(strptime(local.c_str(), "%Y-%m-%d %H:%M", &tm) != nullptr) << local;
    tm.tm_isdst = -1;
    const auto moment = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(moment));
}

// The store under test: a SQLite file in a fresh temporary folder, or a fresh database on the
// PostgreSQL server that the test run started (store_postgres_tests).
store::Location FreshLocation();

inline std::unique_ptr<store::Store> OpenFresh(store::Location* where = nullptr) {
    store::Location location = FreshLocation();
    if (where != nullptr) *where = location;
    std::string error;
    auto opened = store::Store::Open(location, error);
    EXPECT_TRUE(opened) << error;
    return opened;
}

// Statements run on the store's engine itself, as an older program would have left its store
// (the test fails when one fails).
void EngineSql(const store::Location& location, const std::string& statement);

// Whether the engine of this test program can be reached (why not, when it cannot).
bool BackendAvailable(std::string& why);

// A fresh store for each test. Without its engine a test is skipped, except in CI (CI=true),
// where a missing server is a failure.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!BackendAvailable(why)) {
            const char* ci = std::getenv("CI");
            if (ci != nullptr && std::string_view(ci) == "true") FAIL() << why;
            GTEST_SKIP() << why;
        }
        db = OpenFresh(&location);
        ASSERT_TRUE(db);
    }

    std::size_t Count(const store::DocumentQuery& query = {}) {
        std::vector<store::DocumentRow> rows;
        EXPECT_TRUE(db->Find(query, rows)) << db->Error();
        return rows.size();
    }
    // Documents whose rendered text holds every one of `words`.
    std::size_t Found(const std::string& words) {
        store::DocumentQuery query;
        query.text = words;
        return Count(query);
    }

    store::Location location;
    std::unique_ptr<store::Store> db;
};

}  // namespace store_testing
