// The USB adapter models: when the drive's bytes reach the host. The model itself is checked on
// computed times; the drive on a pty is checked for the packet pattern and for the latency timer
// with bounds that a loaded machine cannot break (it only makes reads later).
#include <gtest/gtest.h>

#include "adapter_model.h"
#include "host_link.h"

namespace fnemu {
namespace {

using namespace std::chrono_literals;
using Clock = platform::Clock;

std::vector<Clock::time_point> Arrivals(std::size_t n, Clock::duration start,
                                        Clock::duration byteTime) {
    std::vector<Clock::time_point> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(Clock::time_point{} + start + byteTime * long(i + 1));
    return out;
}

struct Transfer {
    std::size_t size;
    Clock::duration at;  // since the clock's epoch
    bool operator==(const Transfer&) const = default;
};

std::vector<Transfer> Transfers(AdapterSpec spec, const std::vector<Clock::time_point>& arrivals) {
    AdapterModel model(spec);
    std::vector<Transfer> out;
    for (std::size_t from = 0; from < arrivals.size();) {
        const auto t = model.Next(arrivals, from);
        out.push_back({t.end - from, t.at.time_since_epoch()});
        from = t.end;
    }
    return out;
}

constexpr auto k115200 = std::chrono::nanoseconds(86806);  // one byte: 10 bit times
constexpr auto k921600 = std::chrono::nanoseconds(10851);
constexpr auto k9600 = std::chrono::nanoseconds(1041667);

AdapterSpec Ftdi(std::uint32_t ms) {
    return {AdapterKind::Ftdi, ms};
}

struct ModelCase {
    const char* name;
    AdapterSpec spec;
    std::size_t bytes;
    Clock::duration start;  // of the first byte's line time
    Clock::duration byteTime;
    std::vector<std::size_t> sizes;
};

class Adapter : public ::testing::TestWithParam<ModelCase> {};

TEST_P(Adapter, HandsBytesOverInItsTransfers) {
    const ModelCase& c = GetParam();
    const auto arrivals = Arrivals(c.bytes, c.start, c.byteTime);
    const auto got = Transfers(c.spec, arrivals);
    std::vector<std::size_t> sizes;
    std::size_t done = 0;
    for (const auto& t : got) {
        sizes.push_back(t.size);
        done += t.size;
        // Never before the last byte of the transfer has come in.
        EXPECT_GE(t.at, arrivals[done - 1].time_since_epoch());
    }
    EXPECT_EQ(sizes, c.sizes);
}

INSTANTIATE_TEST_SUITE_P(
    Model, Adapter,
    ::testing::Values(
        // Fast line: full packets of 62 at once, the rest when the timer runs out.
        ModelCase{"ftdi16_921600", Ftdi(16), 200, 1ms, k921600, {62, 62, 62, 14}},
        // Slow line: the timer (ticks at 16, 32, 48 ms) sends what has come.
        ModelCase{"ftdi16_9600", Ftdi(16), 40, 1ms, k9600, {14, 15, 11}},
        ModelCase{"ftdi1_115200", Ftdi(1), 30, 500us, k115200, {5, 12, 11, 2}},
        // CDC: once per 1 ms frame.
        ModelCase{"cdc_115200", {AdapterKind::Cdc, 16}, 30, 500us, k115200, {5, 12, 11, 2}},
        // No adapter: slices of about a millisecond of line time.
        ModelCase{"none_115200", {AdapterKind::None, 16}, 30, 500us, k115200, {12, 12, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdapterTimer, RestartsWithEveryPacket) {
    const auto got = Transfers(Ftdi(16), Arrivals(200, 1ms, k921600));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[3].at - got[2].at, 16ms);  // the timer runs from the last full packet
    // A later answer waits for the next tick of the same timer.
    AdapterModel model(Ftdi(16));
    const auto first = Arrivals(10, 1ms, k921600);
    const auto t1 = model.Next(first, 0);
    EXPECT_EQ(t1.at.time_since_epoch(), 16ms);
    const auto second = Arrivals(10, 40ms, k921600);
    EXPECT_EQ(model.Next(second, 0).at.time_since_epoch(), 48ms);
}

// A drive whose last document is a receipt of `items` items, so that 0x48 gives a long answer.
Scenario LongAnswerDrive(const std::string& line) {
    return test::MustParse(R"({"registrations": [{"document": 1}],
                               "archive": {"generate": {"documents": 6, "shifts": 1},
                                           "documents": [{"number": 6, "items": 60}]},
                               "line": )" +
                           line + "}");
}

struct LongAnswer {
    Clock::time_point sent;
    std::vector<test::HostLink::Chunk> chunks;
    std::size_t size = 0;
};

LongAnswer FetchLongAnswer(Scenario s, std::uint32_t baud) {
    DriveOptions o;
    o.baud = baud;
    VirtualDrive drive(std::move(s), o);
    std::string error;
    EXPECT_TRUE(drive.Start(&error)) << error;
    test::HostLink host(drive.PortPath());
    EXPECT_TRUE(host.ok());
    LongAnswer a;
    // The frame length first, at the line's pace, then the rest.
    const auto whole = host.Exchange(0x48, test::Le(6, 4));
    EXPECT_TRUE(whole);
    if (!whole) return a;
    a.size = whole->data.size() + 6;
    a.sent = Clock::now();
    host.Write(test::Frame(0x48, test::Le(6, 4)));
    a.chunks = host.ReadChunks(a.size, 10s);
    return a;
}

TEST(AdapterOnTheLine, FtdiSendsWholePacketsAndTheRestOnTheTimer) {
    const LongAnswer a =
        FetchLongAnswer(LongAnswerDrive(R"({"adapter": {"kind": "ftdi", "latencyMs": 40}})"),
                        921600);
    ASSERT_GT(a.size, 62u * 40);
    std::size_t got = 0, off = 0;
    for (const auto& c : a.chunks) {
        got += c.size;
        if (got < a.size && got % 62 != 0) ++off;
    }
    ASSERT_EQ(got, a.size);
    ASSERT_NE(a.size % 62, 0u);
    // Reads end on packet boundaries; a loaded machine's pty may split some packets, but most
    // reads still end on one (without packets about one read in 62 would, by chance).
    EXPECT_LE(off, a.chunks.size() / 2) << "of " << a.chunks.size() << " reads";
    // The tail that does not fill a packet waits for the timer after the last full packet, which
    // itself cannot come before its bytes have crossed the line.
    const auto lineTime = k921600 * long(a.size - a.size % 62);
    EXPECT_GE(a.chunks.back().at - a.sent, lineTime + 40ms);
}

TEST(AdapterOnTheLine, PausesInsideLongAnswers) {
    const LongAnswer a = FetchLongAnswer(LongAnswerDrive(R"({"pauseEvery": 1024, "pauseMs": 60})"),
                                         921600);
    ASSERT_GT(a.size, 4096u);
    ASSERT_FALSE(a.chunks.empty());
    const std::size_t pauses = (a.size - 1) / 1024;
    EXPECT_GE(a.chunks.back().at - a.sent, 60ms * long(pauses));
    Clock::duration longestGap{};
    for (std::size_t i = 1; i < a.chunks.size(); ++i)
        longestGap = std::max(longestGap, a.chunks[i].at - a.chunks[i - 1].at);
    EXPECT_GE(longestGap, 40ms);
}

}  // namespace
}  // namespace fnemu
