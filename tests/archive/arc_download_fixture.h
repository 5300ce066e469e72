// The archive download against the virtual drive on a real pty, through the C interface. The
// session factory is the library's own, wrapped only to keep a pointer to the worker so that a
// test can wait for the download's end without asking it to stop.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "dokar/tlv_format.h"
#include "fnemu/scenario.h"
#include "fnemu/virtual_drive.h"
#include "scenario_files.h"
#include "session_worker.h"
#include "sorrel/sorrel.h"
#include "workers.h"

namespace sorrel::arctest {

inline constexpr char kApp[] = "Таврель 0.1";
inline constexpr ushort kTagDocNumber = 1040;

inline fnemu::Scenario LoadScenario(const std::string& path) {
    return scenario_files::Load(path);
}

// The default drive (320 documents, registrations at 1 and 181, raw memory of layout 112).
inline fnemu::Scenario DefaultDrive() {
    return scenario_files::Default();
}

// A scenario of this folder.
inline fnemu::Scenario OwnScenario(const std::string& name) {
    return LoadScenario(std::string(TAVREL_SOURCE_DIR) + "/tests/archive/scenarios/" + name);
}

// A drive whose archive layout is `layout`, with the start pages derived from it (no 0x64).
inline fnemu::Scenario WithLayout(fnemu::Scenario s, std::uint8_t layout) {
    s.layout = layout;
    s.startPagesProbe = false;
    return s;
}

// One record of an archive file: its tag and the document number inside (0 when it has none).
struct FileRecord {
    ushort tag = 0;
    ulong32 docNum = 0;
    std::vector<uchar> value;
};

struct ArchiveContents {
    std::vector<uchar> bytes;
    ulong32 storedCrc = 0;
    ulong32 zlibCrc = 0;  // over everything but the CRC field, by zlib itself
    ulong32 count = 0;    // documents requested, from the header
    std::vector<FileRecord> records;
    bool wellFramed = false;  // the records fill the file exactly
};

// The number in field `wanted` (at most 4 bytes, little-endian) of a document's value; 0 when
// it has none.
inline ulong32 FindField(std::span<const uchar> value, ushort wanted) {
    std::size_t at = 0;
    while (at + 4 <= value.size()) {
        const ushort tag = dokar::LoadLE16(&value[at]);
        const ushort len = dokar::LoadLE16(&value[at + 2]);
        if (at + 4 + len > value.size()) break;
        if (tag == wanted && len <= 4) {
            ulong32 v = 0;
            for (ushort k = 0; k < len; ++k) v |= ulong32(value[at + 4 + k]) << (8 * k);
            return v;
        }
        at += 4 + len;
    }
    return 0;
}

inline ulong32 FindDocNumber(std::span<const uchar> value) {
    return FindField(value, kTagDocNumber);
}

inline ArchiveContents ReadArchive(const std::filesystem::path& path) {
    ArchiveContents c;
    c.bytes = testing::ReadAll(path);
    constexpr std::size_t kHeader = dokar::ArchiveLayout::kSize, kCrc = dokar::ArchiveLayout::kCrc;
    if (c.bytes.size() < kHeader) return c;
    c.storedCrc = dokar::LoadLE32(&c.bytes[kCrc]);
    c.count = dokar::LoadLE32(&c.bytes[dokar::ArchiveLayout::kCount]);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, c.bytes.data(), uInt(kCrc));
    crc = crc32(crc, c.bytes.data() + kHeader, uInt(c.bytes.size() - kHeader));
    c.zlibCrc = ulong32(crc);
    std::size_t at = kHeader;
    while (at + 4 <= c.bytes.size()) {
        FileRecord r;
        r.tag = dokar::LoadLE16(&c.bytes[at]);
        const ushort len = dokar::LoadLE16(&c.bytes[at + 2]);
        if (at + 4 + len > c.bytes.size()) return c;
        r.value.assign(c.bytes.begin() + long(at + 4), c.bytes.begin() + long(at + 4 + len));
        r.docNum = FindDocNumber(r.value);
        c.records.push_back(std::move(r));
        at += 4 + len;
    }
    c.wellFramed = at == c.bytes.size();
    return c;
}

// Request bytes of every frame of `code` the drive received.
inline std::vector<std::vector<std::uint8_t>> Frames(const fnemu::VirtualDrive& drive,
                                                     std::uint8_t code) {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& c : drive.ReceivedCommands())
        if (c.code == code) out.push_back(c.data);
    return out;
}

// The page numbers of the raw memory reads with `code` (0x63 or 0xA6).
inline std::vector<ulong32> PagesRead(const fnemu::VirtualDrive& drive, std::uint8_t code) {
    std::vector<ulong32> pages;
    for (const auto& data : Frames(drive, code))
        if (data.size() >= 4) pages.push_back(dokar::LoadLE32(data.data()));
    return pages;
}

class ArcDownload : public ::testing::Test {
protected:
    void SetUp() override {
        sorrel::SetSessionFactory([this](Family family, const SessionParams& params) {
            auto worker = family == Family::Archive ? MakeArchiveWorker(params) : nullptr;
            worker_ = worker.get();
            return worker;
        });
    }
    void TearDown() override {
        FNA_Close_Session();
        sorrel::SetSessionFactory(nullptr);
        if (drive) drive->Stop();
        std::filesystem::remove(file);
        std::filesystem::remove(PartialPath(file));
    }

    // Starts the virtual drive on `scenario` (zero delay unless paced).
    void StartDrive(fnemu::Scenario scenario, bool paced = false) {
        fnemu::DriveOptions options = scenario_files::Options();
        if (paced) options.zeroDelay = false;
        drive = std::make_unique<fnemu::VirtualDrive>(std::move(scenario), options);
        std::string error;
        ASSERT_TRUE(drive->Start(&error)) << error;
    }

    int32_t Open() { return FNA_Open_Session(drive->PortPath().c_str(), kApp, &info); }

    // Starts the download and waits for it to end by itself; the final state.
    int32_t Download(uint32_t first, uint32_t count, bool errorRecords = false) {
        const auto start = errorRecords ? FNA_Start_DownloadingEx : FNA_Start_Downloading;
        const int32_t started = start(first, count, file.c_str());
        if (started != SORREL_OK && started != SORREL_NO_MORE_DATA) return started;
        worker_->Join();
        return FNA_GetState(&progress);
    }

    // Opens, downloads everything from document 1, and reads the file: its own name when the
    // download completed, the partial file's otherwise.
    ArchiveContents OpenAndDownloadAll(int32_t expectedState = SORREL_NO_MORE_DATA) {
        EXPECT_EQ(Open(), SORREL_OK);
        EXPECT_EQ(Download(1, info.LastDocNumber), expectedState);
        return ReadArchive(expectedState == SORREL_NO_MORE_DATA ? file : PartialPath(file));
    }

    std::string ErrorLog() {
        std::string buf(4096, '\0');
        EXPECT_EQ(FNA_GetErrorEx(buf.data(), uint16_t(buf.size())), SORREL_OK);
        return buf.substr(0, buf.find('\0'));
    }

    std::string LastError() {
        std::string buf(512, '\0');
        FNA_GetLastError(buf.data(), uint16_t(buf.size()));
        return buf.substr(0, buf.find('\0'));
    }

    std::unique_ptr<fnemu::VirtualDrive> drive;
    std::filesystem::path file = testing::TempFile("drive.fnc");
    SessionInfo info{};
    uint32_t progress = 0;
    TSaveThread* worker_ = nullptr;
};

// Counts the lines of `log` (LF CR endings) that start with `prefix`.
inline std::size_t Lines(const std::string& log, const std::string& prefix) {
    std::size_t n = 0, at = 0;
    while (at < log.size()) {
        std::size_t end = log.find("\n\r", at);
        if (end == std::string::npos) end = log.size();
        if (log.compare(at, prefix.size(), prefix) == 0) ++n;
        at = end + 2;
    }
    return n;
}

}  // namespace sorrel::arctest
