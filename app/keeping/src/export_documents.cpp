// A search's documents into a file: JSON Lines with their TLV trees, or a table of their main
// facts for spreadsheets (CSV, XLSX).
#include <cstdio>

#include "dokar/tlv_dictionary.h"
#include "store/export.h"
#include "tavrel/sheet.h"
#include "tavrel/store_search.h"

namespace tavrel::keeping {

namespace {

using sheets::Kind;
using sheets::Value;
using Field = sheets::Field<store::DocumentRow>;

template <typename T>
Value Optional(const std::optional<T>& value) {
    return value ? Value(std::int64_t(*value)) : Value();
}

// The columns keep the names of the JSON Lines fields.
const Field kDocumentFields[] = {
    {{"fn", Kind::Identifier}, 0, [](const store::DocumentRow& r) { return Value(r.fn); }},
    {{"number", Kind::Number}, 0,
     [](const store::DocumentRow& r) { return Value(std::int64_t(r.facts.number)); }},
    {{"type", Kind::Number}, 0,
     [](const store::DocumentRow& r) { return Value(std::int64_t(r.facts.type)); }},
    {{"type_name", Kind::Text}, 0,
     [](const store::DocumentRow& r) {
         return Value(store::DocumentTypeName(r.facts.type, dokar::DefaultTagDictionary()));
     }},
    {{"datetime", Kind::DateTime}, 0,
     [](const store::DocumentRow& r) { return Optional(r.facts.dateTime); }},
    {{"shift", Kind::Number}, 0,
     [](const store::DocumentRow& r) { return Optional(r.facts.shift); }},
    {{"fiscal_sign", Kind::Identifier}, 0,
     [](const store::DocumentRow& r) {
         return r.facts.fiscalSign ? Value(std::to_string(*r.facts.fiscalSign)) : Value();
     }},
    {{"total", Kind::Money}, 0,
     [](const store::DocumentRow& r) { return Optional(r.facts.total); }},
    {{"operation", Kind::Number}, 0,
     [](const store::DocumentRow& r) { return Optional(r.facts.operation); }},
    {{"confirmed", Kind::Number}, 0,
     [](const store::DocumentRow& r) { return Value(std::int64_t(r.facts.confirmed ? 1 : 0)); }},
};

bool ExportTable(store::Store& store, const store::DocumentQuery& query, sheets::Format format,
                 char delimiter, const std::filesystem::path& file, std::size_t& count,
                 std::string& error, const std::function<bool(std::size_t)>& each) {
    const std::span<const Field> fields(kDocumentFields);
    const auto columns = sheets::Columns(fields);
    auto writer = sheets::OpenFile(format, file, columns, {delimiter, "Документы"}, error);
    if (!writer) return false;
    bool written = true, stopped = false;
    const bool found = store.ForEach(query, [&](const store::DocumentRow& row, auto) {
        written = writer->Row(sheets::Values(fields, row));
        ++count;
        stopped = each && !each(count);
        return written && !stopped;
    });
    if (!stopped && found && written && writer->Finish()) return true;
    error = stopped ? "выгрузка прервана" : !found ? store.Error() : writer->Error();
    return false;
}

bool ExportJsonLines(store::Store& store, const store::DocumentQuery& query,
                     const std::filesystem::path& file, std::size_t& count, std::string& error,
                     const std::function<bool(std::size_t)>& each) {
    std::filesystem::path partial = file;
    partial += ".partial";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (out == nullptr) {
        error = "не удалось создать " + partial.string();
        return false;
    }
    const auto& dictionary = dokar::DefaultTagDictionary();
    std::string buffer;
    bool written = true, stopped = false;
    bool ok = store.ForEach(query, [&](const store::DocumentRow& row, std::span<const uchar> record) {
        store::AppendDocumentJson(buffer, row.fn, row.facts, record, dictionary);
        ++count;
        if (buffer.size() >= (1 << 16)) {
            written = std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size();
            buffer.clear();
        }
        stopped = each && !each(count);
        return written && !stopped;
    });
    written = written && std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size();
    written = std::fclose(out) == 0 && written;
    std::error_code ignored;
    if (stopped || !ok || !written) {
        std::filesystem::remove(partial, ignored);
        error = stopped ? "выгрузка прервана" : !ok ? store.Error() : "не удалось записать файл";
        return false;
    }
    std::filesystem::rename(partial, file, ignored);
    if (ignored) {
        std::filesystem::remove(partial, ignored);
        error = "не удалось записать " + file.string();
        return false;
    }
    return true;
}

}  // namespace

bool ExportDocuments(store::Store& store, const store::DocumentQuery& query, ExportFormat format,
                     const std::filesystem::path& file, std::size_t& count, std::string& error,
                     const std::function<bool(std::size_t)>& each, char csvDelimiter) {
    count = 0;
    error.clear();
    switch (format) {
        case ExportFormat::Csv:
            return ExportTable(store, query, sheets::Format::Csv, csvDelimiter, file, count, error,
                               each);
        case ExportFormat::Xlsx:
            return ExportTable(store, query, sheets::Format::Xlsx, csvDelimiter, file, count,
                               error, each);
        case ExportFormat::JsonLines:
            break;
    }
    return ExportJsonLines(store, query, file, count, error, each);
}

}  // namespace tavrel::keeping
