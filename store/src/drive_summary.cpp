#include "drive_summary.h"

#include <cstdint>

#include "sha256.h"

namespace store::detail {

namespace {

// The first byte: the packing's own version, so that a later program can tell its own apart.
constexpr uchar kFormat = 1;

// Whole numbers as zigzag LEB128 (timestamps take five bytes, counts one); each optional value
// behind a byte saying whether it is there; texts behind their length.
class Writer {
public:
    std::vector<uchar> bytes{kFormat};

    template <class T>
    bool Whole(const T& v) {
        const auto n = std::int64_t(v);
        Varint((std::uint64_t(n) << 1) ^ std::uint64_t(n >> 63));
        return true;
    }
    template <class T>
    bool Maybe(const std::optional<T>& v) {
        bytes.push_back(v ? 1 : 0);
        return !v || Whole(*v);
    }
    bool Text(const std::string& s) {
        Varint(s.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
        return true;
    }
    bool Download(const std::optional<KeptDownload>& d) {
        bytes.push_back(d ? 1 : 0);
        return !d || (Whole(d->file.writtenAt) && Text(d->file.bench) && Maybe(d->expected) &&
                      Maybe(d->held));
    }
    // The report's SHA-256 as its 32 bytes (the row holds it as hex), none when empty.
    bool Digest(const std::string& hex) {
        const auto digest = DigestFromHex(hex);
        Varint(digest ? digest->size() : 0);
        if (digest) bytes.insert(bytes.end(), digest->begin(), digest->end());
        return true;
    }

private:
    void Varint(std::uint64_t v) {
        for (; v >= 0x80; v >>= 7) bytes.push_back(uchar(v | 0x80));
        bytes.push_back(uchar(v));
    }
};

class Reader {
public:
    explicit Reader(std::span<const uchar> bytes) : bytes_(bytes) {}
    bool Format() { return at_ < bytes_.size() && bytes_[at_++] == kFormat; }
    bool AtEnd() const { return at_ == bytes_.size(); }

    // A value that does not fit the field's type is damage, not a number to cut.
    template <class T>
    bool Whole(T& v) {
        std::uint64_t u = 0;
        if (!Varint(u)) return false;
        const auto n = std::int64_t((u >> 1) ^ (~(u & 1) + 1));
        v = T(n);
        return std::int64_t(v) == n;
    }
    template <class T>
    bool Maybe(std::optional<T>& v) {
        bool present = false;
        if (!Flag(present)) return false;
        if (!present) {
            v.reset();
            return true;
        }
        return Whole(v.emplace());
    }
    bool Text(std::string& s) {
        std::uint64_t size = 0;
        if (!Varint(size) || size > bytes_.size() - at_) return false;
        s.assign(reinterpret_cast<const char*>(bytes_.data() + at_), std::size_t(size));
        at_ += std::size_t(size);
        return true;
    }
    bool Download(std::optional<KeptDownload>& d) {
        bool present = false;
        if (!Flag(present)) return false;
        if (!present) {
            d.reset();
            return true;
        }
        KeptDownload& k = d.emplace();
        return Whole(k.file.writtenAt) && Text(k.file.bench) && Maybe(k.expected) && Maybe(k.held);
    }
    bool Digest(std::string& hex) {
        std::uint64_t size = 0;
        if (!Varint(size) || (size != 0 && size != 32) || size > bytes_.size() - at_) return false;
        hex = size == 0 ? std::string() : DigestHex(bytes_.subspan(at_, 32));
        at_ += std::size_t(size);
        return true;
    }

private:
    bool Flag(bool& present) {
        if (at_ >= bytes_.size() || bytes_[at_] > 1) return false;
        present = bytes_[at_++] == 1;
        return true;
    }
    bool Varint(std::uint64_t& v) {
        v = 0;
        for (int shift = 0; shift < 64 && at_ < bytes_.size(); shift += 7) {
            const uchar b = bytes_[at_++];
            v |= std::uint64_t(b & 0x7f) << shift;
            if ((b & 0x80) == 0) return shift < 63 || b <= 1;
        }
        return false;
    }
    std::span<const uchar> bytes_;
    std::size_t at_ = 0;
};

// Every field of the line, in the packing's order: one list for both directions.
template <class Io, class Drive>
bool Fields(Io& io, Drive& d) {
    return io.Text(d.fn) && io.Text(d.regNumber) && io.Text(d.userInn) && io.Whole(d.firstSeen) &&
           io.Whole(d.lastSeen) && io.Whole(d.documents) && io.Maybe(d.firstDocument) &&
           io.Maybe(d.lastDocument) && io.Maybe(d.lastResultCode) && io.Maybe(d.lastTestDate) &&
           io.Maybe(d.lastFaultDate) && io.Text(d.lastBench) && io.Text(d.lastVerdict) &&
           io.Text(d.lastReasons) && io.Text(d.userName) && io.Maybe(d.validTo) &&
           io.Maybe(d.waitingCount) && io.Maybe(d.waitingSince) && io.Maybe(d.ffdCurrent) &&
           io.Maybe(d.ffdDrive) && io.Maybe(d.registrationsLeft) && io.Maybe(d.memoryLow) &&
           io.Download(d.lastArchive) && io.Download(d.lastNotifications) &&
           io.Digest(d.lastReport);
}

}  // namespace

std::vector<uchar> PackDriveSummary(const DriveRow& drive) {
    Writer writer;
    Fields(writer, drive);
    return std::move(writer.bytes);
}

bool UnpackDriveSummary(std::span<const uchar> bytes, DriveRow& drive) {
    Reader reader(bytes);
    return reader.Format() && Fields(reader, drive) && reader.AtEnd();
}

}  // namespace store::detail
