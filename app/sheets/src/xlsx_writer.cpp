// The XLSX writer on libxlsxwriter: the rules are in sheet.h.
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "quillet/codepage.h"
#include "sheet_private.h"

namespace tavrel::sheets {

namespace {

// Characters, not bytes: the width of a column in a spreadsheet's letters.
std::size_t Characters(std::string_view text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "Лист1" has 9 bytes but
    // gives 5.
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Owns the workbook until Finish hands it to workbook_close. Cells are written as rows arrive,
// while widths_ gathers the widest text of each column, because the column widths can be set only
// when all rows are known.
class XlsxWriter final : public Writer {
public:
    XlsxWriter(lxw_workbook* book, std::span<const Column> columns, const Options& options)
        : book_(book), columns_(columns.begin(), columns.end()), widths_(columns.size()) {
        sheet_ = workbook_add_worksheet(book_, options.sheet.c_str());
        bold_ = workbook_add_format(book_);
        format_set_bold(bold_);
        money_ = workbook_add_format(book_);
        format_set_num_format(money_, "0.00");
        date_ = workbook_add_format(book_);
        format_set_num_format(date_, "dd.mm.yyyy");
        dateTime_ = workbook_add_format(book_);
        format_set_num_format(dateTime_, "dd.mm.yyyy hh:mm:ss");
        // libxlsxwriter refuses a sheet name that is too long or holds forbidden characters. The
        // error is left in error_, where OpenXlsxFile looks for it after construction.
        if (sheet_ == nullptr) {
            error_ = "не удалось начать лист XLSX";
            return;
        }
        worksheet_freeze_panes(sheet_, 1, 0);
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const std::string title = PrintableUtf8(columns_[i].title);
            Check(worksheet_write_string(sheet_, 0, lxw_col_t(i), title.c_str(), bold_));
            widths_[i] = Characters(title);
        }
    }
    ~XlsxWriter() override {
        if (book_ != nullptr) lxw_workbook_free(book_);  // abandoned: nothing is written
    }

    bool Row(std::span<const Value> values) override {
        if (!error_.empty()) return false;
        // Raised before writing, so the first data row is row 1, under the header in row 0.
        ++row_;
        for (std::size_t i = 0; i < columns_.size() && i < values.size(); ++i) {
            const Value& value = values[i];
            // An empty value writes no cell at all; the column position still advances with i.
            if (std::holds_alternative<std::monostate>(value)) continue;
            const Kind kind = columns_[i].kind;
            const auto col = lxw_col_t(i);
            const auto* number = std::get_if<std::int64_t>(&value);
            const std::string shown = PlainText(value, kind);
            // Identifiers are written as text even when the value came as a number: a numeric cell
            // keeps only about 15 significant digits. A string in a numeric or date column also
            // lands here.
            if (number == nullptr || kind == Kind::Identifier || kind == Kind::Text) {
                // Text as text; control characters and broken bytes would break the sheet's XML.
                const std::string text = PrintableUtf8(shown);
                widths_[i] = std::max(widths_[i], Characters(text));
                if (!Check(worksheet_write_string(sheet_, row_, col, text.c_str(), nullptr)))
                    return false;
                continue;
            }
            lxw_error written = LXW_NO_ERROR;
            // The length of PlainText's form stands in for what the cell shows: 2026-12-16 and
            // 16.12.2026 both take 10 characters, and the date-time forms both take 19.
            std::size_t width = shown.size();
            switch (kind) {
                case Kind::Number:
                    written = worksheet_write_number(sheet_, row_, col, double(*number), nullptr);
                    break;
                case Kind::Money:
                    // Kopecks to roubles: 9306 is stored as 93.06, and the format keeps two places
                    // for round sums as well.
                    written = worksheet_write_number(sheet_, row_, col, double(*number) / 100, money_);
                    break;
                case Kind::Date:
                case Kind::DateTime:
                    // The register's local time kept as calendar seconds: the cell shows them as
                    // they are.
                    written = worksheet_write_unixtime(sheet_, row_, col, *number,
                                                       kind == Kind::Date ? date_ : dateTime_);
                    break;
                case Kind::Identifier:
                case Kind::Text:
                    break;
            }
            widths_[i] = std::max(widths_[i], width);
            if (!Check(written)) return false;
        }
        return true;
    }

    // Sets the widths and closes the workbook, which is when the XLSX file is really put together;
    // an error in writing it may therefore come only from here. Widths are capped at 60 characters
    // plus 2 of margin: 10 gives 12, and 200 gives 62.
    bool Finish() override {
        if (!error_.empty()) return false;
        for (std::size_t i = 0; i < columns_.size(); ++i)
            worksheet_set_column(sheet_, lxw_col_t(i), lxw_col_t(i),
                                 double(std::min<std::size_t>(widths_[i], 60) + 2), nullptr);
        lxw_workbook* book = book_;
        book_ = nullptr;  // workbook_close frees it, whatever it answers
        return Check(workbook_close(book));
    }

private:
    // Turns a library code into the writer's kept error. Only the first message is stored, so a
    // later failure does not cover the cause. The row limit has its own text: a sheet has 1048576
    // rows and the header takes one.
    bool Check(lxw_error code) {
        if (code == LXW_NO_ERROR) return true;
        if (error_.empty())
            error_ = code == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE
                         ? "в листе XLSX не больше 1048575 строк: выгрузите частями или в CSV"
                         : std::string("не удалось записать XLSX: ") + lxw_strerror(code);
        return false;
    }

    lxw_workbook* book_;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format *bold_, *money_, *date_, *dateTime_;
    std::vector<Column> columns_;
    std::vector<std::size_t> widths_;
    lxw_row_t row_ = 0;
};

}  // namespace

std::unique_ptr<Writer> OpenXlsxFile(const std::filesystem::path& file,
                                     std::span<const Column> columns, const Options& options,
                                     std::string& error) {
    // The workbook is written when it is closed: a place where no file can be made is told now,
    // before the rows.
    std::FILE* probe = std::fopen(file.c_str(), "wb");
    if (probe == nullptr) {
        error = "не удалось создать " + file.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    // Closed before the library opens the same path; the probe leaves an empty file there, which
    // the workbook overwrites at closing or OpenFile removes on failure.
    std::fclose(probe);
    // Rows go to a temporary file as they come: a large export does not grow in memory.
    lxw_workbook_options settings{};
    // In this mode the library lets go of a row once a later one is begun, so cells must come in
    // row order. Row keeps to that, since row_ only grows.
    settings.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(file.c_str(), &settings);
    if (book == nullptr) {
        error = "не удалось создать " + file.string();
        return nullptr;
    }
    auto writer = std::make_unique<XlsxWriter>(book, columns, options);
    // Returning here destroys the writer, which frees the workbook without writing it.
    if (!writer->Error().empty()) {
        error = writer->Error();
        return nullptr;
    }
    return writer;
}

}  // namespace tavrel::sheets
