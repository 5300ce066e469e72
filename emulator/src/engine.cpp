// The command table and the identity and state commands.
#include "engine.h"

namespace fnemu {

DriveEngine::DriveEngine(const Scenario& s) : s_(s), archive_(s), memory_(s, archive_) {
    clock_ = s.clock ? s.clock : archive_.LastMoment() + 3600;
    ofdConnection_ = s.operatorQueue.exchangeState;
    ofdCount_ = s.operatorQueue.count;
    ofdFirst_ = s.operatorQueue.firstDocument;
    noteCount_ = s.notificationQueue.count;
    noteFirst_ = s.notificationQueue.firstDocument;
    markFirst_ = s.marking.first;
    markCount_ = s.marking.count;
    markDeleted_.assign(s.marking.count, false);
}

const std::array<DriveEngine::Handler, 256>& DriveEngine::Table() {
    static const std::array<Handler, 256> table = [] {
        std::array<Handler, 256> t{};
        const std::pair<std::uint8_t, Handler> entries[] = {
            {0x06, &DriveEngine::Reset06},
            {0x10, &DriveEngine::Shift10},
            {0x20, &DriveEngine::OfdStatus20},
            {0x21, &DriveEngine::OfdConnection21},
            {0x22, &DriveEngine::OfdLength22},
            {0x23, &DriveEngine::OfdBlock23},
            {0x24, &DriveEngine::OfdBegin24},
            {0x25, &DriveEngine::OfdEnd25},
            {0x26, &DriveEngine::OfdReceipt26},
            {0x28, &DriveEngine::Block28},
            {0x30, &DriveEngine::Status30},
            {0x31, &DriveEngine::Number31},
            {0x32, &DriveEngine::Validity32},
            {0x33, &DriveEngine::Version33},
            {0x35, &DriveEngine::Errors35},
            {0x3A, &DriveEngine::Ffd3A},
            {0x3F, &DriveEngine::Info3F},
            {0x40, &DriveEngine::Document40},
            {0x41, &DriveEngine::Confirmation41},
            {0x43, &DriveEngine::Registration43},
            {0x44, &DriveEngine::RegistrationTag44},
            {0x45, &DriveEngine::TlvStart45},
            {0x46, &DriveEngine::TlvNext46},
            {0x47, &DriveEngine::RegistrationNext47},
            {0x48, &DriveEngine::TlvWhole48},
            {0x49, &DriveEngine::BlockStart49},
            {0x4A, &DriveEngine::BlockRead4A},
            {0x4B, &DriveEngine::BlockEnd4B},
            {0x50, &DriveEngine::Document50},
            {0x51, &DriveEngine::Status51},
            {0x52, &DriveEngine::Block52},
            {0x53, &DriveEngine::Block53},
            {0x54, &DriveEngine::Block54},
            {0x55, &DriveEngine::Block55},
            {0x56, &DriveEngine::Keys56},
            {0x57, &DriveEngine::Block57},
            {0x60, &DriveEngine::Mode60},
            {0x63, &DriveEngine::Page63},
            {0x64, &DriveEngine::Memory64},
            {0x65, &DriveEngine::SetClock65},
            {0x66, &DriveEngine::Clock66},
            {0x67, &DriveEngine::Key67},
            {0x68, &DriveEngine::Hash68},
            {0x69, &DriveEngine::Mode69},
            {0x6A, &DriveEngine::Block6A},
            {0x6C, &DriveEngine::Layout6C},
            {0x6D, &DriveEngine::LogArea6D},
            {0x6E, &DriveEngine::SaveArea6E},
            {0x6F, &DriveEngine::Stats6F},
            {0x70, &DriveEngine::Counters70},
            {0x71, &DriveEngine::Pages71},
            {0x79, &DriveEngine::Number79},
            {0x7A, &DriveEngine::Counters7A},
            {0x7B, &DriveEngine::Shift7B},
            {0x7E, &DriveEngine::Registration7E},
            {0x83, &DriveEngine::Page63},
            {0xA6, &DriveEngine::PageA6},
            {0xAB, &DriveEngine::SpeedAB},
            {0xB5, &DriveEngine::NoteHeaderB5},
            {0xB6, &DriveEngine::NoteReceiptB6},
            {0xBA, &DriveEngine::NoteStatusBA},
            {0xBB, &DriveEngine::NoteLengthBB},
            {0xBC, &DriveEngine::NoteBlockBC},
            {0xBD, &DriveEngine::NoteBeginBD},
            {0xBE, &DriveEngine::NoteEndBE},
            {0xBF, &DriveEngine::NoteReceiptBF},
            {0xD0, &DriveEngine::MarkSinceD0},
            {0xD1, &DriveEngine::MarkReceiptD1},
            {0xD3, &DriveEngine::MarkStatusD3},
            {0xD4, &DriveEngine::MarkOpenD4},
            {0xD5, &DriveEngine::MarkBlockD5},
            {0xD6, &DriveEngine::MarkDeleteD6},
        };
        for (const auto& [code, h] : entries) t[code] = h;
        return t;
    }();
    return table;
}

Answer DriveEngine::Handle(std::uint8_t code, std::span<const std::uint8_t> data) {
    const Handler h = Table()[code];
    if (!h) return {kUnknownCommand, {}, {}};
    Reader r(data);
    return (this->*h)(r);
}

std::uint8_t DriveEngine::ShiftState() const {
    if (s_.shiftStateOverride != 0xFF) return s_.shiftStateOverride;
    return archive_.ShiftOpen() ? 1 : 0;
}

Answer DriveEngine::Status30(Reader&) {
    Answer a;
    Writer(a.data)
        .Byte(s_.phase)
        .Byte(s_.currentDocument)
        .Byte(s_.documentData)
        .Byte(ShiftState())
        .Byte(s_.warnings)
        .DateTime(archive_.LastMoment())
        .Text(s_.number, 16)
        .Dword(archive_.LastDocument());
    return a;
}

Answer DriveEngine::Number31(Reader&) {
    Answer a;
    Writer(a.data).Text(s_.number, 16);
    return a;
}

Answer DriveEngine::Validity32(Reader&) {
    Answer a;
    const Moment validTo = s_.validTo ? s_.validTo : clock_ + 400u * 86400u;
    Writer(a.data)
        .Date(validTo)
        .Byte(s_.registrationsLeft)
        .Byte(std::uint8_t(s_.registrations.size()));
    return a;
}

Answer DriveEngine::Version33(Reader&) {
    Answer a;
    Writer(a.data).Text(s_.firmware, 16).Byte(s_.firmwareKind);
    return a;
}

Answer DriveEngine::Ffd3A(Reader&) {
    return Ok({s_.ffdCurrent, s_.ffdDrive});
}

Answer DriveEngine::Info3F(Reader&) {
    Answer a;
    Writer(a.data).Text(s_.infoText, 64);
    return a;
}

Answer DriveEngine::Shift10(Reader&) {
    Answer a;
    Writer(a.data).Byte(ShiftState()).Word(archive_.LastShift()).Word(archive_.ReceiptsInShift());
    return a;
}

Answer DriveEngine::Layout6C(Reader&) {
    Answer a;
    Writer(a.data).Text(s_.layoutVersion, 16).Byte(s_.layoutFirst).Byte(s_.layout);
    return a;
}

Answer DriveEngine::Hash68(Reader& r) {
    if (r.Left() != 32) return Code(kBadParameters);
    // A keyed digest of the request: fixed for one drive and one request.
    std::uint64_t h = Mix(0x68, s_.number.size());
    for (char c : s_.number) h = Mix(h, std::uint8_t(c));
    for (std::uint8_t b : r.Rest()) h = Mix(h, b);
    Answer a;
    for (int i = 0; i < 4; ++i, h = Mix(h, std::uint64_t(i))) Writer(a.data).Uint(h, 8);
    return a;
}

Answer DriveEngine::Pages71(Reader&) {
    Answer a;
    Writer(a.data)
        .Byte(1)
        .Word(std::uint16_t(memory_.EndAddress() / RawMemory::kPage))
        .Word(s_.largePages ? 512 : 256);
    return a;
}

Answer DriveEngine::Number79(Reader& r) {
    return Number31(r);
}

Answer DriveEngine::Counters7A(Reader&) {
    Answer a;
    Writer(a.data).Dword(archive_.LastDocument()).Dword(ofdCount_);
    return a;
}

Answer DriveEngine::Shift7B(Reader&) {
    Answer a;
    Writer(a.data).Word(archive_.LastShift()).Byte(ShiftState());
    return a;
}

Answer DriveEngine::Registration7E(Reader&) {
    const Registration* r = archive_.RegistrationAt(0);
    if (!r) return Code(kWrongState);
    const auto d = archive_.Find(r->document);
    Answer a;
    Writer(a.data)
        .DateTime(d ? d->dateTime : r->dateTime)
        .Text(r->inn, 12)
        .Text(r->ofdInn, 12)
        .Text(r->regNumber, 20);
    return a;
}

Answer DriveEngine::Stats6F(Reader&) {
    Answer a;
    Writer(a.data)
        .Dword(archive_.LastDocument())
        .Dword(archive_.LastShift())
        .Dword(ofdCount_)
        .Dword(s_.memory.freePages);
    return a;
}

Answer DriveEngine::Errors35(Reader&) {
    return Ok(s_.lastErrors);
}
Answer DriveEngine::Counters70(Reader&) {
    return Ok(s_.counters);
}

Answer DriveEngine::SetClock65(Reader& r) {
    std::uint32_t t = 0;
    if (!r.Dword(t) || r.Left()) return Code(kBadParameters);
    clock_ = t;
    return Ok();
}

Answer DriveEngine::Clock66(Reader&) {
    Answer a;
    Writer(a.data).Dword(clock_);
    return a;
}

Answer DriveEngine::Reset06(Reader&) {
    ofdReading_ = noteReading_ = tlvOpen_ = blockOpen_ = false;
    markOpen_.reset();
    return Ok();
}

}  // namespace fnemu
