// The drive's command processor: one answer per command frame, from the scenario and the
// drive's running state. No I/O and no timing (the serving thread adds those).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "archive.h"
#include "fnemu/scenario.h"
#include "raw_memory.h"
#include "wire.h"

namespace fnemu {

// Answer codes of the drive.
enum AnswerCode : std::uint8_t {
    kOk = 0x00,
    kUnknownCommand = 0x01,
    kWrongState = 0x02,
    kBadParameters = 0x03,
    kNoData = 0x08,
    kOperatorRejected = 0x20,
};

struct Answer {
    std::uint8_t code = kOk;
    std::vector<std::uint8_t> data;
    std::optional<std::uint32_t> newBaud;  // switch the line after this answer (0xAB)
};

inline Answer Ok(std::vector<std::uint8_t> data = {}) {
    return {kOk, std::move(data), {}};
}
inline Answer Code(std::uint8_t code) {
    return {code, {}, {}};
}

class DriveEngine {
public:
    explicit DriveEngine(const Scenario& s);
    Answer Handle(std::uint8_t code, std::span<const std::uint8_t> data);

    const Archive& archive() const { return archive_; }
    const RawMemory& memory() const { return memory_; }

private:
    using Handler = Answer (DriveEngine::*)(Reader&);
    static const std::array<Handler, 256>& Table();

    // Identity and state.
    Answer Status30(Reader&);
    Answer Number31(Reader&);
    Answer Validity32(Reader&);
    Answer Version33(Reader&);
    Answer Ffd3A(Reader&);
    Answer Info3F(Reader&);
    Answer Shift10(Reader&);
    Answer Layout6C(Reader&);
    Answer Hash68(Reader&);
    Answer Pages71(Reader&);
    Answer Number79(Reader&);
    Answer Counters7A(Reader&);
    Answer Shift7B(Reader&);
    Answer Registration7E(Reader&);
    Answer Stats6F(Reader&);
    Answer Errors35(Reader&);
    Answer Counters70(Reader&);
    Answer SetClock65(Reader&);
    Answer Clock66(Reader&);
    Answer Reset06(Reader&);
    // Documents.
    Answer Document40(Reader&);
    Answer Document50(Reader&);
    Answer Confirmation41(Reader&);
    Answer Registration43(Reader&);
    Answer RegistrationTag44(Reader&);
    Answer TlvStart45(Reader&);
    Answer TlvNext46(Reader&);
    Answer RegistrationNext47(Reader&);
    Answer TlvWhole48(Reader&);
    Answer BlockStart49(Reader&);
    Answer BlockRead4A(Reader&);
    Answer BlockEnd4B(Reader&);
    // Operator queue and notification queue.
    Answer OfdStatus20(Reader&);
    Answer OfdConnection21(Reader&);
    Answer OfdLength22(Reader&);
    Answer OfdBlock23(Reader&);
    Answer OfdBegin24(Reader&);
    Answer OfdEnd25(Reader&);
    Answer OfdReceipt26(Reader&);
    Answer NoteStatusBA(Reader&);
    Answer NoteLengthBB(Reader&);
    Answer NoteBlockBC(Reader&);
    Answer NoteBeginBD(Reader&);
    Answer NoteEndBE(Reader&);
    Answer NoteReceiptBF(Reader&);
    Answer NoteHeaderB5(Reader&);
    Answer NoteReceiptB6(Reader&);
    // Marking notifications.
    Answer MarkSinceD0(Reader&);
    Answer MarkReceiptD1(Reader&);
    Answer MarkStatusD3(Reader&);
    Answer MarkOpenD4(Reader&);
    Answer MarkBlockD5(Reader&);
    Answer MarkDeleteD6(Reader&);
    // Service.
    Answer SpeedAB(Reader&);
    Answer Memory64(Reader&);
    Answer Page63(Reader&);
    Answer PageA6(Reader&);
    Answer LogArea6D(Reader&);
    Answer SaveArea6E(Reader&);
    Answer Key67(Reader&);
    Answer Mode69(Reader&);
    Answer Block6A(Reader&);
    Answer Mode60(Reader&);
    Answer BlockRead(Reader&, std::uint8_t code);
    Answer Block28(Reader& r) { return BlockRead(r, 0x28); }
    Answer Block54(Reader& r) { return BlockRead(r, 0x54); }
    Answer Block57(Reader& r) { return BlockRead(r, 0x57); }
    Answer Status51(Reader&);
    Answer BlockWrite(Reader&, std::uint8_t code);
    Answer Block52(Reader& r) { return BlockWrite(r, 0x52); }
    Answer Block53(Reader& r) { return BlockWrite(r, 0x53); }
    Answer Block55(Reader& r) { return BlockWrite(r, 0x55); }
    Answer Keys56(Reader&);

    // Helpers.
    bool Fiscalised() const { return !s_.registrations.empty() && s_.phase >= 3; }
    std::uint8_t ShiftState() const;
    Answer Summary(const Document& d, bool withStorage);
    Answer MemoryPage(Reader& r, std::size_t size);
    std::vector<std::uint8_t> MarkingNotification(std::uint32_t index) const;

    const Scenario& s_;
    Archive archive_;
    RawMemory memory_;

    // Running state.
    Moment clock_ = 0;
    std::uint8_t ofdConnection_ = 0;
    std::uint16_t ofdCount_ = 0;  // operator messages still waiting
    std::uint32_t ofdFirst_ = 0;  // their first document
    bool ofdReading_ = false;
    std::vector<std::uint8_t> ofdMessage_;
    std::uint16_t noteCount_ = 0;
    std::uint32_t noteFirst_ = 0;
    bool noteReading_ = false;
    std::vector<std::uint8_t> noteMessage_;
    std::vector<std::vector<std::uint8_t>> tlvTransfer_;  // 0x45/0x46 and 0x44/0x47
    std::size_t tlvNext_ = 0;
    bool tlvOpen_ = false;
    std::vector<std::uint8_t> block_;  // 0x49/0x4A
    bool blockOpen_ = false;
    std::uint32_t markFirst_ = 0;  // number of the oldest marking notification kept
    std::uint16_t markCount_ = 0;
    std::vector<bool> markDeleted_;  // by index from the scenario's first notification
    std::uint32_t markCursor_ = 0;   // index of the next notification to open
    std::optional<std::uint32_t> markOpen_;
    std::array<std::vector<std::uint8_t>, 3> written_;  // 0x52, 0x53, 0x55
};

}  // namespace fnemu
