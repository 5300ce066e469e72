// The writers behind OpenFile: each writes the file it is given (the partial file that OpenFile
// renames when the table is finished).
#pragma once

#include "tavrel/sheet.h"

namespace tavrel::sheets {

// Null, with `error`, when the file cannot be made.
std::unique_ptr<Writer> OpenCsvFile(const std::filesystem::path& file,
                                    std::span<const Column> columns, const Options& options,
                                    std::string& error);
// libxlsxwriter's workbook (xlsx_writer.cpp), or a refusal in words on a build without it
// (xlsx_writer_none.cpp).
std::unique_ptr<Writer> OpenXlsxFile(const std::filesystem::path& file,
                                     std::span<const Column> columns, const Options& options,
                                     std::string& error);

// The calendar fields of seconds since 1970.
struct Civil {
    int year;
    unsigned month, day, hour, minute, second;
};
Civil CivilOf(std::int64_t seconds);

}  // namespace tavrel::sheets
