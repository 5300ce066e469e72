#include "drive_summary.h"

#include <zlib.h>

#include <cstdint>

#include "in_parallel.h"
#include "sha256.h"

namespace store::detail {

namespace {

// The first byte: the packing's own version, so that a later program can tell its own apart.
constexpr uchar kFormat = 1;

void Varint(std::vector<uchar>& out, std::uint64_t v) {
    for (; v >= 0x80; v >>= 7) out.push_back(uchar(v | 0x80));
    out.push_back(uchar(v));
}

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
    void Varint(std::uint64_t v) { detail::Varint(bytes, v); }
};

class Reader {
public:
    explicit Reader(std::span<const uchar> bytes) : bytes_(bytes) {}
    bool Format() { return at_ < bytes_.size() && bytes_[at_++] == kFormat; }
    // A page's line, behind its length.
    bool Line(std::span<const uchar>& line) {
        std::uint64_t size = 0;
        if (!Varint(size) || size > bytes_.size() - at_) return false;
        line = bytes_.subspan(at_, std::size_t(size));
        at_ += std::size_t(size);
        return true;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }
    bool Size(std::uint64_t& size) { return Varint(size); }
    std::span<const uchar> Rest() const { return bytes_.subspan(at_); }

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
        std::string_view view;
        if (!View(view)) return false;
        s.assign(view);  // into the string's room, when a list read before left it one
        return true;
    }
    bool View(std::string_view& s) {
        std::uint64_t size = 0;
        if (!Varint(size) || size > bytes_.size() - at_) return false;
        s = {reinterpret_cast<const char*>(bytes_.data() + at_), std::size_t(size)};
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
        KeptDownload& k = d ? *d : d.emplace();
        return Whole(k.file.writtenAt) && Text(k.file.bench) && Maybe(k.expected) && Maybe(k.held);
    }
    bool Digest(std::string& hex) {
        std::uint64_t size = 0;
        if (!Varint(size) || (size != 0 && size != 32) || size > bytes_.size() - at_) return false;
        DigestHex(bytes_.subspan(at_, std::size_t(size)), hex);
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

// A page as kept: its format byte, the size of its lines, the lines deflated. A large
// fleet's pages are most of what it costs to fetch, over a network above all, and their lines
// repeat one another (one organisation, a few benches and verdicts): deflated to about a third.
constexpr uchar kPageFormat = 1;
constexpr std::uint64_t kLargestPage = std::uint64_t(64) << 20;  // past any fleet: damage

// Below this many drives a thread would cost more than it saves.
constexpr std::size_t kLinesPerThread = 8192;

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

std::int64_t PageOf(std::string_view fn) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : fn) hash = (hash ^ uchar(c)) * 16777619u;
    return hash % kPages;
}

std::string_view LineFn(std::span<const uchar> line) {
    Reader reader(line);
    std::string_view fn;
    return reader.Format() && reader.View(fn) ? fn : std::string_view();
}

void AppendPageLine(std::vector<uchar>& page, const DriveRow& drive) {
    const std::vector<uchar> line = PackDriveSummary(drive);
    Varint(page, line.size());
    page.insert(page.end(), line.begin(), line.end());
}

std::vector<uchar> DeflatePage(std::span<const uchar> page) {
    std::vector<uchar> kept{kPageFormat};
    Varint(kept, page.size());
    const std::size_t head = kept.size();
    uLongf size = compressBound(uLong(page.size()));
    kept.resize(head + size);
    // Fails only for want of room, which compressBound rules out.
    compress2(kept.data() + head, &size, page.data(), uLong(page.size()), Z_BEST_SPEED);
    kept.resize(head + size);
    return kept;
}

bool InflatePage(std::span<const uchar> kept, std::vector<uchar>& page) {
    if (kept.empty() || kept[0] != kPageFormat) return false;
    Reader reader(kept.subspan(1));
    std::uint64_t size = 0;
    if (!reader.Size(size) || size > kLargestPage) return false;
    page.resize(std::size_t(size));
    const std::span<const uchar> deflated = reader.Rest();
    uLongf made = uLongf(size);
    return uncompress(page.data(), &made, deflated.data(), uLong(deflated.size())) == Z_OK &&
           made == size;
}

bool SplitPage(std::span<const uchar> page, std::vector<PageLine>& lines) {
    const std::size_t before = lines.size();
    Reader reader(page);
    while (!reader.AtEnd()) {
        if (!reader.Line(lines.emplace_back())) {
            lines.resize(before);
            return false;
        }
    }
    return true;
}

void UnpackLines(std::span<const PageLine> lines, std::span<DriveRow> rows,
                 std::vector<char>& bad) {
    bad.assign(lines.size(), 0);
    InParallel(lines.size(), 1024, kLinesPerThread, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            bad[i] = UnpackDriveSummary(lines[i], rows[i]) ? 0 : 1;
    });
}

}  // namespace store::detail
