// Line faults of the scenarios and the drive's recovery from bad input.
#include <gtest/gtest.h>

#include "host_link.h"
#include "quillet/checksum.h"

namespace fnemu {
namespace {

using namespace std::chrono_literals;
using test::Frame;
using test::Le;

Scenario WithFaults(const std::string& faults) {
    return test::MustParse(R"({"registrations": [{"document": 1}],
                               "archive": {"generate": {"documents": 20, "shifts": 2}},
                               "faults": )" +
                           faults + "}");
}

class Faults : public test::DriveFixture {};

TEST_F(Faults, SilenceOnTheFirstVersionQueries) {
    StartDrive(WithFaults(R"([{"kind": "silence", "command": "0x33", "times": 2}])"));
    EXPECT_EQ(Ex(0x30).code, 0);  // other commands are served
    for (int i = 0; i < 2; ++i) {
        host_->Write(Frame(0x33));
        EXPECT_FALSE(host_->ReadAnswer(300ms));
    }
    EXPECT_EQ(Ex(0x33).code, 0);
}

TEST_F(Faults, NakThenEnqCollectsTheAnswer) {
    StartDrive(WithFaults(R"([{"kind": "nak", "times": 1}])"));
    host_->Write(Frame(0x31));
    EXPECT_EQ(host_->ReadN(1, 2s), std::vector<std::uint8_t>{0x15});
    host_->Write({0x05});
    auto a = host_->ReadAnswer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->data.size(), 16u);
    EXPECT_EQ(Ex(0x31).code, 0);  // only the first frame
}

// The same line behaviour on a line in memory (the demo on Windows): NAK, then the answer to ENQ.
TEST(MemoryLine, NakThenEnqCollectsTheAnswer) {
    VirtualDrive drive(WithFaults(R"([{"kind": "nak", "times": 1}])"), {.zeroDelay = true});
    MemoryPort& port = drive.StartInMemory();
    std::string error;
    EXPECT_FALSE(drive.Start(&error));  // serving memory, it opens no pty as well
    EXPECT_EQ(error, "the virtual drive serves a line in memory already");
    EXPECT_EQ(drive.PortPath(), "");
    const auto read = [&port](std::size_t n) {
        std::vector<std::uint8_t> bytes(n);
        std::size_t got = 0;
        const auto deadline = MemoryPort::Clock::now() + 2s;
        while (got < n) {
            const std::size_t k = port.Read(std::span(bytes).subspan(got), deadline);
            if (k == 0) break;
            got += k;
        }
        bytes.resize(got);
        return bytes;
    };
    port.Write(Frame(0x31));
    EXPECT_EQ(read(1), std::vector<std::uint8_t>{0x15});
    port.Write(std::vector<std::uint8_t>{0x05});
    const std::vector<std::uint8_t> head = read(3);
    ASSERT_EQ(head.size(), 3u);
    EXPECT_EQ(head[0], 0x04);
    const std::vector<std::uint8_t> rest = read(std::size_t(head[1] | head[2] << 8) + 2);
    EXPECT_EQ(rest.size(), 16u + 3u);  // code, 16 bytes of data, CRC
    EXPECT_EQ(drive.ReceivedCommands().size(), 1u);

    // A stopped drive sends nothing more: a waiting host gets 0 at once.
    drive.Stop();
    port.Write(Frame(0x31));
    std::uint8_t byte = 0;
    EXPECT_EQ(port.Read(std::span(&byte, 1), MemoryPort::Clock::now() + 5s), 0u);
}

TEST_F(Faults, AckThenPauseThenAnswer) {
    StartDrive(WithFaults(R"([{"kind": "ackPause", "ms": 300, "times": 1}])"));
    host_->Write(Frame(0x31));
    EXPECT_EQ(host_->ReadN(1, 2s), std::vector<std::uint8_t>{0x06});
    EXPECT_TRUE(host_->ReadAnswer(3s));
}

TEST_F(Faults, EnqDuringThePauseIsAnsweredWithAck) {
    StartDrive(WithFaults(R"([{"kind": "ackPause", "ms": 1000, "times": 1}])"));
    host_->Write(Frame(0x31));
    EXPECT_EQ(host_->ReadN(1, 2s), std::vector<std::uint8_t>{0x06});
    host_->Write({0x05});
    EXPECT_EQ(host_->ReadN(1, 2s), std::vector<std::uint8_t>{0x06});  // busy
    // Once asked, the answer comes only on a later ENQ.
    std::optional<test::HostAnswer> a;
    for (int i = 0; i < 100 && !a; ++i) {
        host_->Write({0x05});
        a = host_->ReadAnswer(100ms);
    }
    ASSERT_TRUE(a);
    EXPECT_EQ(a->code, 0);
}

TEST_F(Faults, WrongCrcOnOneAnswer) {
    StartDrive(WithFaults(R"([{"kind": "badCrc", "command": "0x30", "times": 1}])"));
    host_->Write(Frame(0x30));
    const auto raw = host_->ReadUntilQuiet(200ms);
    ASSERT_GT(raw.size(), 6u);
    const ushort crc = CalcCS16(raw.data() + 1, ushort(raw.size() - 3));
    EXPECT_NE(crc, raw[raw.size() - 2] | (raw[raw.size() - 1] << 8));
    EXPECT_EQ(Ex(0x30).code, 0);
}

TEST_F(Faults, ChosenAnswerCode) {
    StartDrive(WithFaults(R"([{"kind": "answerCode", "command": "0x40", "code": "0x02"}])"));
    auto a = Ex(0x40, Le(2, 4));
    EXPECT_EQ(a.code, 0x02);
    EXPECT_TRUE(a.data.empty());
    EXPECT_EQ(Ex(0x41, Le(2, 4)).code, 0);
}

TEST_F(Faults, DelayBeforeEveryAnswer) {
    StartDrive(WithFaults(R"([{"kind": "delay", "ms": 400}])"));
    host_->Write(Frame(0x31));
    EXPECT_TRUE(host_->ReadN(1, 50ms).empty());
    EXPECT_TRUE(host_->ReadAnswer(3s));
}

TEST_F(Faults, DroppedByteAndCutLine) {
    StartDrive(WithFaults(R"([{"kind": "dropByte", "command": "0x30", "times": 1},
                              {"kind": "cutLine", "command": "0x31", "times": 1}])"));
    const std::size_t full30 = 6 + 30, full31 = 6 + 16;
    host_->Write(Frame(0x30));
    EXPECT_EQ(host_->ReadUntilQuiet(200ms).size(), full30 - 1);
    host_->Write(Frame(0x31));
    EXPECT_EQ(host_->ReadUntilQuiet(200ms).size(), full31 / 2);
    EXPECT_EQ(Ex(0x30).data.size(), 30u);  // the drive keeps serving
    EXPECT_EQ(Ex(0x31).data.size(), 16u);
}

TEST_F(Faults, EnqRepeatsTheLastAnswerOrNaks) {
    StartDrive(WithFaults("[]"));
    host_->Write({0x05});
    EXPECT_EQ(host_->ReadN(1, 2s), std::vector<std::uint8_t>{0x15});
    auto a = Ex(0x31);
    host_->Write({0x05});
    auto again = host_->ReadAnswer();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->data, a.data);
}

TEST_F(Faults, ResyncAfterBadInput) {
    StartDrive(WithFaults("[]"));
    // Garbage between frames.
    host_->Write({0x00, 0xFF, 0x33, 0x13});
    EXPECT_EQ(Ex(0x31).code, 0);
    // A command with a wrong CRC is ignored.
    auto bad = Frame(0x30);
    bad.back() ^= 1;
    host_->Write(bad);
    EXPECT_FALSE(host_->ReadAnswer(300ms));
    EXPECT_EQ(Ex(0x31).code, 0);
    // A length beyond the drive's buffer.
    host_->Write({0x04, 0xFF, 0xFF, 0x30});
    EXPECT_EQ(Ex(0x31).code, 0);
    // Half a frame, then a whole one.
    auto half = Frame(0x40, Le(3, 4));
    half.resize(half.size() / 2);
    host_->Write(half);
    EXPECT_EQ(Ex(0x31).code, 0);
    // A length that promises more than ever comes: dropped after the inter-byte timeout.
    host_->Write({0x04, 0x00, 0x01, 0x30});
    auto early = host_->ReadAnswer(50ms);
    EXPECT_FALSE(early) << int(early->code) << " " << early->data.size();
    EXPECT_EQ(Ex(0x31).code, 0);
}

TEST(DataFaults, MissingDocumentConfirmationsAndShiftGap) {
    const Scenario s = test::MustParse(R"({"registrations": [{"document": 1}],
        "archive": {"generate": {"documents": 100, "shifts": 10}},
        "faults": [{"kind": "missingDocument", "document": 17},
                   {"kind": "missingConfirmations", "from": 30, "to": 32},
                   {"kind": "shiftGap", "after": 3, "by": 2}]})");
    VirtualDrive drive(s, [] {
        DriveOptions o;
        o.zeroDelay = true;
        return o;
    }());
    std::string error;
    ASSERT_TRUE(drive.Start(&error)) << error;
    test::HostLink host(drive.PortPath());
    auto ex = [&](std::uint8_t code, std::uint32_t n) { return *host.Exchange(code, Le(n, 4)); };
    EXPECT_EQ(ex(0x40, 17).code, 0x08);
    EXPECT_EQ(ex(0x40, 18).code, 0);
    EXPECT_EQ(ex(0x41, 29).code, 0);
    for (std::uint32_t n : {30, 31, 32}) EXPECT_EQ(ex(0x41, n).code, 0x08) << n;
    // Shift openings: 3 then 6 (shifts 4 and 5 never existed).
    std::vector<std::uint16_t> shifts;
    for (std::uint32_t n = 2; n <= 100; ++n) {
        auto a = ex(0x40, n);
        if (a.code == 0 && a.data[0] == 2)
            shifts.push_back(std::uint16_t(a.data[15] | (a.data[16] << 8)));
    }
    ASSERT_GE(shifts.size(), 4u);
    EXPECT_EQ(shifts[2], 3);
    EXPECT_EQ(shifts[3], 6);
}

}  // namespace
}  // namespace fnemu
