// The checkpoint of a resumable archive download, kept beside its partial file
// (F.fnc.partial.checkpoint): which download it is and how far it got. Written whole under a
// temporary name, made durable and renamed, so that a checkpoint on disk was always written whole;
// its own CRC-32 tells one that was damaged since. The partial file is flushed to the disk before
// a checkpoint names its length, so the file is never shorter than its checkpoint says.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "dokar/tlv_format.h"
#include "quillet/types.h"

namespace sorrel {

// What makes two downloads the same download: a checkpoint is continued only when all of it is
// what the download starting now would use.
struct CheckpointIdentity {
    std::array<uchar, dokar::ArchiveLayout::kSize> header{};  // as written, CRC field zero
    std::uint32_t lastDoc = 0;  // the drive's last document when the download began
    std::uint32_t first = 0, count = 0;
    bool errorRecords = false;
    bool fullDocuments = false;  // whole documents: never continued as a plain one, nor back
    std::uint8_t layout = 0;  // the way the archive is read, and where
    std::uint32_t startPage = 0, indexPage = 0;

    bool operator==(const CheckpointIdentity&) const = default;
};

// How far the download got: everything the document loop carries from one step to the next.
struct CheckpointProgress {
    std::uint32_t nextStep = 1;  // the loop step to run next (step 1 reads document `first`)
    std::uint32_t progress = 0;  // the number of the document last written
    std::uint64_t fileSize = 0;  // the file's length after the last step, at a record's end
    ulong32 crc = 0;             // the CRC of those bytes, the CRC field left out
    std::uint32_t readerPage = 0, readerOffset = 0;  // raw reading: the page reader's position
    bool docSequenceBroken = false, shiftSequenceBroken = false;
    std::optional<std::uint16_t> lastShift;
    std::optional<std::uint32_t> unconfirmedPeriod;

    bool operator==(const CheckpointProgress&) const = default;
};

struct Checkpoint {
    CheckpointIdentity identity;
    CheckpointProgress progress;

    bool operator==(const Checkpoint&) const = default;
};

// The checkpoint of the archive file `path`: its partial file's name followed by ".checkpoint".
std::filesystem::path CheckpointPath(const std::filesystem::path& path);

std::vector<uchar> EncodeCheckpoint(const Checkpoint& checkpoint);
// Nothing when `bytes` is not a whole checkpoint of this format with a matching CRC.
std::optional<Checkpoint> DecodeCheckpoint(std::span<const uchar> bytes);

// Writes `checkpoint` as the file `at`, durably, replacing an earlier one. 0 or the system error.
int WriteCheckpoint(const std::filesystem::path& at, const Checkpoint& checkpoint);
// Nothing when there is none or it does not check out.
std::optional<Checkpoint> ReadCheckpoint(const std::filesystem::path& at);

// Whether the partial file `partial` holds what `checkpoint` says up to its length: the header
// of its identity (CRC field aside), records framed end to end up to exactly that length, and
// their CRC. Bytes after that length (a record cut short, records written after the checkpoint)
// do not count: the download cuts them off.
bool PartialMatches(const std::filesystem::path& partial, const Checkpoint& checkpoint);

class ArchiveFileWriter;

// Keeps the checkpoint of one download up to date: the first step and then at most once a
// second, the partial file is flushed to the disk and the checkpoint of the last step written;
// Final writes that last step's checkpoint however recent the previous one is.
class CheckpointKeeper {
public:
    CheckpointKeeper(const std::filesystem::path& path, CheckpointIdentity identity);

    // The step just done, while `file` (the partial file) is being written.
    void Stepped(const CheckpointProgress& progress, ArchiveFileWriter& file);
    // After the partial file was closed: its checkpoint of the last step done.
    void Final();
    // The download has its name: no checkpoint is left behind.
    void Discard();

private:
    void Write();

    std::filesystem::path partial_, at_;
    Checkpoint checkpoint_;
    bool stepped_ = false;
    std::chrono::steady_clock::time_point lastWritten_{};
};

}  // namespace sorrel
