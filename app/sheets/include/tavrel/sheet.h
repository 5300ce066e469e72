// Tables for spreadsheets: a table is described once as columns of a kind (an identifier, a
// number, money, a date, a date-time, plain text), and one writer for CSV and one for XLSX take
// its rows, so that every table of the program is written by the same rules.
//
// CSV: UTF-8 with a byte order mark and a header row, lines ending in CRLF. An identifier (a
// drive's number, a registration number, a fiscal sign, an INN) is written as the formula
// ="0000078900012345", which every spreadsheet shows as that text: bare, it would lose its
// leading zeros and, past 15 digits, its last ones. Plain text that a spreadsheet would take for a
// formula (it starts with = + - @) is written the same way, so that text from a file never runs
// as one. With the delimiter ';' (a spreadsheet in Russian) money has a decimal comma. Dates are
// "2026-12-16", date-times "2026-12-16 10:18:05" (the register's local time).
//
// XLSX (libxlsxwriter): numbers and money as numeric cells (money with the format 0.00), dates
// and date-times as date cells, identifiers and text as text; the header row bold and frozen,
// the columns as wide as their contents.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavrel::sheets {

enum class Kind {
    Identifier,  // digits a spreadsheet must keep as they are
    Number,      // a whole number
    Money,       // kopecks, shown as roubles with two places
    Date,        // seconds since 1970 of the register's local time; the day only
    DateTime,    // the same, to the second
    Text,
};

// A cell: nothing; the text of an Identifier or Text column; the whole number of the others.
using Value = std::variant<std::monostate, std::string, std::int64_t>;

struct Column {
    std::string title;
    Kind kind = Kind::Text;
};

// A table described once: each field its column and how it is read from a row. `textWidth` is
// its width in a terminal's table (0: the field is for the spreadsheets only).
template <typename Row>
struct Field {
    Column column;
    std::size_t textWidth = 0;
    Value (*value)(const Row&) = nullptr;
};

template <typename Row>
std::vector<Column> Columns(std::span<const Field<Row>> fields) {
    std::vector<Column> columns;
    for (const Field<Row>& f : fields) columns.push_back(f.column);
    return columns;
}

template <typename Row>
std::vector<Value> Values(std::span<const Field<Row>> fields, const Row& row) {
    std::vector<Value> values;
    for (const Field<Row>& f : fields) values.push_back(f.value(row));
    return values;
}

// A cell as a person reads it in a terminal: numbers in digits, money "93.06", dates
// "2026-12-16", date-times "2026-12-16T10:18:05"; nothing as "".
std::string PlainText(const Value& value, Kind kind);

// Whether a column's values stand right-aligned in a terminal's table (the numbers).
bool RightAligned(Kind kind);

enum class Format { Csv, Xlsx };

struct Options {
    char delimiter = ',';       // CSV: ',' or ';'
    std::string sheet = "Лист1";  // XLSX: the name of the sheet
};

// Takes the rows of one table. A failure is kept: every later call returns false and Error()
// says what went wrong.
class Writer {
public:
    virtual ~Writer() = default;
    // One row, a value for each column.
    virtual bool Row(std::span<const Value> values) = 0;
    // Completes the table; for a file, only now does it appear under its name.
    virtual bool Finish() = 0;
    const std::string& Error() const { return error_; }

protected:
    std::string error_;
};

// A writer of `format` into `file`: written beside it first (F.partial) and renamed by Finish, so
// that a failed or abandoned table leaves no half file (the writer removes it when destroyed
// unfinished). Null, with `error` in words, when it cannot start (XLSX on a build without
// libxlsxwriter says so).
std::unique_ptr<Writer> OpenFile(Format format, const std::filesystem::path& file,
                                 std::span<const Column> columns, const Options& options,
                                 std::string& error);

// CSV into an open stream (the terminal's stdout), which stays open.
std::unique_ptr<Writer> OpenCsv(std::FILE* out, std::span<const Column> columns,
                                const Options& options);

}  // namespace tavrel::sheets
