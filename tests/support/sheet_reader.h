// A table read back as a spreadsheet's user would: XLSX through openpyxl, CSV through Python's
// csv module (tests/support/read_sheet.py, which says what the JSON holds).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace sheet_testing {

// Whether this build writes XLSX (TAVREL_XLSX); one without libxlsxwriter refuses it instead.
inline constexpr bool kXlsxBuilt = TAVREL_XLSX_BUILT;
inline constexpr const char* kXlsxRefused = "собрана без libxlsxwriter";

inline nlohmann::json ReadSheet(const std::filesystem::path& file, char delimiter = 0) {
    std::string command = std::string(TAVREL_PYTHON3) + " " + TAVREL_READ_SHEET +
                          (delimiter == 0 ? " xlsx '" : " csv '") + file.string() + "'";
    if (delimiter != 0) command += std::string(" '") + delimiter + "'";
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return nullptr;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    if (pclose(pipe) != 0) return nullptr;
    return nlohmann::json::parse(out, nullptr, false);
}

}  // namespace sheet_testing
