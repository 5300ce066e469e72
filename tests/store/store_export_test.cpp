// A drive's documents exported for spreadsheets and read back as a spreadsheet's user would
// (CSV through Python's csv module, XLSX through openpyxl), cell by cell against the store: the
// drive's number keeps its leading zeros, the fiscal sign is text, numbers are numbers, totals
// money, date-times dates.
#include <gtest/gtest.h>

#include "cli_run.h"
#include "sheet_reader.h"
#include "store/export.h"
#include "store_files.h"

namespace store_testing {

namespace {

// Imports twelve documents, takes the rows that Find returns as the truth, and runs the
// command-line export twice over the same drive. Each exported file is read back into JSON and
// compared row by row with cells built from those rows, so the export has to keep Find's order.
// CSV cells are compared as text, XLSX cells as pairs of value and type.
class StoreExportTest : public StoreFixture {};

// A missing value gives an empty cell, while a present zero still gives "0".
std::string Figure(const auto& value) { return value ? std::to_string(*value) : std::string(); }

TEST_F(StoreExportTest, DocumentsReadBackFromCsvAndXlsxCellByCell) {
    // Sixteen digits with five leading zeros: read as a number, it would come back as 78900012345.
    const std::string fn = "0000078900012345";
    store::ImportResult result;
    ASSERT_TRUE(db->AddFile(Archive("zeros.fnc", 1, 12, fn), result)) << db->Error();
    store::DocumentQuery query;
    query.fn = fn;
    std::vector<store::DocumentRow> rows;
    ASSERT_TRUE(db->Find(query, rows)) << db->Error();
    ASSERT_EQ(rows.size(), 12u);
    // The column order for both formats; the expected rows and the indexes 4 and 7 below follow
    // it.
    const std::string header[] = {"fn",     "number",      "type",  "type_name", "datetime",
                                  "shift",  "fiscal_sign", "total", "operation", "confirmed"};
    const std::string export_ = "store export --db " + Quote(location.target) + " --fn " + fn;

    const auto csv = TempFile("documents.csv");
    Ran ran = Cli(export_ + " --format csv --delimiter ';' --out " + Quote(csv.string()), true);
    ASSERT_EQ(ran.status, 0) << ran.out;
    EXPECT_NE(ran.out.find("Выгружено документов: 12"), std::string::npos) << ran.out;
    const nlohmann::json table = sheet_testing::ReadSheet(csv, ';');
    ASSERT_TRUE(table.is_object());
    EXPECT_TRUE(table["bom"]);
    ASSERT_EQ(table["rows"].size(), rows.size() + 1);
    EXPECT_EQ(table["rows"][0], nlohmann::json(header));
    bool someTotal = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& f = rows[i].facts;
        SCOPED_TRACE(f.number);
        std::string total;
        if (f.total) {
            someTotal = true;
            char buf[32];
            // Totals are whole hundredths: 12305 becomes "123,05", where %02 keeps the zero. The
            // decimal comma does not split the cell because the delimiter is ';'.
            std::snprintf(buf, sizeof buf, "%llu,%02llu", (unsigned long long)(*f.total / 100),
                          (unsigned long long)(*f.total % 100));
            total = buf;
        }
        // Index 10 is the separator just after the ten characters of the date.
        std::string at = store::IsoDateTime(*f.dateTime);
        at[10] = ' ';
        // The drive's number and the fiscal sign are written as ="..." formulas, which a
        // spreadsheet shows as text with every digit kept.
        const nlohmann::json expected = {
            "=\"" + fn + "\"", std::to_string(f.number), std::to_string(f.type),
            store::DocumentTypeName(f.type, dokar::DefaultTagDictionary()), at, Figure(f.shift),
            "=\"" + std::to_string(*f.fiscalSign) + "\"", total, Figure(f.operation),
            f.confirmed ? "1" : "0"};
        EXPECT_EQ(table["rows"][i + 1], expected);
    }
    // Without a single total in the archive the money format would pass unchecked.
    EXPECT_TRUE(someTotal);

    // A delimiter that is not one, a format that is not one: refused, no file made.
    const auto bad = TempFile("bad.csv");
    ran = Cli(export_ + " --format csv --delimiter tab --out " + Quote(bad.string()), true);
    EXPECT_EQ(ran.status, 2) << ran.out;
    EXPECT_NE(ran.out.find("--delimiter ждёт ',' или ';'"), std::string::npos) << ran.out;
    ran = Cli(export_ + " --format ods --out " + Quote(bad.string()), true);
    EXPECT_EQ(ran.status, 2) << ran.out;
    EXPECT_NE(ran.out.find("--format jsonl|csv|xlsx"), std::string::npos) << ran.out;
    // Both refused commands named this path, so one look covers them.
    EXPECT_FALSE(std::filesystem::exists(bad));

    const auto xlsx = TempFile("documents.xlsx");
    ran = Cli(export_ + " --format xlsx --out " + Quote(xlsx.string()), true);
    const nlohmann::json sheet = sheet_testing::ExportedSheet(ran.status, ran.out, xlsx);
    // Returning here skips only XLSX checks; the CSV ones are already done.
    if (sheet.is_null()) return;  // refused in words, or failed (told above)
    EXPECT_EQ(sheet["sheet"], "Документы");
    EXPECT_EQ(sheet["freeze"], "A2");
    ASSERT_EQ(sheet["rows"].size(), rows.size() + 1);
    for (std::size_t c = 0; c < std::size(header); ++c) {
        EXPECT_EQ(sheet["rows"][0][c]["v"], header[c]);
        EXPECT_TRUE(sheet["rows"][0][c]["b"]);
    }
    // A missing figure must be an empty cell, with neither a value nor a type, and not a zero.
    const auto number = [](const auto& value) {
        return value ? nlohmann::json{*value, "n"} : nlohmann::json{nullptr, nullptr};
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& f = rows[i].facts;
        SCOPED_TRACE(f.number);
        const nlohmann::json& row = sheet["rows"][i + 1];
        // Starts as null and becomes an array at the first push_back.
        nlohmann::json cells;
        for (const auto& cell : row) cells.push_back({cell["v"], cell["t"]});
        // A braced list made only of pairs that begin with a string would become a JSON object;
        // the numeric pairs keep this one an array. A total of 12305 is the number 123.05 here,
        // and a whole one such as 100.0 also equals an integer 100, since JSON numbers compare by
        // value.
        const nlohmann::json expected = {
            {fn, "s"},
            {f.number, "n"},
            {f.type, "n"},
            {store::DocumentTypeName(f.type, dokar::DefaultTagDictionary()), "s"},
            {store::IsoDateTime(*f.dateTime), "d"},
            number(f.shift),
            {std::to_string(*f.fiscalSign), "s"},
            f.total ? nlohmann::json{double(*f.total) / 100, "n"} : nlohmann::json{nullptr, nullptr},
            number(f.operation),
            {f.confirmed ? 1 : 0, "n"}};
        EXPECT_EQ(cells, expected);
        // Checked only where there is a total, as the cell is otherwise empty.
        if (f.total) {
            EXPECT_EQ(row[7]["f"], "0.00");
        }
        EXPECT_EQ(row[4]["f"], "dd.mm.yyyy hh:mm:ss");
    }
}

}  // namespace

}  // namespace store_testing
