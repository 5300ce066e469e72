// The drive's frame receiver: frames, ENQ, noise, wrong CRCs, impossible lengths, cut frames.
#include <gtest/gtest.h>

#include "frame.h"
#include "host_link.h"
#include "quillet/checksum.h"

namespace fnemu {
namespace {

using test::Frame;

std::vector<LineEvent> FeedAll(FrameReceiver& r, const std::vector<std::uint8_t>& bytes) {
    std::vector<LineEvent> out;
    r.Feed(bytes, out);
    return out;
}

TEST(FrameReceiver, EmptyCommandIsTheSixByteFrame) {
    // 04 01 00 30 CRC: the CRC covers 01 00 30.
    const std::uint8_t body[] = {0x01, 0x00, 0x30};
    const ushort crc = CalcCS16(body, 3);
    FrameReceiver r;
    auto ev = FeedAll(r, {0x04, 0x01, 0x00, 0x30, std::uint8_t(crc), std::uint8_t(crc >> 8)});
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, LineEvent::Frame);
    EXPECT_EQ(ev[0].code, 0x30);
    EXPECT_TRUE(ev[0].data.empty());
    EXPECT_FALSE(r.InFrame());
}

TEST(FrameReceiver, EncodeFrameMatchesTheHostsLayout) {
    const std::vector<std::uint8_t> data = {1, 2, 3};
    EXPECT_EQ(EncodeFrame(0x40, data), Frame(0x40, data));
}

TEST(FrameReceiver, FrameArrivingByteByByte) {
    FrameReceiver r;
    std::vector<LineEvent> ev;
    for (std::uint8_t b : Frame(0x40, {5, 0, 0, 0})) r.Feed(std::span(&b, 1), ev);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].data, (std::vector<std::uint8_t>{5, 0, 0, 0}));
}

struct ResyncCase {
    const char* name;
    std::vector<std::uint8_t> before;  // what precedes a valid 0x31 frame
    std::size_t bad;                   // BadFrame events expected
};

class Resync : public ::testing::TestWithParam<ResyncCase> {};

TEST_P(Resync, NextValidFrameIsServed) {
    FrameReceiver r;
    auto bytes = GetParam().before;
    const auto good = Frame(0x31);
    bytes.insert(bytes.end(), good.begin(), good.end());
    auto ev = FeedAll(r, bytes);
    std::size_t frames = 0, bad = 0;
    for (const auto& e : ev) {
        frames += e.kind == LineEvent::Frame && e.code == 0x31;
        bad += e.kind == LineEvent::BadFrame;
    }
    EXPECT_EQ(frames, 1u);
    EXPECT_EQ(bad, GetParam().bad);
}

std::vector<std::uint8_t> WrongCrc() {
    auto f = Frame(0x30);
    f.back() ^= 0xFF;
    return f;
}
std::vector<std::uint8_t> FirstHalf() {
    auto f = Frame(0x40, {1, 0, 0, 0});
    f.resize(f.size() / 2);
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    FrameReceiver, Resync,
    ::testing::Values(ResyncCase{"garbage", {0x00, 0xFF, 0x13, 0x37, 0x15, 0x06}, 0},
                      ResyncCase{"wrong_crc", WrongCrc(), 1},
                      ResyncCase{"zero_length", {0x04, 0x00, 0x00}, 1},
                      ResyncCase{"length_beyond_the_buffer", {0x04, 0xFF, 0xFF, 0x30}, 1},
                      ResyncCase{"cut_frame", FirstHalf(), 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameReceiver, EnqOutsideFramesIsReportedInsideIsData) {
    FrameReceiver r;
    auto ev = FeedAll(r, {0x05});
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, LineEvent::Enq);
    ev = FeedAll(r, Frame(0x23, {0x05, 0x00, 0x05, 0x00}));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, LineEvent::Frame);
}

TEST(FrameReceiver, ExpireDropsAStalledFrameAndKeepsWhatFollowed) {
    FrameReceiver r;
    // A length that promises more than ever comes, then a complete frame inside it.
    std::vector<std::uint8_t> bytes = {0x04, 0x00, 0x10, 0x40};
    const auto good = Frame(0x31);
    bytes.insert(bytes.end(), good.begin(), good.end());
    auto ev = FeedAll(r, bytes);
    EXPECT_TRUE(ev.empty());
    EXPECT_TRUE(r.InFrame());
    r.Expire(ev);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].kind, LineEvent::BadFrame);
    EXPECT_EQ(ev[1].kind, LineEvent::Frame);
    EXPECT_EQ(ev[1].code, 0x31);
    EXPECT_FALSE(r.InFrame());
}

}  // namespace
}  // namespace fnemu
