// Files for the store tests: archives written with the archive library's own writer (any drive,
// any document range, documents altered on purpose), and the store each test works on.
#pragma once

#include <gtest/gtest.h>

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

inline std::vector<uchar> HeaderFor(const std::string& fn, const std::string& name, ulong32 count) {
    dokar::ArcHeaderRec rec{};
    rec.FormatVersion = 3;
    dokar::FillHeaderText(rec.FileName, sizeof rec.FileName, 53, name);
    dokar::FillHeaderText(rec.AppText, sizeof rec.AppText, 256, "Таврель 0.1");
    dokar::FillHeaderText(rec.RegNumber, sizeof rec.RegNumber, 20, "0000000001012345");
    rec.Shifts = 4;
    rec.Count = count;
    std::vector<uchar> out(dokar::ArchiveLayout::kSize);
    std::size_t length = 0;
    dokar::MakeArchiveHeader(rec, fn, out, length);
    return out;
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
        if (alter) alter(n, doc);
        writer.Append(doc);
    }
    writer.Finish();
    return path;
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

}  // namespace store_testing
