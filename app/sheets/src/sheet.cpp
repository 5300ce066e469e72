/*
 * Turns cell values into readable text and gives table files their all-or-nothing behaviour.
 * PlainText is shared by the CSV and XLSX writers, which adapt its result to their format, and it
 * takes calendar fields from CivilOf. OpenFile picks the writer for the format, points it at a
 * partial file and wraps it in PartialFile, which forwards rows and copies errors outward. Finish
 * must succeed for the table to appear under its own name; otherwise destroying the writer removes
 * the partial file.
 */
#include <chrono>
#include <cstdio>
#include <system_error>

#include "sheet_private.h"

namespace tavrel::sheets {

// Applies no time zone. Rounding down to the day keeps the time of day non-negative before 1970
// too: -1 gives 1969-12-31 23:59:59.
Civil CivilOf(std::int64_t seconds) {
    using namespace std::chrono;
    const sys_seconds at{std::chrono::seconds(seconds)};
    const sys_days day = floor<days>(at);
    const year_month_day ymd{day};
    const hh_mm_ss hms{at - day};
    return {int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()),
            unsigned(hms.hours().count()), unsigned(hms.minutes().count()),
            unsigned(hms.seconds().count())};
}

std::string PlainText(const Value& value, Kind kind) {
    // A string is returned as it is, whatever the kind; the formatting below is for numbers only.
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    const auto* number = std::get_if<std::int64_t>(&value);
    if (number == nullptr) return {};
    char buf[40];
    switch (kind) {
        case Kind::Money: {
            // The sign is printed separately, so that -5 gives "-0.05" and not a lost minus.
            // Negating as unsigned also holds for the smallest int64, whose positive value does
            // not fit the signed type.
            const std::uint64_t kopecks = *number < 0 ? 0 - std::uint64_t(*number) : *number;
            std::snprintf(buf, sizeof buf, "%s%llu.%02u", *number < 0 ? "-" : "",
                          static_cast<unsigned long long>(kopecks / 100), unsigned(kopecks % 100));
            return buf;
        }
        case Kind::Date:
        case Kind::DateTime: {
            const Civil c = CivilOf(*number);
            if (kind == Kind::Date)
                std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", c.year, c.month, c.day);
            else
                std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02u:%02u:%02u", c.year, c.month,
                              c.day, c.hour, c.minute, c.second);
            return buf;
        }
        case Kind::Identifier:
        case Kind::Number:
        case Kind::Text:
            break;
    }
    return std::to_string(*number);
}

bool RightAligned(Kind kind) { return kind == Kind::Number || kind == Kind::Money; }

namespace {

// The table goes into F.partial; only a finished one takes the name F.
class PartialFile final : public Writer {
public:
    PartialFile(std::unique_ptr<Writer> inner, std::filesystem::path partial,
                std::filesystem::path file)
        : inner_(std::move(inner)), partial_(std::move(partial)), file_(std::move(file)) {}
    ~PartialFile() override {
        // Windows does not normally let an open file be removed, hence the order.
        inner_.reset();  // closes what it writes before the file goes
        if (!done_) {
            std::error_code ignored;
            std::filesystem::remove(partial_, ignored);
        }
    }
    bool Row(std::span<const Value> values) override {
        if (inner_->Row(values)) return true;
        error_ = inner_->Error();
        return false;
    }
    bool Finish() override {
        if (!inner_->Finish()) {
            error_ = inner_->Error();
            return false;
        }
        std::error_code failed;
        // Runs after the inner writer has closed the file, and replaces an older file of that
        // name. If it fails, done_ stays false and the destructor removes the partial file.
        std::filesystem::rename(partial_, file_, failed);
        if (failed) {
            error_ = "не удалось записать " + file_.string() + ": " + failed.message();
            return false;
        }
        done_ = true;
        return true;
    }

private:
    std::unique_ptr<Writer> inner_;
    std::filesystem::path partial_, file_;
    bool done_ = false;
};

}  // namespace

std::unique_ptr<Writer> OpenFile(Format format, const std::filesystem::path& file,
                                 std::span<const Column> columns, const Options& options,
                                 std::string& error) {
    std::filesystem::path partial = file;
    // Appended to the whole name, not put in place of the extension: report.csv becomes
    // report.csv.partial in the same directory, so the rename does not cross file systems.
    partial += ".partial";
    auto inner = format == Format::Csv ? OpenCsvFile(partial, columns, options, error)
                                       : OpenXlsxFile(partial, columns, options, error);
    if (!inner) {
        std::error_code ignored;
        // A writer can fail after creating its file, as OpenXlsxFile does when the workbook cannot
        // be started, so the leftover is removed here.
        std::filesystem::remove(partial, ignored);
        return nullptr;
    }
    return std::make_unique<PartialFile>(std::move(inner), std::move(partial), file);
}

}  // namespace tavrel::sheets
