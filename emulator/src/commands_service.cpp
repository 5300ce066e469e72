// Service commands: line speed, memory statistics, raw memory pages, log and save areas, and
// the multi-step data blocks.
#include <algorithm>

#include "engine.h"

namespace fnemu {

Answer DriveEngine::SpeedAB(Reader& r) {
    static constexpr std::uint32_t kRates[] = {9600,   19200,  38400,  57600,
                                               115200, 230400, 460800, 921600};
    std::uint32_t baud = 0;
    if (!r.Dword(baud) || r.Left() ||
        std::find(std::begin(kRates), std::end(kRates), baud) == std::end(kRates))
        return Code(kBadParameters);
    Answer a;
    a.newBaud = baud;
    return a;
}

Answer DriveEngine::Memory64(Reader& r) {
    std::uint8_t service = 0, selector = 0;
    if (!r.Byte(service) || !r.Byte(selector) || r.Left() || service != s_.serviceByte)
        return Code(kBadParameters);
    const std::uint32_t start = memory_.StartPage() * RawMemory::kPage;
    const std::uint32_t end = memory_.EndAddress();
    const std::uint32_t lastPage = s_.memory.lastPage ? s_.memory.lastPage : end / RawMemory::kPage;
    Answer a;
    Writer w(a.data);
    switch (selector) {
        case 0x66:  // start pages; some drive models do not know it
            if (!s_.startPagesProbe) return Code(kBadParameters);
            w.Byte(0)
                .Dword(0)
                .Dword(start)
                .Dword(end)
                .Dword(lastPage * RawMemory::kPage)
                .Dword(memory_.IndexPage() * RawMemory::kPage);
            break;
        case 0x01:  // archive memory
            w.Byte(0)
                .Dword(lastPage * RawMemory::kPage)
                .Dword(start)
                .Dword(s_.memory.freePages)
                .Dword(lastPage + s_.memory.freePages);
            break;
        case 0x02:  // operator queue memory
            w.Byte(0).Dword(0).Dword(0).Dword(ofdCount_).Dword(0).Dword(0).Dword(
                s_.memory.ofdFreePages);
            break;
        default:
            return Code(kBadParameters);
    }
    return a;
}

Answer DriveEngine::MemoryPage(Reader& r, std::size_t size) {
    std::uint32_t page = 0;
    if (!r.Dword(page) || r.Left()) return Code(kBadParameters);
    if (s_.layout < 106) return Code(kUnknownCommand);  // this model has no raw archive reading
    Answer a;
    a.data.resize(size);
    memory_.Read(std::uint64_t(page) * RawMemory::kPage, a.data);
    return a;
}

Answer DriveEngine::Page63(Reader& r) {
    return MemoryPage(r, 256);
}
Answer DriveEngine::PageA6(Reader& r) {
    return MemoryPage(r, 1024);
}

Answer DriveEngine::LogArea6D(Reader& r) {
    // Models that answer the start-pages query address the log with 2 bytes, others with 4.
    const std::size_t width = s_.startPagesProbe ? 2 : 4;
    std::uint32_t address = s_.logArea.address;
    if (r.Left() == width) {
        std::uint16_t w16 = 0;
        if (width == 2 ? !r.Word(w16) : !r.Dword(address)) return Code(kBadParameters);
        if (width == 2) address = w16;
    } else if (r.Left()) {
        return Code(kBadParameters);
    }
    Answer a;
    Writer(a.data).Uint(address, int(width)).Bytes(s_.logArea.bytes);
    return a;
}

Answer DriveEngine::SaveArea6E(Reader& r) {
    std::uint32_t address = s_.saveArea.address;
    if (r.Left() && (!r.Dword(address) || r.Left())) return Code(kBadParameters);
    Answer a;
    Writer(a.data).Dword(address).Bytes(s_.saveArea.bytes);
    return a;
}

Answer DriveEngine::Key67(Reader&) {
    Answer a;
    Writer(a.data).Uint(Mix(0x67, archive_.LastDocument()), 8).Uint(Mix(0x67, s_.number.size()), 8);
    return a;
}

Answer DriveEngine::Mode69(Reader& r) {
    std::uint8_t mode = 0;
    if (!r.Byte(mode) || r.Left()) return Code(kBadParameters);
    return Ok({mode});
}

Answer DriveEngine::Block6A(Reader& r) {
    std::uint8_t zero = 0;
    if (r.Left() && (!r.Byte(zero) || zero || r.Left())) return Code(kBadParameters);
    Answer a;
    Writer(a.data).Byte(0).Dword(archive_.LastDocument()).Word(archive_.LastShift());
    return a;
}

Answer DriveEngine::Mode60(Reader& r) {
    std::uint8_t mode = 0;
    if (!r.Byte(mode) || r.Left()) return Code(kBadParameters);
    return mode == 25 ? Ok({0}) : Ok();
}

Answer DriveEngine::BlockRead(Reader& r, std::uint8_t code) {
    std::uint8_t step = 0;
    if (!r.Byte(step)) return Code(kBadParameters);
    const std::vector<std::uint8_t>* block = nullptr;
    for (const auto& [c, bytes] : s_.blocks)
        if (c == code) block = &bytes;
    switch (step) {
        case 0: {
            std::uint8_t selector = 0;
            if ((code == 0x57 && !r.Byte(selector)) || r.Left()) return Code(kBadParameters);
            Answer a;
            Writer(a.data).Word(block ? std::uint16_t(block->size()) : 0);
            return a;
        }
        case 1: {
            std::uint16_t offset = 0, len = 0;
            if (!r.Word(offset) || !r.Word(len) || r.Left()) return Code(kBadParameters);
            if (!block) return Code(kNoData);
            if (std::size_t(offset) + len > block->size()) return Code(kBadParameters);
            return Ok({block->begin() + offset, block->begin() + offset + len});
        }
        case 2:
        case 3:
            return r.Left() ? Code(kBadParameters) : Ok();
        default:
            return Code(kBadParameters);
    }
}

Answer DriveEngine::Status51(Reader&) {
    return Ok({0});
}

Answer DriveEngine::BlockWrite(Reader& r, std::uint8_t code) {
    std::uint8_t step = 0;
    if (!r.Byte(step) || step > 3) return Code(kBadParameters);
    auto& store = written_[code == 0x52 ? 0 : code == 0x53 ? 1 : 2];
    if (step == 0) store.clear();
    if (step == 1) {
        if (store.size() + r.Left() > 0x10000) return Code(kBadParameters);
        const auto rest = r.Rest();
        store.insert(store.end(), rest.begin(), rest.end());
    } else if (r.Left()) {
        return Code(kBadParameters);
    }
    return Ok();
}

Answer DriveEngine::Keys56(Reader& r) {
    return r.Left() == 8 || r.Left() == 16 ? Ok() : Code(kBadParameters);
}

}  // namespace fnemu
