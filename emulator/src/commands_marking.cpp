// Marking notifications (0xD0, 0xD1, 0xD3-0xD6). Each notification carries its own CRC in bytes
// 2-3; the host confirms a notification by its number and that CRC, and the drive deletes
// exactly the notification it is told, nothing else.
#include "engine.h"

namespace fnemu {

std::vector<std::uint8_t> DriveEngine::MarkingNotification(std::uint32_t index) const {
    std::vector<std::uint8_t> n;
    Writer w(n);
    const std::uint32_t number = s_.marking.first + index;
    w.Byte(0x01).Byte(0x00).Word(0);  // format, reserved, CRC (stamped below)
    w.Dword(number).DateTime(archive_.LastMoment() + index * 60);
    std::uint64_t h = Mix(0xD5, number);
    while (n.size() < s_.marking.size) {
        n.push_back(std::uint8_t(h));
        h = (h >> 8) | (h << 56);
        if (n.size() % 8 == 0) h = Mix(h, n.size());
    }
    n.resize(s_.marking.size);
    StampRecordCrc(n);
    if (s_.marking.corrupt != 0 && number == s_.marking.corrupt) n[2] ^= 0xFF;  // stored damaged
    return n;
}

namespace {
std::uint16_t StoredCrc(const std::vector<std::uint8_t>& n) {
    return std::uint16_t(n[2] | (n[3] << 8));
}
}  // namespace

Answer DriveEngine::MarkSinceD0(Reader& r) {
    if (!s_.marking.supported) return Code(kWrongState);
    if (r.Left() != 5) return Code(kBadParameters);
    std::uint16_t count = 0;
    std::uint32_t first = 0;
    for (std::uint32_t i = 0; i < markDeleted_.size(); ++i)
        if (!markDeleted_[i] && !count++) first = s_.marking.first + i;
    Answer a;
    Writer(a.data).Word(count).Dword(first);
    return a;
}

Answer DriveEngine::MarkReceiptD1(Reader& r) {
    if (!s_.marking.supported) return Code(kWrongState);
    if (r.Left() < 4) return {kOperatorRejected, {2}, {}};  // detail 2: wrong answer format
    return Ok();
}

Answer DriveEngine::MarkStatusD3(Reader& r) {
    std::uint8_t kind = 0;
    if (!r.Byte(kind) || r.Left()) return Code(kBadParameters);
    if (!s_.marking.supported) return Code(kWrongState);
    std::uint16_t count = 0;
    std::uint32_t first = 0, size = 0;
    for (std::uint32_t i = 0; i < markDeleted_.size(); ++i) {
        if (markDeleted_[i]) continue;
        if (!count++) first = s_.marking.first + i;
        size += s_.marking.size;
    }
    markCursor_ = 0;
    markOpen_.reset();
    Answer a;
    Writer(a.data).Word(count).Dword(first).Word(count).Dword(size);
    return a;
}

Answer DriveEngine::MarkOpenD4(Reader& r) {
    std::uint8_t kind = 0;
    if (!r.Byte(kind) || r.Left() || kind > 1) return Code(kBadParameters);
    if (!s_.marking.supported) return Code(kWrongState);
    if (kind == 0) {
        while (markCursor_ < markDeleted_.size() && markDeleted_[markCursor_]) ++markCursor_;
        if (markCursor_ >= markDeleted_.size()) return Code(kNoData);
        markOpen_ = markCursor_;
    } else if (!markOpen_) {
        return Code(kWrongState);
    }
    const std::uint32_t index = *markOpen_;
    if (kind == 1) {
        markCursor_ = index + 1;
        markOpen_.reset();
    }
    Answer a;
    Writer(a.data).Word(s_.marking.size).Dword(s_.marking.first + index);
    return a;
}

Answer DriveEngine::MarkBlockD5(Reader& r) {
    std::uint16_t offset = 0, count = 0;
    if (!r.Word(offset) || !r.Word(count) || r.Left()) return Code(kBadParameters);
    if (!s_.marking.supported || !markOpen_) return Code(kWrongState);
    if (std::size_t(offset) + count > s_.marking.size) return Code(kBadParameters);
    const auto n = MarkingNotification(*markOpen_);
    return Ok({n.begin() + offset, n.begin() + offset + count});
}

Answer DriveEngine::MarkDeleteD6(Reader& r) {
    std::uint8_t op = 0;
    if (!r.Byte(op)) return Code(kBadParameters);
    if (!s_.marking.supported) return Code(kWrongState);
    if (op == 0) {
        if (r.Left()) return Code(kBadParameters);
        std::uint16_t count = 0;
        std::uint32_t first = 0;
        for (std::uint32_t i = 0; i < markDeleted_.size(); ++i)
            if (!markDeleted_[i] && !count++) first = s_.marking.first + i;
        markCursor_ = 0;
        Answer a;
        Writer(a.data).Word(std::uint16_t(count + s_.marking.statusSurplus)).Dword(first);
        return a;
    }
    std::uint32_t number = 0;
    std::uint16_t crc = 0;
    if (op != 1 || !r.Dword(number) || !r.Word(crc) || r.Left()) return Code(kBadParameters);
    if (number < s_.marking.first || number - s_.marking.first >= markDeleted_.size())
        return Code(kNoData);
    const std::uint32_t index = number - s_.marking.first;
    if (markDeleted_[index]) return Code(kNoData);
    if (StoredCrc(MarkingNotification(index)) != crc) return Code(kBadParameters);
    markDeleted_[index] = true;
    return Ok();
}

}  // namespace fnemu
