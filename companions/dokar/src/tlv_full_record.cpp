// Whole document records: the drive's own TLV of a document with what its summary record adds.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "dokar/tlv_records.h"
#include "tlv_writer.h"

namespace dokar {

namespace {

constexpr std::array<ushort, 4> kHeadTags = {1040, 1012, 1041, 1077};

struct Field {
    ushort tag;
    std::span<const uchar> bytes;  // tag, length and value
};

// The top-level fields of a TLV sequence; nothing when it is not whole.
std::optional<std::vector<Field>> Fields(std::span<const uchar> data) {
    if (!IsTlvSequence(data)) return std::nullopt;
    std::vector<Field> out;
    while (!data.empty()) {
        const std::size_t size = kTlvHeadSize + LoadLE16(data.data() + 2);
        out.push_back({LoadLE16(data.data()), data.first(size)});
        data = data.subspan(size);
    }
    return out;
}

}  // namespace

bool MakeFullDocumentRecord(std::span<const uchar> summary, ushort docType,
                            std::span<const uchar> driveTlv, std::span<uchar> out,
                            std::size_t& outLen) {
    outLen = 0;
    if (summary.size() < kTlvHeadSize ||
        LoadLE16(summary.data() + 2) != summary.size() - kTlvHeadSize)
        return false;
    const auto own = Fields(summary.subspan(kTlvHeadSize));
    const auto drive = Fields(driveTlv);
    if (!own || !drive || drive->empty()) return false;
    const auto driveHas = [&](ushort tag) {
        return std::any_of(drive->begin(), drive->end(), [&](const Field& f) { return f.tag == tag; });
    };
    const auto isHead = [](ushort tag) {
        return std::find(kHeadTags.begin(), kHeadTags.end(), tag) != kHeadTags.end();
    };
    TlvWriter w(out.first(std::min(out.size(), kMaxFullDocumentRecord)));
    const std::size_t head = w.Begin(docType);
    // The summary's number, date, drive and sign lead when the drive's TLV lacks them, as they
    // lead every summary record; the rest of what only the summary knows (the format version,
    // the operator's confirmation) follows the drive's fields. The drive bytes the summary kept
    // undecoded are what the drive's TLV now says in full.
    for (const Field& f : *own)
        if (isHead(f.tag) && !driveHas(f.tag)) w.PutRaw(f.bytes);
    w.PutRaw(driveTlv);
    for (const Field& f : *own)
        if (!isHead(f.tag) && f.tag != kTagDriveData && !driveHas(f.tag)) w.PutRaw(f.bytes);
    w.End(head);
    outLen = w.Ok() ? w.Size() : 0;
    return w.Ok();
}

}  // namespace dokar
