// A table read back as a spreadsheet's user would: XLSX through openpyxl, CSV through Python's
// csv module (tests/support/read_sheet.py, which says what the JSON holds).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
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

// The XLSX file an export was asked to write, read back; null where this build refuses XLSX (the
// refusal then checked: said in words, exit status 1, nothing made) or the export failed.
inline nlohmann::json ExportedSheet(int status, const std::string& output,
                                    const std::filesystem::path& file) {
    if (!kXlsxBuilt) {
        EXPECT_EQ(status, 1) << output;
        EXPECT_NE(output.find(kXlsxRefused), std::string::npos) << output;
        EXPECT_FALSE(std::filesystem::exists(file));
        return nullptr;
    }
    EXPECT_EQ(status, 0) << output;
    if (status != 0) return nullptr;
    const nlohmann::json sheet = ReadSheet(file);
    EXPECT_TRUE(sheet.is_object()) << file;
    return sheet.is_object() ? sheet : nullptr;
}

}  // namespace sheet_testing
