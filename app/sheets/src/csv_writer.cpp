// The CSV writer: the rules are in sheet.h.
#include <cerrno>
#include <cstring>

#include "sheet_private.h"

namespace tavrel::sheets {

namespace {

// Collects the text in buffer_ and passes it to the stream in blocks. The first failure stays in
// error_, after which Row and Finish return false without writing.
class CsvWriter final : public Writer {
public:
    // `owned`: the writer closes `out` (a file it opened); else it only flushes it.
    CsvWriter(std::FILE* out, bool owned, std::span<const Column> columns, const Options& options)
        : out_(out), owned_(owned), delimiter_(options.delimiter),
          kinds_(columns.size()) {
        // The constructor only fills the buffer, so it cannot fail; the byte order mark and header
        // reach the stream with the first Flush, at the latest in Finish, even for a table without
        // rows.
        buffer_ = "\xEF\xBB\xBF";
        for (std::size_t i = 0; i < columns.size(); ++i) {
            kinds_[i] = columns[i].kind;
            if (i != 0) buffer_ += delimiter_;
            AppendText(columns[i].title);
        }
        buffer_ += "\r\n";
    }
    // Rows still in buffer_ are not written here: a table counts only after Finish.
    ~CsvWriter() override {
        if (owned_) std::fclose(out_);
    }

    bool Row(std::span<const Value> values) override {
        if (!error_.empty()) return false;
        // Runs over the columns, not the values, so every line has the same number of fields:
        // missing values become empty fields and surplus ones are ignored.
        for (std::size_t i = 0; i < kinds_.size(); ++i) {
            if (i != 0) buffer_ += delimiter_;
            if (i < values.size()) AppendValue(values[i], kinds_[i]);
        }
        buffer_ += "\r\n";
        // Below 65536 bytes the row is only buffered, so true does not yet mean that it was
        // written.
        return buffer_.size() < (1 << 16) || Flush();
    }

    bool Finish() override {
        if (!Flush()) return false;
        // The stream has a buffer of its own, so a full disk may show only at this close or flush;
        // its result decides whether the table is complete.
        const bool closed = owned_ ? std::fclose(out_) == 0 : std::fflush(out_) == 0;
        // After fclose the stream is gone even if it reported an error; the destructor must not
        // close it again.
        owned_ = false;
        if (!closed) Fail();
        return closed;
    }

private:
    bool Flush() {
        if (!error_.empty()) return false;
        if (std::fwrite(buffer_.data(), 1, buffer_.size(), out_) != buffer_.size()) {
            Fail();
            return false;
        }
        buffer_.clear();
        return true;
    }
    // Reads errno, so it has to be called right after the failing stream call.
    void Fail() { error_ = std::string("не удалось записать файл: ") + std::strerror(errno); }

    // A field quoted when it holds the delimiter, a quote or a line break.
    void AppendQuoted(std::string_view text) {
        if (text.find_first_of(std::string{delimiter_, '"', '\r', '\n'}) == std::string_view::npos) {
            buffer_ += text;
            return;
        }
        // Quotes inside are doubled: a"b becomes "a""b".
        buffer_ += '"';
        for (char c : text) {
            if (c == '"') buffer_ += '"';
            buffer_ += c;
        }
        buffer_ += '"';
    }
    void AppendText(std::string_view text) {
        // A spreadsheet runs a field that starts so as a formula; the apostrophe keeps it text.
        if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos)
            AppendQuoted("'" + std::string(text));
        else
            AppendQuoted(text);
    }
    // PlainText gives the text, and the kind decides what is adapted for a spreadsheet.
    void AppendValue(const Value& value, Kind kind) {
        if (std::holds_alternative<std::monostate>(value)) return;
        std::string text = PlainText(value, kind);
        switch (kind) {
            case Kind::Identifier: {
                // ="…": a formula whose value is the text, quotes in it doubled.
                std::string formula = "=\"";
                for (char c : text) {
                    if (c == '"') formula += '"';
                    formula += c;
                }
                // Goes past AppendText, which would put an apostrophe before the leading =. Since
                // the formula holds quotes, the field is quoted again: 0012 ends up as
                // "=""0012""".
                AppendQuoted(formula + '"');
                return;
            }
            case Kind::Text:
                AppendText(text);
                return;
            case Kind::DateTime:
                // Index 10 is the T after a date with a four-digit year: 2026-12-16T10:18:05
                // becomes 2026-12-16 10:18:05.
                if (std::holds_alternative<std::int64_t>(value)) text[10] = ' ';  // what every spreadsheet reads as a date-time
                break;
            case Kind::Money:
                // Money from a number ends in a point and two digits, so the third character from
                // the end is the point: 93.06 becomes 93,06. With ';' as delimiter the comma needs
                // no quoting.
                if (delimiter_ == ';' && std::holds_alternative<std::int64_t>(value))
                    text[text.size() - 3] = ',';
                break;
            case Kind::Number:
            case Kind::Date:
                break;
        }
        // Added without AppendText, which would turn a negative number such as -93.06 into text by
        // its apostrophe.
        buffer_ += text;
    }

    std::FILE* out_;
    bool owned_;
    char delimiter_;
    std::vector<Kind> kinds_;
    std::string buffer_;
};

}  // namespace

std::unique_ptr<Writer> OpenCsvFile(const std::filesystem::path& file,
                                    std::span<const Column> columns, const Options& options,
                                    std::string& error) {
    // Binary mode keeps the "\r\n" as written; text mode on Windows would make it "\r\r\n".
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) {
        error = "не удалось создать " + file.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<CsvWriter>(out, true, columns, options);
}

std::unique_ptr<Writer> OpenCsv(std::FILE* out, std::span<const Column> columns,
                                const Options& options) {
    return std::make_unique<CsvWriter>(out, false, columns, options);
}

}  // namespace tavrel::sheets
