// A table of every kind of column written as CSV and as XLSX and read back as a spreadsheet's
// user would: identifiers keep their leading zeros and every digit, numbers are numbers, money
// has its kopecks, dates are dates, text from a file never runs as a formula.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "sheet_reader.h"
#include "tavrel/sheet.h"

namespace {

using tavrel::sheets::Column;
using tavrel::sheets::Kind;
using tavrel::sheets::Value;

std::filesystem::path Folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "sheets-XXXXXX").string();
        return std::filesystem::path(mkdtemp(pattern.data()));
    }();
    return folder;
}

const std::vector<Column> kColumns = {
    {"ФН", Kind::Identifier}, {"Номер", Kind::Number},     {"Сумма", Kind::Money},
    {"Дата", Kind::Date},     {"Время", Kind::DateTime}, {"Текст", Kind::Text},
};

constexpr std::int64_t kAt = 1704890096;  // 2024-01-10T12:34:56

const std::vector<std::vector<Value>> kRows = {
    {std::string("0000078900012345"), std::int64_t(320), std::int64_t(953294),
     std::int64_t(1704844800), std::int64_t(kAt), std::string("Кассовый чек")},
    {std::string("9999078900012345"), std::int64_t(-7), std::int64_t(-5), Value(), Value(),
     std::string("Огурцы, \"короткоплодные\"\nна развес")},
    {Value(), Value(), std::int64_t(0), Value(), Value(), std::string("=HYPERLINK(\"x\")")},
};

void Write(tavrel::sheets::Format format, const std::filesystem::path& file, char delimiter) {
    std::string error;
    auto writer = tavrel::sheets::OpenFile(format, file, kColumns, {delimiter, "Проба"}, error);
    ASSERT_TRUE(writer) << error;
    for (const auto& row : kRows) ASSERT_TRUE(writer->Row(row)) << writer->Error();
    EXPECT_FALSE(std::filesystem::exists(file));  // not before it is finished
    ASSERT_TRUE(writer->Finish()) << writer->Error();
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".partial"));
}

TEST(Sheets, CsvReadsBackWithIdentifiersAsTextAndItsDelimiter) {
    const struct {
        char delimiter;
        const char* money;      // 9532.94 as written for it
        const char* negative;   // -0.05
        const char* zero;
    } cases[] = {{',', "9532.94", "-0.05", "0.00"}, {';', "9532,94", "-0,05", "0,00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delimiter);
        const auto file = Folder() / (std::string("table") + c.delimiter + ".csv");
        Write(tavrel::sheets::Format::Csv, file, c.delimiter);
        const nlohmann::json read = sheet_testing::ReadSheet(file, c.delimiter);
        ASSERT_TRUE(read.is_object());
        EXPECT_TRUE(read["bom"]);
        EXPECT_TRUE(read["crlf"]);
        const nlohmann::json expected = {
            {"ФН", "Номер", "Сумма", "Дата", "Время", "Текст"},
            {"=\"0000078900012345\"", "320", c.money, "2024-01-10", "2024-01-10 12:34:56",
             "Кассовый чек"},
            {"=\"9999078900012345\"", "-7", c.negative, "", "",
             "Огурцы, \"короткоплодные\"\nна развес"},
            {"", "", c.zero, "", "",
             "'=HYPERLINK(\"x\")"},
        };
        EXPECT_EQ(read["rows"], expected);
    }
}

TEST(Sheets, CsvOnAStreamHasTheSameRows) {
    const auto file = Folder() / "stream.csv";
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    auto writer = tavrel::sheets::OpenCsv(out, kColumns, {});
    for (const auto& row : kRows) ASSERT_TRUE(writer->Row(row));
    ASSERT_TRUE(writer->Finish());
    writer.reset();
    std::fclose(out);
    const auto again = Folder() / "again.csv";
    Write(tavrel::sheets::Format::Csv, again, ',');
    std::ifstream a(file), b(again);
    std::stringstream one, two;
    one << a.rdbuf();
    two << b.rdbuf();
    EXPECT_EQ(one.str(), two.str());
}

TEST(Sheets, XlsxCellsHaveTheKindsOfTheirColumns) {
    if (!sheet_testing::kXlsxBuilt) GTEST_SKIP() << "built without libxlsxwriter";
    const auto file = Folder() / "table.xlsx";
    Write(tavrel::sheets::Format::Xlsx, file, ',');
    const nlohmann::json read = sheet_testing::ReadSheet(file);
    ASSERT_TRUE(read.is_object());
    EXPECT_EQ(read["sheet"], "Проба");
    EXPECT_EQ(read["freeze"], "A2");  // the header row stays in view
    const nlohmann::json& rows = read["rows"];
    ASSERT_EQ(rows.size(), 4u);
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        EXPECT_EQ(rows[0][i]["v"], kColumns[i].title);
        EXPECT_TRUE(rows[0][i]["b"]) << i;
        EXPECT_FALSE(rows[1][i]["b"]) << i;
    }
    const auto cell = [&](std::size_t row, std::size_t column) {
        const nlohmann::json& c = rows[row][column];
        return nlohmann::json{c["v"], c["t"]};
    };
    EXPECT_EQ(cell(1, 0), nlohmann::json({"0000078900012345", "s"}));
    EXPECT_EQ(cell(1, 1), nlohmann::json({320, "n"}));
    EXPECT_EQ(cell(1, 2), nlohmann::json({9532.94, "n"}));
    EXPECT_EQ(rows[1][2]["f"], "0.00");
    EXPECT_EQ(cell(1, 3), nlohmann::json({"2024-01-10T00:00:00", "d"}));
    EXPECT_EQ(rows[1][3]["f"], "dd.mm.yyyy");
    EXPECT_EQ(cell(1, 4), nlohmann::json({"2024-01-10T12:34:56", "d"}));
    EXPECT_EQ(rows[1][4]["f"], "dd.mm.yyyy hh:mm:ss");
    EXPECT_EQ(cell(1, 5), nlohmann::json({"Кассовый чек", "s"}));
    EXPECT_EQ(cell(2, 0), nlohmann::json({"9999078900012345", "s"}));
    EXPECT_EQ(cell(2, 1), nlohmann::json({-7, "n"}));
    EXPECT_EQ(cell(2, 2), nlohmann::json({-0.05, "n"}));
    EXPECT_TRUE(rows[2][3]["v"].is_null());
    // A line break is a control character: a sheet's text shows it as U+FFFD.
    EXPECT_EQ(cell(2, 5), nlohmann::json({"Огурцы, \"короткоплодные\"\uFFFDна развес", "s"}));
    EXPECT_TRUE(rows[3][0]["v"].is_null());
    EXPECT_EQ(cell(3, 2), nlohmann::json({0, "n"}));
    EXPECT_EQ(cell(3, 5), nlohmann::json({"=HYPERLINK(\"x\")", "s"}));  // text, not a formula
    // Each column as wide as its longest value, at least.
    for (const auto& [letter, length] :
         std::vector<std::pair<std::string, double>>{{"A", 16}, {"E", 19}, {"F", 35}}) {
        ASSERT_TRUE(read["widths"].contains(letter)) << read["widths"].dump();
        EXPECT_GE(read["widths"][letter].get<double>(), length) << letter;
    }
}

TEST(Sheets, AnUnfinishedTableLeavesNoFile) {
    for (const auto format : {tavrel::sheets::Format::Csv, tavrel::sheets::Format::Xlsx}) {
        if (format == tavrel::sheets::Format::Xlsx && !sheet_testing::kXlsxBuilt) continue;
        const auto file = Folder() / (format == tavrel::sheets::Format::Csv ? "gone.csv" : "gone.xlsx");
        std::string error;
        auto writer = tavrel::sheets::OpenFile(format, file, kColumns, {}, error);
        ASSERT_TRUE(writer) << error;
        ASSERT_TRUE(writer->Row(kRows[0]));
        writer.reset();
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_FALSE(std::filesystem::exists(file.string() + ".partial"));
        // A folder that is not there: refused in words, nothing made.
        const auto nowhere = Folder() / "no" / "such.file";
        EXPECT_FALSE(tavrel::sheets::OpenFile(format, nowhere, kColumns, {}, error));
        EXPECT_NE(error.find("не удалось создать"), std::string::npos) << error;
    }
}

}  // namespace
