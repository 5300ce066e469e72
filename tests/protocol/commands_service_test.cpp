// Service, memory and data-block commands on a scripted link: the service byte, page values,
// the log-area probe, block-transfer steps and timeouts.
#include "commands_scripted.h"

using namespace cmdtest;

namespace {

using ServiceCommands = Scripted;

// Builds a statistics answer: one leading zero byte, then the numbers low byte first, so number i
// starts at byte 1 + 4 * i.
Bytes Statistics(std::initializer_list<ulong32> dwords) {
    Bytes a{0x00};
    for (ulong32 v : dwords) Le(a, v, 4);
    return a;
}

TEST_F(ServiceCommands, StartPagesAreByteAddressesDividedBy256) {
    // The division drops the remainder: 74496 / 256 is 291, 0xFF gives page 0, and 0xFFFFFFFF
    // gives 0xFFFFFF. The last value also shows that the address is treated as unsigned.
    Answer(Statistics({0x100, 0x20000, 74496, 0xFF, 0xFFFFFFFF}));
    ulong32 p[5] = {};
    ASSERT_EQ(fn.DOKAR_GetSatrtPages(&p[0], &p[1], &p[2], &p[3], &p[4]), 0);
    EXPECT_EQ(Last().code, 0x64);
    EXPECT_EQ(Last().data, (Bytes{linkor::kDefaultServiceByte, 0x66}));
    EXPECT_EQ(Last().readTimeout, 3);
    EXPECT_EQ(p[0], 1u);
    EXPECT_EQ(p[1], 0x200u);
    EXPECT_EQ(p[2], 291u);
    EXPECT_EQ(p[3], 0u);
    EXPECT_EQ(p[4], 0xFFFFFFu);
}

// The last page comes from the first number and is divided by 256, while the free page count comes
// from the third and is taken as it is. Dividing 40000 as well would give 156.
TEST_F(ServiceCommands, ArchiveAndOperatorMemoryStatistics) {
    Answer(Statistics({74496, 1, 40000, 2}));
    ulong32 last = 0;
    ASSERT_EQ(fn.DOKAR_GetConstLastPage(&last), 0);
    EXPECT_EQ(Last().data, (Bytes{linkor::kDefaultServiceByte, 0x01}));
    EXPECT_EQ(last, 291u);

    Answer(Statistics({74496, 1, 40000, 2}));
    ulong32 freePages = 0;
    ASSERT_EQ(fn.DOKAR_GetConstFreePages(&freePages), 0);
    EXPECT_EQ(freePages, 40000u);  // a count, not an address

    // Here the count is the sixth number, and the second request byte is 0x02 instead of 0x01.
    Answer(Statistics({1, 2, 3, 4, 5, 2000}));
    ASSERT_EQ(fn.DOKAR_GetOFDFreePages(&freePages), 0);
    EXPECT_EQ(Last().data, (Bytes{linkor::kDefaultServiceByte, 0x02}));
    EXPECT_EQ(freePages, 2000u);
}

// An option of 0 selects the default service byte, and any other value tried here is sent as
// given. The test builds its own TLinkor because the fixture constructs its connection before the
// test body could change the options.
TEST(ServiceByte, EachConnectionSendsItsOwn) {
    struct Case {
        uchar option;
        uchar sent;
    };
    for (const Case c : {Case{0, linkor::kDefaultServiceByte}, Case{0x33, 0x33}}) {
        auto script = std::make_shared<Script>();
        FNOpts opts = SerialOptions();
        opts.ServiceByte = c.option;
        TLinkor fn(nullptr, &opts, 0, std::make_unique<ScriptedLink>(script));
        EXPECT_EQ(fn.GetServiceByte(), c.sent) << int(c.option);
        // Null outputs are accepted and the request is still sent, which is all this test needs;
        // the results are ignored.
        fn.DOKAR_GetConstLastPage(nullptr);
        fn.DOKAR_GetSatrtPages(nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(script->sent.size(), 2u);
        for (const Sent& s : script->sent) EXPECT_EQ(s.data.at(0), c.sent) << int(c.option);
    }
}

// The buffer is filled with 0xFF before data is copied in, so the 100 bytes answered leave
// page[100] at 0xFF. The page number 0x1234 is sent as four bytes, low byte first.
TEST_F(ServiceCommands, MemoryPageReadPrefillsAndIgnoresUndecodedBytes) {
    Answer(Fill(100));
    uchar page[256];
    ASSERT_EQ(fn.DOKAR_63(page, sizeof page, 0x1234), 0);
    EXPECT_EQ(Last().data, (Bytes{0x34, 0x12, 0, 0}));
    EXPECT_EQ(Last().readTimeout, 2);
    EXPECT_EQ(page[99], 99);
    EXPECT_EQ(page[100], 0xFF);

    // After the first read page[0] holds 0, so finding 0xFF there shows that the prefill happens
    // even when the drive refuses.
    Answer({}, 0x08);
    EXPECT_EQ(fn.DOKAR_A6(page, sizeof page, 1), 0x308);
    EXPECT_EQ(page[0], 0xFF);
    EXPECT_EQ(Last().code, 0xA6);
    // The page is all 0xFF at this point. Ten bytes arrive for a request of four, and a fifth one
    // copied would turn page[4] into 4.
    Answer(Fill(10));
    EXPECT_EQ(fn.DOKAR_83(page, 4, 1), 0);
    EXPECT_EQ(Last().readTimeout, 1);
    EXPECT_EQ(page[4], 0xFF);  // never more than asked
}

TEST_F(ServiceCommands, LogAreaUsesTwoByteAddressesWhenTheProbeIsAccepted) {
    // Answers are consumed in the order they are queued, so the probe's must come before the
    // area's.
    Answer(Statistics({1, 2, 3, 4, 5}));  // the probe
    Bytes area;
    // The address in the answer has the same width as in the request, two bytes here. Decoding it
    // as four would take two data bytes into the address and leave a length of 38.
    Le(area, 0x0345, 2);
    Bytes bytes = Fill(40, 9);
    area.insert(area.end(), bytes.begin(), bytes.end());
    Answer(area);
    ulong32 address = 0x0345;
    ushort kind = 9, len = 64;
    uchar buf[64];
    ASSERT_EQ(fn.DOKAR_6D(&address, &kind, buf, &len), 0);
    ASSERT_EQ(script->sent.size(), 2u);
    EXPECT_EQ(script->sent[0].code, 0x64);
    EXPECT_EQ(script->sent[0].data, (Bytes{linkor::kDefaultServiceByte, 0x66}));
    EXPECT_EQ(Last().code, 0x6D);
    EXPECT_EQ(Last().data, (Bytes{0x45, 0x03}));
    EXPECT_EQ(Last().readTimeout, 5);
    // The value 1 reports two-byte addressing; the test with a refused probe expects 0.
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(address, 0x0345u);
    EXPECT_EQ(len, 40);
    EXPECT_EQ(buf[39], 48);
    EXPECT_EQ(buf[40], 0xFF);
}

// A refused probe is not an error for the caller: the command goes on with four-byte addresses in
// both directions. Of the five bytes answered, four are the address and one is data, hence the
// length of 1.
TEST_F(ServiceCommands, LogAreaUsesFourByteAddressesWhenTheProbeIsRefused) {
    Answer({}, 0x01);  // the probe: unknown command
    Bytes area;
    Le(area, 0x00012345, 4);
    area.push_back(0x77);
    Answer(area);
    ulong32 address = 0x12345;
    ushort kind = 9, len = 8;
    uchar buf[8];
    ASSERT_EQ(fn.DOKAR_6D(&address, &kind, buf, &len), 0);
    EXPECT_EQ(Last().data, (Bytes{0x45, 0x23, 0x01, 0x00}));
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(address, 0x12345u);
    EXPECT_EQ(len, 1);
}

// Address 0 leaves the request empty, but the answer still opens with an address, which is handed
// back. With nothing after it the length becomes 0.
TEST_F(ServiceCommands, LogAreaFromAddressZeroSendsNoAddress) {
    Answer({}, 0x01);
    Bytes area;
    Le(area, 0x10, 4);
    Answer(area);
    ulong32 address = 0;
    ushort kind = 0, len = 16;
    uchar buf[16];
    ASSERT_EQ(fn.DOKAR_6D(&address, &kind, buf, &len), 0);
    EXPECT_TRUE(Last().data.empty());
    EXPECT_EQ(address, 0x10u);
    EXPECT_EQ(len, 0);
}

// A single answer is enough for this command, so unlike DOKAR_6D it uses four-byte addresses
// without a probe.
TEST_F(ServiceCommands, SaveAreaWithAddressZeroSendsNoAddress) {
    Bytes area;
    Le(area, 0x2000, 4);
    Bytes bytes = Fill(30);
    area.insert(area.end(), bytes.begin(), bytes.end());
    Answer(area);
    ulong32 address = 0;
    ushort len = 512;
    uchar buf[512];
    ASSERT_EQ(fn.DOKAR_6E(&address, buf, &len), 0);
    EXPECT_EQ(Last().code, 0x6E);
    EXPECT_TRUE(Last().data.empty());
    EXPECT_EQ(address, 0x2000u);
    EXPECT_EQ(len, 30);
    EXPECT_EQ(buf[30], 0xFF);

    // The length still holds 30 from the first call and now acts as the capacity, just enough for
    // the same answer.
    Answer(area);
    address = 0x2000;
    ASSERT_EQ(fn.DOKAR_6E(&address, buf, &len), 0);
    EXPECT_EQ(Last().data, (Bytes{0x00, 0x20, 0, 0}));
}

TEST_F(ServiceCommands, Dokar69WaitsLongerForMode0) {
    Answer({5});
    uchar out = 0;
    ASSERT_EQ(fn.DOKAR_69(0, &out), 0);
    EXPECT_EQ(Last().readTimeout, 20);
    EXPECT_EQ(Last().data, (Bytes{0}));
    EXPECT_EQ(out, 5);
    // No answer is queued for this call, so it also shows that an empty one is accepted.
    ASSERT_EQ(fn.DOKAR_69(1, &out), 0);
    EXPECT_EQ(Last().readTimeout, 10);
    EXPECT_EQ(Last().data, (Bytes{1}));
}

// A null output is allowed in mode 25. In mode 24 the same answer byte 7 is ignored and the output
// keeps its 0.
TEST_F(ServiceCommands, Dokar60DecodesOnlyMode25) {
    Answer({7});
    ASSERT_EQ(fn.DOKAR_60(25, nullptr), 0);
    EXPECT_EQ(Last().readTimeout, 45);
    Answer({7});
    uchar out = 0;
    ASSERT_EQ(fn.DOKAR_60(24, &out), 0);
    EXPECT_EQ(out, 0);
    Answer({7});
    ASSERT_EQ(fn.DOKAR_60(25, &out), 0);
    EXPECT_EQ(out, 7);
}

TEST_F(ServiceCommands, Dokar67ZeroesThenReadsSixteenBytes) {
    // The answer is four bytes longer than the sixteen wanted, and the marker in buf[16] shows any
    // write past them.
    Answer(Fill(20, 1));
    uchar buf[17];
    buf[16] = 0xAB;
    ASSERT_EQ(fn.DOKAR_67(buf), 0);
    EXPECT_EQ(Bytes(buf, buf + 16), Fill(16, 1));
    EXPECT_EQ(buf[16], 0xAB);
}

// A first argument of 1 puts a single zero byte in the request, and 0 leaves the request empty. In
// the answer the first byte goes to its own output and the other ten to the buffer.
TEST_F(ServiceCommands, Dokar6AWithAndWithoutItsZeroByte) {
    Bytes a{0x42};
    Bytes rest = Fill(10);
    a.insert(a.end(), rest.begin(), rest.end());
    Answer(a);
    uchar out = 0, buf[32];
    ushort len = 99;
    ASSERT_EQ(fn.DOKAR_6A(1, &out, buf, &len), 0);
    EXPECT_EQ(Last().data, (Bytes{0}));
    EXPECT_EQ(out, 0x42);
    EXPECT_EQ(len, 10);
    Answer(a);
    ASSERT_EQ(fn.DOKAR_6A(0, &out, buf, &len), 0);
    EXPECT_TRUE(Last().data.empty());
}

// One row describes a call of DOKAR_28, DOKAR_54 or DOKAR_57 at a given step, with the request
// expected on the link.
struct Step {
    const char* name;
    // CTest names show the case, not its bytes.
    friend void PrintTo(const Step& c, std::ostream* os) { *os << c.name; }
    // Selects the method in the test's switch as well as the command code expected in the frame.
    uchar code;
    uchar step;
    Bytes request;  // empty with `sends` false: nothing is sent
    bool sends;
};

class BlockStep : public Scripted, public ::testing::WithParamInterface<Step> {};

TEST_P(BlockStep, SendsByStep) {
    const Step& s = GetParam();
    Bytes total;
    Le(total, 0x0300, 2);
    Answer(total);
    uchar out[64];
    // On entry the length is the block size, which step 1 sends as 16, 0. After step 0 it holds
    // the total from the answer, 0x0300.
    ushort len = 16;
    short rc = 0;
    switch (s.code) {
        case 0x28:
            rc = fn.DOKAR_28(3000, s.step, 0x20, out, &len);
            break;
        case 0x54:
            rc = fn.DOKAR_54(3000, s.step, 0x20, out, &len);
            break;
        default:
            // Only this method takes the extra byte 0x09, and only step 0 sends it.
            rc = fn.DOKAR_57(3000, s.step, 0x09, 0x20, out, &len);
            break;
    }
    EXPECT_EQ(rc, 0);
    // An unknown step still returns 0, so the result alone can't tell that nothing was sent.
    if (!s.sends) {
        EXPECT_TRUE(script->sent.empty());
        return;
    }
    ASSERT_EQ(script->sent.size(), 1u);
    EXPECT_EQ(Last().code, s.code);
    EXPECT_EQ(Last().data, s.request);
    // The 3000 passed as the first argument reaches the link as a read timeout of 3.
    EXPECT_EQ(Last().readTimeout, 3);
    if (s.step == 0) {
        EXPECT_EQ(len, 0x0300);
    }
}

// Step 1 sends the step, the offset 0x20 and the block size as two-byte numbers, low byte first.
// Steps 2 and 3 send the step byte alone.
INSTANTIATE_TEST_SUITE_P(Commands, BlockStep,
                         ::testing::Values(Step{"Total28", 0x28, 0, {0}, true},
                                           Step{"Total57", 0x57, 0, {0, 0x09}, true},
                                           Step{"Block54", 0x54, 1, {1, 0x20, 0, 16, 0}, true},
                                           Step{"Block57", 0x57, 1, {1, 0x20, 0, 16, 0}, true},
                                           Step{"End28", 0x28, 2, {2}, true},
                                           Step{"Abort54", 0x54, 3, {3}, true},
                                           Step{"Step4Of54", 0x54, 4, {}, false},
                                           Step{"Step9Of57", 0x57, 9, {}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An answer longer than the block is reported as a parameter error, but its first 16 bytes are
// still copied. The four 0xCC bytes behind the block must survive.
TEST_F(ServiceCommands, BlockStepOneFillsAtMostTheBlock) {
    Answer(Fill(100));
    uchar out[16 + 4];
    std::fill(std::begin(out), std::end(out), 0xCC);
    ushort len = 16;
    EXPECT_EQ(fn.DOKAR_28(0, 1, 0, out, &len), linkor::err::kParam);
    EXPECT_EQ(len, 16);
    EXPECT_EQ(out[15], 15);
    for (int i = 16; i < 20; ++i) EXPECT_EQ(out[i], 0xCC);
}

TEST_F(ServiceCommands, DataBlockSends) {
    const Bytes data = Fill(5, 1);
    ASSERT_EQ(fn.DOKAR_52(0, 1, data.data(), 5), 0);
    EXPECT_EQ(Last().data, (Bytes{1, 1, 2, 3, 4, 5}));
    // At step 2 only the step byte goes out, although data and a length are passed.
    ASSERT_EQ(fn.DOKAR_53(0, 2, data.data(), 5), 0);
    EXPECT_EQ(Last().data, (Bytes{2}));
    const Bytes a = Fill(8, 0x10), b = Fill(8, 0x20);
    // The last argument is sent first and the middle one after it. With a null last argument the
    // request is just the other eight bytes.
    ASSERT_EQ(fn.DOKAR_56(0, b.data(), a.data()), 0);
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_EQ(Last().data, both);
    ASSERT_EQ(fn.DOKAR_56(0, b.data(), nullptr), 0);
    EXPECT_EQ(Last().data, b);
    ASSERT_EQ(fn.DOKAR_AB(921600), 0);
    // 921600 is 0x000E1000, sent low byte first.
    EXPECT_EQ(Last().data, (Bytes{0x00, 0x10, 0x0E, 0x00}));
}

}  // namespace
