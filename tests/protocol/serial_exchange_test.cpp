// Exchanges over a real pseudo-terminal with a scripted drive on the far side: the handshake,
// broken and corrupted answers, and how answer codes become error codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "linkor/TFNrs232.h"
#include "linkor/TLinkor.h"
#include "pty_peer.h"
#include "quillet/checksum.h"

namespace {

using linkor_test::PtyPeer;
using Bytes = std::vector<uchar>;

constexpr uchar kEnq = 0x05, kAck = 0x06, kNak = 0x15;

std::unique_ptr<TLinkor> Connect(const PtyPeer& peer, int openPerExchange = 0) {
    FNOpts opts{};
    opts.IntfKind = 1;
    opts.BaudRate = 115200;
    opts.ReadTimeout = 1;
    opts.WriteTimeout = 1;
    opts.OpenPerExchange = openPerExchange;
    auto lnk = std::make_unique<TLinkor>(nullptr, &opts, 0, peer.Path());
    EXPECT_EQ(lnk->GetMistrel(), 0) << peer.Path();
    return lnk;
}

// Builds the 0x30 command (no fields).
void BuildStatusCommand(TLinkor& lnk) {
    lnk.CommandBegin(0x04, 0x30);
    lnk.CommandFinish();
}

Bytes AnswerData(const TLinkor& lnk) {
    const uchar* a = lnk.GetAnswerBlock();
    if (lnk.GetAnswerLen() < 6) return {};
    return {a + 4, a + lnk.GetAnswerLen() - 2};
}

long CountByte(const Bytes& bytes, uchar b) {
    return std::count(bytes.begin(), bytes.end(), b);
}

const Bytes kData = {0xAA, 0xBB, 0xCC};

struct HandshakeCase {
    const char* name;
    PtyPeer::Script script;
    long enqs;  // ENQ bytes the drive is expected to receive
};

TEST(SerialExchange, HandshakesThatEndInTheAnswer) {
    const HandshakeCase cases[] = {
        {"direct answer",
         [](PtyPeer& p) {
             p.ReadUnit();
             p.Write(PtyPeer::Frame(0x00, kData));
         },
         0},
        {"ACK then answer",
         [](PtyPeer& p) {
             p.ReadUnit();
             p.Write({kAck});
             p.Write(PtyPeer::Frame(0x00, kData));
         },
         0},
        {"ACK, silence, then the answer to ENQ",
         [](PtyPeer& p) {
             p.ReadUnit();
             p.Write({kAck});
             if (p.ReadUnit() == Bytes{kEnq}) p.Write(PtyPeer::Frame(0x00, kData));
         },
         1},
        {"NAK, then ENQ polls",
         [](PtyPeer& p) {
             p.ReadUnit();
             p.Write({kNak});
             p.ReadUnit();
             p.Write({kNak});
             p.ReadUnit();
             p.Write({kAck});
             if (p.ReadUnit() == Bytes{kEnq}) p.Write(PtyPeer::Frame(0x00, kData));
         },
         3},
    };
    for (const HandshakeCase& c : cases) {
        PtyPeer peer;
        auto lnk = Connect(peer);
        BuildStatusCommand(*lnk);
        peer.Start(c.script);
        EXPECT_EQ(lnk->CommandExec(), 0) << c.name;
        peer.Join();
        EXPECT_EQ(AnswerData(*lnk), kData) << c.name;
        EXPECT_EQ(lnk->GetAnswerLen(), kData.size() + 6) << c.name;
        EXPECT_EQ(lnk->GetAnswerCode(), 0) << c.name;
        const Bytes& got = peer.Received();
        ASSERT_GE(got.size(), 6u) << c.name;
        EXPECT_EQ(Bytes(got.begin(), got.begin() + 6),
                  Bytes(lnk->GetCommandBlock(), lnk->GetCommandBlock() + 6))
            << c.name;
        EXPECT_EQ(CountByte(Bytes(got.begin() + 6, got.end()), kEnq), c.enqs) << c.name;
    }
}

TEST(SerialExchange, AnswerOnlyExchangeSendsEnqInsteadOfAFrame) {
    PtyPeer peer;
    auto lnk = Connect(peer);
    lnk->CommandBegin(0x00, 0x30);
    lnk->CommandFinish();
    peer.Start([](PtyPeer& p) {
        if (p.ReadUnit() == Bytes{kEnq}) p.Write(PtyPeer::Frame(0x00, kData));
    });
    EXPECT_EQ(lnk->CommandExec(), 0);
    peer.Join();
    EXPECT_EQ(peer.Received(), Bytes{kEnq});
    EXPECT_EQ(AnswerData(*lnk), kData);
}

struct FaultCase {
    const char* name;
    PtyPeer::Script script;
    short rc;
};

TEST(SerialExchange, FaultsOfTheAnswer) {
    const FaultCase cases[] = {
        {"stray first byte",
         [](PtyPeer& p) {
             p.ReadUnit();
             p.Write({0x00});
         },
         515},
        {"stray byte after ACK",
         [](PtyPeer& p) {
             p.ReadUnit();
             p.Write({kAck, 0x33});
         },
         515},
        {"length of 30716",
         [](PtyPeer& p) {
             p.ReadUnit();
             p.Write({0x04, 0xFC, 0x77, 0x00});
         },
         514},
        {"body breaks off",
         [](PtyPeer& p) {
             p.ReadUnit();
             p.Write({0x04, 0x05, 0x00, 0x00, 0x01});
         },
         514},
        {"length field breaks off",
         [](PtyPeer& p) {
             p.ReadUnit();
             p.Write({0x04, 0x05});
         },
         514},
    };
    for (const FaultCase& c : cases) {
        PtyPeer peer;
        auto lnk = Connect(peer);
        BuildStatusCommand(*lnk);
        peer.Start(c.script);
        EXPECT_EQ(lnk->CommandExec(), c.rc) << c.name;
        peer.Join();
        EXPECT_EQ(lnk->ErrorObj.GetErrCode(), ushort(c.rc)) << c.name;
        EXPECT_EQ(lnk->GetAnswerLen(), 0) << c.name;
    }
}

TEST(SerialExchange, SilentDriveGives525AfterTheReadTimeout) {
    PtyPeer peer;
    auto lnk = Connect(peer);
    BuildStatusCommand(*lnk);
    peer.Start([](PtyPeer& p) { p.ReadUnit(); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lnk->CommandExec(), 525);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    peer.Join();
    // The read timeout is 1 s; a generous band against a loaded machine.
    EXPECT_GE(elapsed, std::chrono::milliseconds(950));
    EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
    EXPECT_TRUE(lnk->ErrorObj.InSect(0x200));
}

TEST(SerialExchange, DriveThatOnlyEverAcknowledgesEndsInTimeout) {
    for (uchar reply : {kAck, kNak}) {
        PtyPeer peer;
        auto lnk = Connect(peer);
        BuildStatusCommand(*lnk);
        peer.Start([reply](PtyPeer& p) {
            while (!p.ReadUnit(1500).empty()) p.Write({reply});
        });
        EXPECT_EQ(lnk->CommandExec(), 525) << int(reply);
        peer.Join();
        EXPECT_GT(CountByte(peer.Received(), kEnq), 1) << int(reply);
    }
}

TEST(SerialExchange, WrongCrcGives518AndTheComputedCrc) {
    PtyPeer peer;
    auto lnk = Connect(peer);
    BuildStatusCommand(*lnk);
    Bytes frame = PtyPeer::Frame(0x00, kData);
    const ushort good = CalcCS16(frame.data() + 1, static_cast<ushort>(frame.size() - 3));
    frame.back() ^= 0x01;
    peer.Start([frame](PtyPeer& p) {
        p.ReadUnit();
        p.Write(frame);
    });
    EXPECT_EQ(lnk->CommandExec(), 518);
    peer.Join();
    EXPECT_EQ(lnk->ErrorObj.CalcCrc, good);
    EXPECT_EQ(lnk->GetAnswerLen(), frame.size());
}

TEST(SerialExchange, AnswerLengthAbove30714IsCutBeforeTheCrcTest) {
    PtyPeer peer;
    auto lnk = Connect(peer);
    BuildStatusCommand(*lnk);
    const Bytes big(30709, 0x5A);  // LEN 30710, a frame of 30715 bytes
    peer.Start([&big](PtyPeer& p) {
        p.ReadUnit();
        p.Write(PtyPeer::Frame(0x00, big));
    });
    EXPECT_EQ(lnk->CommandExec(), 518);
    peer.Join();
    EXPECT_EQ(lnk->GetAnswerLen(), 30714);
}

TEST(SerialExchange, LargeAnswerArrivesWhole) {
    PtyPeer peer;
    auto lnk = Connect(peer);
    BuildStatusCommand(*lnk);
    Bytes big(30000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = uchar(i * 7);
    peer.Start([&big](PtyPeer& p) {
        p.ReadUnit();
        p.Write(PtyPeer::Frame(0x00, big));
    });
    EXPECT_EQ(lnk->CommandExec(), 0);
    peer.Join();
    EXPECT_EQ(AnswerData(*lnk), big);
}

// Writes `frame` as a drive on a 115200 bit/s line would (about 11.5 bytes a millisecond), with
// a pause of `pause` once `pauseAfter` bytes are out.
void WritePaced(PtyPeer& p, const Bytes& frame, std::size_t pauseAfter = SIZE_MAX,
                std::chrono::milliseconds pause = {}) {
    constexpr std::size_t kChunk = 1152;  // 100 ms of the line
    for (std::size_t at = 0; at < frame.size();) {
        std::size_t end = std::min(at + kChunk, frame.size());
        if (at < pauseAfter && pauseAfter < end) end = pauseAfter;
        p.Write(std::span(frame).subspan(at, end - at));
        at = end;
        std::this_thread::sleep_for(at == pauseAfter ? pause : std::chrono::milliseconds(100));
    }
}

TEST(SerialExchange, LongAnswerAtLineSpeedOutlastsTheReadTimeout) {
    // A 20 KB TLV takes about 1.8 s on the line; the command's read timeout is 1 s.
    Bytes tlv(20000);
    tlv[0] = 0x01;  // tag 1, length 19996
    tlv[2] = static_cast<uchar>(19996 & 0xFF);
    tlv[3] = static_cast<uchar>(19996 >> 8);
    for (std::size_t i = 4; i < tlv.size(); ++i) tlv[i] = uchar(i * 13);
    PtyPeer peer;
    auto lnk = Connect(peer);
    peer.Start([&tlv](PtyPeer& p) {
        p.ReadUnit();
        WritePaced(p, PtyPeer::Frame(0x00, tlv));
    });
    Bytes got(tlv.size());
    ushort len = 0;
    EXPECT_EQ(lnk->DOKAR_47(got, &len), 0);
    peer.Join();
    EXPECT_EQ(len, tlv.size());
    EXPECT_EQ(got, tlv);
}

struct PauseCase {
    const char* name;
    uchar readTimeout;  // seconds
    std::chrono::milliseconds pause;
    short rc;
};

TEST(SerialExchange, PauseInsideTheFrameIsMeasuredAgainstTheReadTimeout) {
    const PauseCase cases[] = {
        // About 1 s of bytes, then a pause shorter than the timeout: 2.2 s for the whole frame.
        {"pause shorter than the timeout", 2, std::chrono::milliseconds(1200), 0},
        {"silence longer than the timeout", 1, std::chrono::milliseconds(2000), 514},
    };
    const Bytes data(12000, 0x5A);
    for (const PauseCase& c : cases) {
        PtyPeer peer;
        auto lnk = Connect(peer);
        BuildStatusCommand(*lnk);
        peer.Start([&](PtyPeer& p) {
            p.ReadUnit();
            WritePaced(p, PtyPeer::Frame(0x00, data), 10000, c.pause);
        });
        EXPECT_EQ(lnk->CommandExec(c.readTimeout, 1), c.rc) << c.name;
        peer.Join();
        if (c.rc == 0) {
            EXPECT_EQ(AnswerData(*lnk), data) << c.name;
        }
    }
}

struct CodeCase {
    uchar code;
    short execRc;
    short readRc;
    uchar notice;
    ushort sub;
};

TEST(SerialExchange, AnswerCodesBecomeErrorCodes) {
    const CodeCase cases[] = {
        {0x80, 0, 0, 1, 0},
        {0x82, 0x302, 0x302, 1, 0},
        {0x45, 0x340, 0x345, 0, 5},
        {0x02, 0x302, 0x302, 0, 0},
    };
    for (const CodeCase& c : cases) {
        PtyPeer peer;
        auto lnk = Connect(peer);
        const Bytes data = {0x01, 0x02};
        peer.Start([&](PtyPeer& p) {
            p.ReadUnit();
            p.Write(PtyPeer::Frame(c.code, data));  // answer to CommandExec
            p.ReadUnit();
            p.Write(PtyPeer::Frame(c.code, data));  // answer read by AnswRead
        });
        BuildStatusCommand(*lnk);
        EXPECT_EQ(lnk->CommandExec(), c.execRc) << int(c.code);
        EXPECT_EQ(lnk->ErrorObj.Notice, c.notice) << int(c.code);
        EXPECT_EQ(lnk->ErrorObj.SubCode, c.sub) << int(c.code);
        EXPECT_EQ(lnk->GetAnswerCode(), c.code);
        EXPECT_EQ(AnswerData(*lnk), data);  // the answer stays readable on a drive failure

        lnk->ErrorObj.SubCode = 0;
        EXPECT_EQ(lnk->CommandSend(), 0);
        EXPECT_EQ(lnk->AnswRead(), c.readRc) << int(c.code);
        EXPECT_EQ(lnk->ErrorObj.Notice, c.notice) << int(c.code);
        EXPECT_EQ(lnk->ErrorObj.SubCode, c.sub) << int(c.code);
        peer.Join();
    }
}

TEST(SerialExchange, AnswReadWithCodeZeroKeepsTheNoticeFlag) {
    PtyPeer peer;
    auto lnk = Connect(peer);
    peer.Start([](PtyPeer& p) {
        p.Write(PtyPeer::Frame(0x80, {}));
        p.ReadUnit();  // waits until the first answer was taken
        p.Write(PtyPeer::Frame(0x00, {}));
    });
    EXPECT_EQ(lnk->AnswRead(), 0);
    EXPECT_EQ(lnk->ErrorObj.Notice, 1);
    BuildStatusCommand(*lnk);
    EXPECT_EQ(lnk->CommandSend(), 0);
    EXPECT_EQ(lnk->AnswRead(), 0);
    EXPECT_EQ(lnk->ErrorObj.Notice, 1);
    peer.Join();
}

TEST(SerialExchange, AnswReadFaults) {
    PtyPeer peer;
    auto lnk = Connect(peer);
    peer.Start([](PtyPeer& p) { p.Write({kAck}); });
    EXPECT_EQ(lnk->AnswRead(), 515);
    peer.Join();
    EXPECT_EQ(lnk->AnswRead(), 525);
}

TEST(SerialExchange, OpenPerExchangeOpensAndClosesAroundEachExchange) {
    PtyPeer peer;
    auto lnk = Connect(peer, 1);
    TFNrs232* port = lnk->GetFNrs232();
    ASSERT_NE(port, nullptr);
    EXPECT_FALSE(port->IsOpen());
    peer.Start([](PtyPeer& p) {
        for (int i = 0; i < 2; ++i) {
            p.ReadUnit();
            p.Write(PtyPeer::Frame(0x00, kData));
        }
    });
    for (int i = 0; i < 2; ++i) {
        BuildStatusCommand(*lnk);
        EXPECT_EQ(lnk->CommandExec(), 0) << i;
        EXPECT_FALSE(port->IsOpen());
        EXPECT_EQ(AnswerData(*lnk), kData);
    }
    peer.Join();
}

TEST(SerialExchange, RawWriteAndRead) {
    PtyPeer peer;
    auto lnk = Connect(peer);
    TFNrs232* port = lnk->GetFNrs232();
    ASSERT_NE(port, nullptr);
    const uchar out[] = {0x11, 0x22, 0x33};
    peer.Start([](PtyPeer& p) {
        if (p.ReadUnit() == Bytes{0x11} && p.ReadUnit() == Bytes{0x22}) p.Write({0x44, 0x55});
    });
    EXPECT_EQ(port->WriteData(0, out, 2), 0);
    uchar in[2] = {};
    EXPECT_EQ(port->ReadData(200, in, 2), 0);
    peer.Join();
    EXPECT_EQ(in[0], 0x44);
    EXPECT_EQ(in[1], 0x55);
    EXPECT_EQ(port->ReadData(50, in, 1), 525);  // nothing more comes
}

}  // namespace
