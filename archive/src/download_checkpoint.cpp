#include "download_checkpoint.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archive_file.h"
#include "file_sync.h"
#include "quillet/files.h"
#include "sorrel/sorrel.h"

namespace sorrel {
namespace {

using dokar::LoadLE16;
using dokar::LoadLE32;
using dokar::StoreLE16;
using dokar::StoreLE32;

constexpr std::array<uchar, 8> kMagic = {'T', 'V', 'R', 'L', 'C', 'K', 'P', 1};
// The variant byte: a checkpoint of a plain download (0 or 1) never names whole documents.
constexpr uchar kErrorRecords = 1, kFullDocuments = 2;
constexpr uchar kDocSequence = 1, kShiftSequence = 2, kHasLastShift = 4, kHasUnconfirmed = 8;
constexpr std::size_t kHeader = dokar::ArchiveLayout::kSize;
// magic, header, identity numbers, progress numbers, flags, CRC
constexpr std::size_t kSize = 8 + kHeader + (4 * 3 + 1 + 1 + 4 * 2) + (4 * 2 + 8 + 4 * 3) + 1 +
                              2 + 4 + 4;

class Writer {
public:
    void Bytes(std::span<const uchar> b) { out.insert(out.end(), b.begin(), b.end()); }
    void U8(uchar v) { out.push_back(v); }
    void U16(std::uint16_t v) {
        uchar b[2];
        StoreLE16(b, v);
        Bytes(b);
    }
    void U32(std::uint32_t v) {
        uchar b[4];
        StoreLE32(b, v);
        Bytes(b);
    }
    void U64(std::uint64_t v) {
        U32(std::uint32_t(v));
        U32(std::uint32_t(v >> 32));
    }
    std::vector<uchar> out;
};

// Reads fields from a buffer whose size the caller has checked.
class Reader {
public:
    explicit Reader(std::span<const uchar> b) : b_(b) {}
    void Bytes(std::span<uchar> out) {
        std::copy_n(b_.begin() + long(at_), out.size(), out.begin());
        at_ += out.size();
    }
    uchar U8() { return b_[at_++]; }
    std::uint16_t U16() { return LoadLE16(Take(2)); }
    std::uint32_t U32() { return LoadLE32(Take(4)); }
    std::uint64_t U64() {
        const std::uint64_t low = U32();
        return low | std::uint64_t(U32()) << 32;
    }

private:
    const uchar* Take(std::size_t n) {
        const uchar* p = b_.data() + at_;
        at_ += n;
        return p;
    }
    std::span<const uchar> b_;
    std::size_t at_ = 0;
};

// Reads exactly out.size() bytes; false at the end of the file or on a read error.
bool ReadExactly(std::FILE* file, std::span<uchar> out) {
    return std::fread(out.data(), 1, out.size(), file) == out.size();
}

}  // namespace

std::filesystem::path CheckpointPath(const std::filesystem::path& path) {
    std::filesystem::path at = PartialPath(path);
    at += SORREL_CHECKPOINT_SUFFIX;
    return at;
}

std::vector<uchar> EncodeCheckpoint(const Checkpoint& c) {
    Writer w;
    w.Bytes(kMagic);
    const CheckpointIdentity& id = c.identity;
    w.Bytes(id.header);
    w.U32(id.lastDoc);
    w.U32(id.first);
    w.U32(id.count);
    w.U8(uchar((id.errorRecords ? kErrorRecords : 0) | (id.fullDocuments ? kFullDocuments : 0)));
    w.U8(id.layout);
    w.U32(id.startPage);
    w.U32(id.indexPage);
    const CheckpointProgress& p = c.progress;
    w.U32(p.nextStep);
    w.U32(p.progress);
    w.U64(p.fileSize);
    w.U32(p.crc);
    w.U32(p.readerPage);
    w.U32(p.readerOffset);
    w.U8(uchar((p.docSequenceBroken ? kDocSequence : 0) |
               (p.shiftSequenceBroken ? kShiftSequence : 0) |
               (p.lastShift ? kHasLastShift : 0) | (p.unconfirmedPeriod ? kHasUnconfirmed : 0)));
    w.U16(p.lastShift.value_or(0));
    w.U32(p.unconfirmedPeriod.value_or(0));
    w.U32(Crc32(0, w.out));
    return w.out;
}

std::optional<Checkpoint> DecodeCheckpoint(std::span<const uchar> bytes) {
    if (bytes.size() != kSize || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin()))
        return std::nullopt;
    if (Crc32(0, bytes.first(kSize - 4)) != LoadLE32(bytes.data() + kSize - 4))
        return std::nullopt;
    Reader r(bytes.subspan(kMagic.size()));
    Checkpoint c;
    CheckpointIdentity& id = c.identity;
    r.Bytes(id.header);
    id.lastDoc = r.U32();
    id.first = r.U32();
    id.count = r.U32();
    const uchar variant = r.U8();
    id.errorRecords = (variant & kErrorRecords) != 0;
    id.fullDocuments = (variant & kFullDocuments) != 0;
    id.layout = r.U8();
    id.startPage = r.U32();
    id.indexPage = r.U32();
    CheckpointProgress& p = c.progress;
    p.nextStep = r.U32();
    p.progress = r.U32();
    p.fileSize = r.U64();
    p.crc = r.U32();
    p.readerPage = r.U32();
    p.readerOffset = r.U32();
    const uchar flags = r.U8();
    const std::uint16_t lastShift = r.U16();
    const std::uint32_t unconfirmed = r.U32();
    p.docSequenceBroken = flags & kDocSequence;
    p.shiftSequenceBroken = flags & kShiftSequence;
    if (flags & kHasLastShift) p.lastShift = lastShift;
    if (flags & kHasUnconfirmed) p.unconfirmedPeriod = unconfirmed;
    // A checkpoint is taken after the header at the earliest.
    if (p.nextStep == 0 || p.fileSize < kHeader) return std::nullopt;
    return c;
}

int WriteCheckpoint(const std::filesystem::path& at, const Checkpoint& checkpoint) {
    const std::vector<uchar> bytes = EncodeCheckpoint(checkpoint);
    std::filesystem::path temporary = at;
    temporary += ".new";
    std::FILE* file = OpenFile(temporary, "wb");
    if (file == nullptr) return errno != 0 ? errno : EIO;
    errno = 0;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = ok ? 0 : (errno != 0 ? errno : EIO);
    if (std::fclose(file) != 0 && ok) ok = false, error = errno != 0 ? errno : EIO;
    if (ok) error = SyncToDisk(temporary);
    if (error == 0) {
        std::error_code ec;
        std::filesystem::rename(temporary, at, ec);
        error = ec ? (ec.value() != 0 ? ec.value() : EIO) : SyncToDisk(at);
    }
    if (error != 0) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
    return error;
}

std::optional<Checkpoint> ReadCheckpoint(const std::filesystem::path& at) {
    std::FILE* file = OpenFile(at, "rb");
    if (file == nullptr) return std::nullopt;
    // One byte more than a checkpoint: a longer file is no checkpoint.
    std::vector<uchar> bytes(kSize + 1);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    return DecodeCheckpoint(bytes);
}

bool PartialMatches(const std::filesystem::path& partial, const Checkpoint& checkpoint) {
    std::FILE* file = OpenFile(partial, "rb");
    if (file == nullptr) return false;
    const std::uint64_t end = checkpoint.progress.fileSize;
    constexpr std::size_t kCrcAt = dokar::ArchiveLayout::kCrc;
    std::array<uchar, kHeader> header;
    bool ok = ReadExactly(file, header);
    if (ok) {
        // The CRC field is the one byte range the file may hold differently: a download that
        // stopped wrote its CRC there, one that was cut off did not.
        std::copy_n(checkpoint.identity.header.begin() + kCrcAt, 4, header.begin() + kCrcAt);
        ok = header == checkpoint.identity.header;
    }
    ulong32 crc = Crc32(0, std::span(header).first(kCrcAt));
    crc = Crc32(crc, std::span(header).subspan(kCrcAt + 4));
    std::uint64_t at = kHeader;
    std::vector<uchar> value;
    while (ok && at < end) {
        uchar head[dokar::kTlvHeadSize];
        ok = end - at >= sizeof head && ReadExactly(file, head);
        if (!ok) break;
        value.resize(LoadLE16(head + 2));
        ok = end - at - sizeof head >= value.size() && ReadExactly(file, value);
        crc = Crc32(Crc32(crc, head), value);
        at += sizeof head + value.size();
    }
    std::fclose(file);
    return ok && at == end && crc == checkpoint.progress.crc;
}

CheckpointKeeper::CheckpointKeeper(const std::filesystem::path& path, CheckpointIdentity identity)
    : partial_(PartialPath(path)), at_(CheckpointPath(path)) {
    checkpoint_.identity = identity;
}

void CheckpointKeeper::Stepped(const CheckpointProgress& progress, ArchiveFileWriter& file) {
    constexpr auto kInterval = std::chrono::seconds(1);
    checkpoint_.progress = progress;
    const auto now = std::chrono::steady_clock::now();
    const bool due = !stepped_ || now - lastWritten_ >= kInterval;
    stepped_ = true;
    if (!due || !file.Flush()) return;
    lastWritten_ = now;
    Write();
}

void CheckpointKeeper::Final() {
    if (stepped_) Write();
}

void CheckpointKeeper::Discard() {
    std::error_code ignored;
    std::filesystem::remove(at_, ignored);
}

void CheckpointKeeper::Write() {
    // The file's bytes reach the disk before a checkpoint that names them. A checkpoint that
    // cannot be written leaves the previous one, which still tells a beginning of the file.
    if (SyncToDisk(partial_) == 0) WriteCheckpoint(at_, checkpoint_);
}

}  // namespace sorrel
