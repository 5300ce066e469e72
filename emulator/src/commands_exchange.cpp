// The operator message queue (0x20-0x26) and the notification queue (0xBA-0xBF, 0xB5, 0xB6):
// a status query, a start/stop pair, the length, block reads and the operator's receipt.
#include "documents_tlv.h"
#include "engine.h"

namespace fnemu {
namespace {

// Bytes [offset, offset + count) of a message; nothing when the range leaves it.
std::optional<std::vector<std::uint8_t>> Slice(const std::vector<std::uint8_t>& m, Reader& r) {
    std::uint16_t offset = 0, count = 0;
    if (!r.Word(offset) || !r.Word(count) || r.Left()) return std::nullopt;
    if (std::size_t(offset) + count > m.size()) return std::nullopt;
    return std::vector<std::uint8_t>(m.begin() + offset, m.begin() + offset + count);
}

}  // namespace

// ---- Operator message queue -----------------------------------------------------------------

Answer DriveEngine::OfdStatus20(Reader&) {
    const auto first = ofdCount_ ? archive_.Find(ofdFirst_) : std::nullopt;
    Answer a;
    Writer(a.data)
        .Byte(ofdConnection_)
        .Byte(ofdReading_ ? 1 : 0)
        .Word(ofdCount_)
        .Dword(ofdCount_ ? ofdFirst_ : 0)
        .DateTime(first ? first->dateTime : 0);
    return a;
}

Answer DriveEngine::OfdConnection21(Reader& r) {
    std::uint8_t action = 0;
    if (!r.Byte(action) || r.Left() || action > 1) return Code(kBadParameters);
    ofdConnection_ = action;
    return Ok();
}

Answer DriveEngine::OfdBegin24(Reader&) {
    if (!ofdCount_) return Code(kNoData);
    if (!s_.operatorQueue.message.empty() && ofdFirst_ == s_.operatorQueue.firstDocument) {
        ofdMessage_ = s_.operatorQueue.message;
    } else {
        const auto d = archive_.Find(ofdFirst_);
        if (!d) return Code(kNoData);
        ofdMessage_ = OperatorMessage(*d, s_, archive_, 1);
    }
    ofdReading_ = true;
    return Ok();
}

Answer DriveEngine::OfdLength22(Reader&) {
    if (!ofdReading_) return Code(kWrongState);
    Answer a;
    Writer(a.data).Word(std::uint16_t(ofdMessage_.size()));
    return a;
}

Answer DriveEngine::OfdBlock23(Reader& r) {
    if (!ofdReading_) return Code(kWrongState);
    auto part = Slice(ofdMessage_, r);
    return part ? Ok(std::move(*part)) : Code(kBadParameters);
}

Answer DriveEngine::OfdEnd25(Reader&) {
    if (!ofdReading_) return Code(kWrongState);
    ofdReading_ = false;
    return Ok();
}

Answer DriveEngine::OfdReceipt26(Reader& r) {
    if (!ofdCount_) return Code(kNoData);
    if (r.Left() < 4) return {kOperatorRejected, {2}, {}};  // detail 2: wrong answer format
    Answer a;
    Writer(a.data).Byte(0).TlvUint(1040, ofdFirst_, 4);
    --ofdCount_;
    ++ofdFirst_;
    ofdReading_ = false;
    return a;
}

// ---- Notification queue ---------------------------------------------------------------------

Answer DriveEngine::NoteStatusBA(Reader&) {
    const auto first = noteCount_ ? archive_.Find(noteFirst_) : std::nullopt;
    Answer a;
    Writer(a.data)
        .Byte(noteReading_ ? 1 : 0)
        .Word(noteCount_)
        .Dword(noteCount_ ? noteFirst_ : 0)
        .DateTime(first ? first->dateTime : 0)
        .Byte(0);
    return a;
}

Answer DriveEngine::NoteBeginBD(Reader&) {
    if (!noteCount_) return Code(kNoData);
    if (!s_.notificationQueue.message.empty() && noteFirst_ == s_.notificationQueue.firstDocument) {
        noteMessage_ = s_.notificationQueue.message;
    } else {
        const auto d = archive_.Find(noteFirst_);
        if (!d) return Code(kNoData);
        noteMessage_ = OperatorMessage(*d, s_, archive_, 2);
    }
    noteReading_ = true;
    return Ok();
}

Answer DriveEngine::NoteLengthBB(Reader&) {
    if (!noteReading_) return Code(kWrongState);
    Answer a;
    Writer(a.data).Word(std::uint16_t(noteMessage_.size()));
    return a;
}

Answer DriveEngine::NoteBlockBC(Reader& r) {
    if (!noteReading_) return Code(kWrongState);
    auto part = Slice(noteMessage_, r);
    return part ? Ok(std::move(*part)) : Code(kBadParameters);
}

Answer DriveEngine::NoteEndBE(Reader&) {
    if (!noteReading_) return Code(kWrongState);
    noteReading_ = false;
    return Ok();
}

Answer DriveEngine::NoteHeaderB5(Reader&) {
    if (!noteCount_) return Code(kNoData);
    const auto d = archive_.Find(noteFirst_);
    if (!d) return Code(kNoData);
    auto m = OperatorMessage(*d, s_, archive_, 2);
    m.resize(24);
    return Ok(std::move(m));
}

Answer DriveEngine::NoteReceiptBF(Reader& r) {
    if (!noteCount_) return Code(kNoData);
    if (r.Left() < 4) return {kOperatorRejected, {2}, {}};
    Answer a;
    Writer(a.data).Byte(0).Dword(noteFirst_);
    --noteCount_;
    ++noteFirst_;
    noteReading_ = false;
    return a;
}

Answer DriveEngine::NoteReceiptB6(Reader& r) {  // checks a receipt without accepting it
    if (!noteCount_) return Code(kNoData);
    if (r.Left() < 4) return {kOperatorRejected, {2}, {}};
    Answer a;
    Writer(a.data).Byte(0).Dword(noteFirst_);
    return a;
}

}  // namespace fnemu
