// What the store's search and export take from a person (the window's fields, the CLI's options)
// and the export of a search's documents into a file; shared so that both read the same texts and
// write the same files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "store/store.h"

namespace tavrel::keeping {

// The largest values of the fields a search names: a document's number and fiscal sign are 32-bit,
// its type 16-bit, a drive's number 16 digits; the engines take counts up to 2^63 - 1.
inline constexpr std::uint64_t kMaxDocumentNumber = 0xFFFFFFFF, kMaxFiscalSign = 0xFFFFFFFF,
                               kMaxDocumentType = 0xFFFF, kMaxCount = 0x7FFFFFFFFFFFFFFF;
inline constexpr std::size_t kDriveNumberDigits = 16;

// Digits only, at most `max`: nullopt for a sign, a blank, a fraction or a number too large (no
// value wraps round into another).
std::optional<std::uint64_t> ParseWhole(std::string_view text, std::uint64_t max);
// A drive's number: 1 to 16 digits.
bool IsDriveNumber(std::string_view text);

// "123", "123.4", "123.45" (a comma works too) as kopecks.
std::optional<std::uint64_t> ParseKopecks(std::string_view text);
// "2026-12-16", "2026-12-16T10:18[:05]", "16.12.2026", "16.12.2026 10:18" as seconds since
// 1970; a date alone is the start of the day, or its last second when `endOfDay`. Only the
// seconds a document can carry (32 bits: 1970 to early 2106) are dates.
std::optional<std::int64_t> ParseDateSeconds(std::string_view text, bool endOfDay);

// JSON Lines: one document a line with its TLV tree (store/export.h). CSV and XLSX: a table of
// their main facts, one row a document, written by the rules of tavrel/sheet.h.
enum class ExportFormat { JsonLines, Csv, Xlsx };

// Writes the documents of `query` to `file`: beside it first and renamed at the end, so a failed
// or stopped export leaves no half file. `each` is told the count after every document and
// returns false to stop (the export then fails with `error` "выгрузка прервана"). A CSV's fields
// are separated by `csvDelimiter` (',' or ';').
bool ExportDocuments(store::Store& store, const store::DocumentQuery& query, ExportFormat format,
                     const std::filesystem::path& file, std::size_t& count, std::string& error,
                     const std::function<bool(std::size_t)>& each = {}, char csvDelimiter = ',');

}  // namespace tavrel::keeping
