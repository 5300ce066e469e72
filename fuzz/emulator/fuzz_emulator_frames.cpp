// The drive's frame receiver and command processor on arbitrary line input: every byte stream
// is split into frames, ENQ and rejected frames, and every frame gets an answer.
#include <cstddef>
#include <cstdint>

#include "engine.h"
#include "frame.h"

namespace {

const fnemu::Scenario& FuzzScenario() {
    static const fnemu::Scenario s = [] {
        auto parsed = fnemu::ParseScenario(R"({
            "registrations": [{"document": 1, "ffd": 2}, {"document": 30, "ffd": 1, "reason": 2}],
            "archive": {"generate": {"documents": 1200, "shifts": 6, "longEvery": 4, "unconfirmedEvery": 9}},
            "operatorQueue": {"count": 2},
            "notificationQueue": {"count": 1},
            "markingNotifications": {"count": 2, "size": 40},
            "blocks": {"0x28": "0102030405"},
            "faults": [{"kind": "missingDocument", "document": 600}, {"kind": "erasedFrom", "document": 1100}]
        })",
                                           nullptr);
        return parsed ? *parsed : fnemu::Scenario{};
    }();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fnemu::DriveEngine engine(FuzzScenario());
    fnemu::FrameReceiver receiver;
    std::vector<fnemu::LineEvent> events;
    // The first byte splits the input in two reads, as the pty may deliver it.
    const std::size_t cut = size ? data[0] % (size + 1) : 0;
    receiver.Feed(std::span(data, cut), events);
    receiver.Feed(std::span(data + cut, size - cut), events);
    receiver.Expire(events);
    for (const auto& e : events) {
        if (e.kind != fnemu::LineEvent::Frame) continue;
        const fnemu::Answer a = engine.Handle(e.code, e.data);
        const auto frame = fnemu::EncodeFrame(a.code, a.data);
        if (frame.size() != a.data.size() + 6) __builtin_trap();
    }
    return 0;
}
