// An archive file (first byte even) or a notification file (odd) of arbitrary bytes, parsed to
// text by the worker thread as FNA_Start_Parse / FNM_Start_Parse run it. Every parse that starts
// ends by itself, consumes at most the file, and reports one of its documented states.
// TAVREL_FUZZ_RECORD=DIR writes the seeds instead: files made by the library's own writer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "archive_fixture.h"
#include "parse_slot.h"
#include "sorrel/sorrel.h"

namespace {

struct Files {
    std::string source, text;
    Files() {
        const auto dir = std::filesystem::temp_directory_path();
        const std::string pid = std::to_string(::getpid());
        source = (dir / ("fuzz_archive_" + pid + ".bin")).string();
        text = (dir / ("fuzz_archive_" + pid + ".txt")).string();
        sorrel::SetInstallFileFinder([] {
            return std::optional(std::filesystem::path(TAVREL_SOURCE_DIR) /
                                 "companions/dokar/data/FN_install.xml");
        });
    }
    ~Files() {
        std::remove(source.c_str());
        std::remove(text.c_str());
    }
};

// A seed: the kind byte, then the file.
void WriteSeed(const std::string& name, std::uint8_t kind, const std::filesystem::path& file) {
    std::vector<uchar> seed{kind};
    const std::vector<uchar> bytes = sorrel::testing::ReadAll(file);
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    sorrel::testing::WriteAll(name, seed);
    std::filesystem::remove(file);
}

void Record(const std::string& folder) {
    using namespace sorrel::testing;
    const auto file = TempFile("seed.fnc");
    WriteArchive(file, 0);
    WriteSeed(folder + "/archive_header_only", 0, file);
    WriteArchive(file, 5);
    WriteSeed(folder + "/archive_5_documents", 0, file);

    dokar::McHeaderRec rec{};
    rec.FormatVersion = 1;
    dokar::FillHeaderText(rec.FileName, sizeof rec.FileName, 53, "mc.bin");
    dokar::FillHeaderText(rec.AppText, sizeof rec.AppText, 256, "Таврель 0.1");
    rec.First = 10;
    rec.End = 12;
    rec.Count = 2;
    std::vector<uchar> header(dokar::NotificationLayout::kSize);
    std::size_t length = 0;
    if (!dokar::MakeNotificationHeader(rec, kFn, header, length)) std::abort();
    {
        sorrel::ArchiveFileWriter writer(file, sorrel::FileKind::Notification);
        writer.WriteHeader(header);
        for (std::uint8_t n = 0; n < 2; ++n) {
            std::vector<uchar> record(64);
            const uchar note[] = {0xA1, 0xB2, n, 0x00, 0x7F, 0x80};
            dokar::MakeNotificationRecord(note, record, length);
            writer.Append(std::span(record).first(length));
        }
        writer.Finish();
    }
    WriteSeed(folder + "/notifications_2", 1, file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("TAVREL_FUZZ_RECORD")) {
        Record(folder);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Files files;
    if (size < 1) return 0;
    const bool archive = (data[0] & 1) == 0;
    std::FILE* f = std::fopen(files.source.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    auto start = archive ? FNA_Start_Parse : FNM_Start_Parse;
    auto state = archive ? FNA_GetParseState : FNM_GetParseState;
    auto close = archive ? FNA_Close_Parse : FNM_Close_Parse;
    std::uint32_t fileSize = 0;
    const std::int32_t rc = start(files.source.c_str(), files.text.c_str(), &fileSize);
    if (rc != SORREL_OK) {
        if (rc != SORREL_FILE_ERROR) __builtin_trap();  // only "too short" may refuse it
        if (close() != SORREL_OK) __builtin_trap();     // a refused start is closed too
        return 0;
    }
    if (fileSize != size - 1) __builtin_trap();
    if (!sorrel::WaitParse()) __builtin_trap();
    std::uint32_t consumed = 0;
    const std::int32_t s = state(&consumed);
    if (s != 0 && s != SORREL_FILE_ERROR) __builtin_trap();
    if (consumed > fileSize || (s == 0 && consumed != fileSize)) __builtin_trap();
    if (close() != SORREL_OK) __builtin_trap();
    return 0;
}
