// The documents of an archive read on their own thread while the store takes them: every
// document in file order with its words, a broken file told at the end, and an import that gives
// up early stopping the reading.
#include "prepared_documents.h"

#include <gtest/gtest.h>

#include "store_files.h"

namespace store_testing {
namespace {

using store::detail::PreparedDocument;
using store::detail::PreparedDocuments;

TEST(PreparedDocuments, EveryDocumentComesInFileOrderWithItsWords) {
    // More documents than wait at once, so the reading waits for the store again and again.
    auto file = Archive("many.fnc", 1, 300);
    sorrel::reader::FileReader reader;
    ASSERT_EQ(reader.Open(file), sorrel::reader::ReadStatus::Ok);
    std::size_t count = 0;
    {
        PreparedDocuments documents(reader, dokar::DefaultTagDictionary());
        while (const PreparedDocument* doc = documents.Next()) {
            ASSERT_EQ(doc->index, count);
            ASSERT_TRUE(doc->facts);
            EXPECT_EQ(doc->facts->number, count + 1);
            EXPECT_EQ(doc->record, Document(ulong32(count + 1)));
            // The fiscal sign is among the values' words, the tags' names are not.
            EXPECT_NE(doc->words.find(std::to_string(1000000 + count + 1) + ' '), std::string::npos);
            EXPECT_NE(doc->labels.find("[1040]"), std::string::npos);
            ++count;
        }
        EXPECT_EQ(documents.Next(), nullptr) << "the end stays the end";
    }
    EXPECT_EQ(count, 300u);
    EXPECT_EQ(reader.Status(), sorrel::reader::ReadStatus::Ok);
    EXPECT_TRUE(reader.CrcMatches());
}

TEST(PreparedDocuments, BrokenFileEndsEarlyWithTheReadersStatus) {
    auto file = Archive("cut.fnc", 1, 200);
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    sorrel::reader::FileReader reader;
    ASSERT_EQ(reader.Open(file), sorrel::reader::ReadStatus::Ok);
    std::size_t count = 0;
    {
        PreparedDocuments documents(reader, dokar::DefaultTagDictionary());
        while (documents.Next() != nullptr) ++count;
    }
    EXPECT_LT(count, 200u);
    EXPECT_NE(reader.Status(), sorrel::reader::ReadStatus::Ok);
}

TEST(PreparedDocuments, GivingUpEarlyStopsTheReading) {
    auto file = Archive("long.fnc", 1, 500);
    for (std::size_t taken : {0u, 1u, 70u}) {
        SCOPED_TRACE(taken);
        sorrel::reader::FileReader reader;
        ASSERT_EQ(reader.Open(file), sorrel::reader::ReadStatus::Ok);
        PreparedDocuments documents(reader, dokar::DefaultTagDictionary());
        for (std::size_t i = 0; i < taken; ++i) ASSERT_NE(documents.Next(), nullptr);
    }  // each reading is stopped and joined here
}

}  // namespace
}  // namespace store_testing
