// Low latency on open: the request goes through the driver's serial flags and the old flags come
// back on close; a device without such flags (a pty) is left alone.
#include <gtest/gtest.h>
#include <linux/serial.h>

#include <optional>
#include <vector>

#include "platform/low_latency.h"
#include "pty_peer.h"

namespace {

using linkor::platform::LowLatency;
using linkor::platform::SerialFlags;

// A device's serial flags in memory, with every change recorded.
class FakeFlags : public SerialFlags {
public:
    std::optional<int> flags;  // nothing: the device has none
    bool refuse = false;
    std::vector<int> written;

    std::optional<int> Get(int) override { return flags; }
    bool Set(int, int f) override {
        if (refuse || !flags) return false;
        written.push_back(f);
        flags = f;
        return true;
    }
};

struct LatencyCase {
    const char* name;
    std::optional<int> flags;
    bool refuse;
    std::vector<int> writtenOnOpen;
    std::vector<int> writtenInAll;
};

TEST(SerialLatency, RequestedOnOpenAndGivenBackOnClose) {
    constexpr int kOther = 0x0040;  // some other flag of the driver, kept as it is
    const LatencyCase cases[] = {
        {"adapter at its default latency",
         kOther,
         false,
         {kOther | ASYNC_LOW_LATENCY},
         {kOther | ASYNC_LOW_LATENCY, kOther}},
        {"adapter already at low latency", kOther | ASYNC_LOW_LATENCY, false, {}, {}},
        {"device without serial flags", std::nullopt, false, {}, {}},
        {"driver refuses the change", kOther, true, {}, {}},
    };
    for (const LatencyCase& c : cases) {
        FakeFlags device;
        device.flags = c.flags;
        device.refuse = c.refuse;
        LowLatency latency(device);
        latency.Request(3);
        EXPECT_EQ(device.written, c.writtenOnOpen) << c.name;
        latency.Restore(3);
        EXPECT_EQ(device.written, c.writtenInAll) << c.name;
        EXPECT_EQ(device.flags, c.flags) << c.name;
        latency.Restore(3);  // a second close changes nothing
        EXPECT_EQ(device.written, c.writtenInAll) << c.name;
    }
}

TEST(SerialLatency, APseudoTerminalHasNoSerialFlags) {
    linkor_test::PtyPeer peer;
    auto& system = linkor::platform::SystemSerialFlags();
    EXPECT_FALSE(system.Get(peer.SlaveFd()).has_value());
    LowLatency latency(system);
    latency.Request(peer.SlaveFd());  // harmless
    latency.Restore(peer.SlaveFd());
}

}  // namespace
