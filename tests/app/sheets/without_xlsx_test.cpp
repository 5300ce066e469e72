// A build without libxlsxwriter: XLSX is refused in words and leaves nothing behind; CSV works.
#include <gtest/gtest.h>
#include <unistd.h>

#include "sheet_reader.h"
#include "tavrel/sheet.h"

namespace {

TEST(SheetsWithoutXlsx, XlsxIsRefusedInWordsAndCsvStillWritten) {
    std::string pattern = (std::filesystem::temp_directory_path() / "sheets-XXXXXX").string();
    const std::filesystem::path folder = mkdtemp(pattern.data());
    const std::vector<tavrel::sheets::Column> columns = {{"ФН", tavrel::sheets::Kind::Identifier}};
    std::string error;
    EXPECT_FALSE(tavrel::sheets::OpenFile(tavrel::sheets::Format::Xlsx, folder / "a.xlsx", columns,
                                          {}, error));
    EXPECT_EQ(error, "эта сборка Tavrel не записывает XLSX (собрана без libxlsxwriter): выгрузите в CSV");
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    auto csv = tavrel::sheets::OpenFile(tavrel::sheets::Format::Csv, folder / "a.csv", columns, {},
                                        error);
    ASSERT_TRUE(csv) << error;
    ASSERT_TRUE(csv->Row({{std::string("0000078900012345")}}));
    ASSERT_TRUE(csv->Finish());
    EXPECT_EQ(sheet_testing::ReadSheet(folder / "a.csv", ',')["rows"],
              nlohmann::json({{"ФН"}, {"=\"0000078900012345\""}}));
    std::filesystem::remove_all(folder);
}

}  // namespace
