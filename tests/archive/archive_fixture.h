// Archive and notification files made with the library's own writer, for the file and parse
// tests and the benchmark.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "archive_file.h"
#include "dokar/tlv_format.h"
#include "dokar/tlv_records.h"

namespace sorrel::testing {

inline constexpr char kFn[] = "9999078900012345";

// A unique file name in the temporary folder.
inline std::filesystem::path TempFile(const std::string& name) {
    static const unsigned run = std::random_device{}();
    static int counter = 0;
    return std::filesystem::temp_directory_path() /
           ("sorrel_" + std::to_string(run) + "_" + std::to_string(counter++) + "_" + name);
}

inline std::vector<uchar> ArchiveHeader(const std::string& fileName, ulong32 count) {
    dokar::ArcHeaderRec rec{};
    rec.FormatVersion = 3;
    dokar::FillHeaderText(rec.FileName, sizeof rec.FileName, 53, fileName);
    dokar::FillHeaderText(rec.AppText, sizeof rec.AppText, 256, "Таврель 0.1");
    dokar::FillHeaderText(rec.RegNumber, sizeof rec.RegNumber, 20, "0000000001012345");
    rec.Shifts = 4;
    rec.Count = count;
    std::vector<uchar> out(dokar::ArchiveLayout::kSize);
    std::size_t length = 0;
    dokar::MakeArchiveHeader(rec, kFn, out, length);
    return out;
}

// Document n of a plausible archive: shift openings, receipts, shift closings in turn.
inline std::vector<uchar> Document(ulong32 n) {
    RepPtr rep;
    switch (n % 4) {
        case 1: {
            rep = MakeRep<Rep_02_05>(2);
            RepAs<Rep_02_05>(rep.get())->SessNum = ushort(n / 4 + 1);
            break;
        }
        case 0: {
            rep = MakeRep<Rep_02_05>(5);
            RepAs<Rep_02_05>(rep.get())->SessNum = ushort(n / 4);
            break;
        }
        default: {
            rep = MakeRep<Rep_03_04_31_41>(3);
            auto* r = RepAs<Rep_03_04_31_41>(rep.get());
            r->OperType = 1;
            r->Sum = 100.0 + n;
        }
    }
    rep->DocNum = n;
    rep->FP = 1000000 + n;
    rep->DateTime = dokar::FromUnixSeconds(1797416100 + n * 60);
    Rep_Confirmation c{};
    c.Present = 1;
    std::snprintf(c.OfdInn, sizeof c.OfdInn, "7704211201");
    c.DateTime = dokar::FromUnixSeconds(1797416100 + n * 60 + 5);
    dokar::DocumentContext context;
    context.fnNumber = kFn;
    context.confirmation = &c;
    context.formatCode = 2;
    std::vector<uchar> out(dokar::kMaxDocumentRecord);
    std::size_t length = 0;
    dokar::MakeDocumentRecord(*rep, context, out, length);
    out.resize(length);
    return out;
}

// Writes an archive of documents 1..count; returns the file's size.
inline std::uint64_t WriteArchive(const std::filesystem::path& path, ulong32 count) {
    ArchiveFileWriter writer(path, FileKind::Archive);
    writer.WriteHeader(ArchiveHeader(path.filename().string(), count));
    for (ulong32 n = 1; n <= count; ++n) writer.Append(Document(n));
    writer.Finish();
    return writer.Size();
}

inline std::vector<uchar> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::filesystem::path& path, const std::vector<uchar>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace sorrel::testing
