// TDokar's connection: the owned TLinkor, the shared error object and the shift query.
#include <gtest/gtest.h>

#include <vector>

#include "dokar/TDokar.h"
#include "pty_peer.h"

namespace {

using linkor_test::PtyPeer;

constexpr ulong32 kLang = 0x04E40409;

FNOpts SerialOptions() {
    FNOpts opts{};
    opts.IntfKind = 1;
    opts.ReadTimeout = 1;
    opts.WriteTimeout = 1;
    opts.BaudRate = 115200;
    return opts;
}

TEST(DokarConnection, WithoutOptionsItIsUsableAndHasNoLink) {
    TDokar dokar(nullptr, "", "FNProtocol", nullptr, true, kLang);
    ASSERT_NE(dokar.GetFN(), nullptr);
    EXPECT_EQ(dokar.ErrorObj.GetErrCode(), 0);
    EXPECT_EQ(&dokar.ErrorObj, &dokar.GetFN()->ErrorObj);
    EXPECT_EQ(dokar.GetFN()->GetLang(), kLang);
    uchar state = 0;
    ushort shift = 0, receipt = 0;
    EXPECT_EQ(dokar.GetLastSessParam(&state, &shift, &receipt), 258);
    EXPECT_EQ(dokar.ErrorObj.GetErrCode(), 258);
}

TEST(DokarConnection, PortThatCannotBeOpenedShowsInTheErrorObject) {
    const FNOpts opts = SerialOptions();
    TDokar dokar(nullptr, "", "FNProtocol", &opts, true, kLang, "/dev/tavrel-no-such-port");
    EXPECT_EQ(dokar.ErrorObj.GetErrCode(), 257);
}

TEST(DokarConnection, ShiftParametersComeFromCommand10) {
    PtyPeer peer;
    const FNOpts opts = SerialOptions();
    TDokar dokar(nullptr, "", "FNProtocol", &opts, true, kLang, peer.Path());
    ASSERT_EQ(dokar.ErrorObj.GetErrCode(), 0);
    std::vector<uchar> command;
    peer.Start([&command](PtyPeer& p) {
        command = p.ReadUnit();
        p.Write(PtyPeer::Frame(0x00, {0x01, 0x2A, 0x01, 0x07, 0x00}));
    });
    uchar state = 0;
    ushort shift = 0, receipt = 0;
    EXPECT_EQ(dokar.GetLastSessParam(&state, &shift, &receipt), 0);
    peer.Join();
    ASSERT_EQ(command.size(), 6u);
    EXPECT_EQ(command[3], 0x10);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(shift, 298);
    EXPECT_EQ(receipt, 7);
}

TEST(DokarConnection, DriveFailureKeepsTheOutputsAndLeavesItsCode) {
    PtyPeer peer;
    const FNOpts opts = SerialOptions();
    TDokar dokar(nullptr, "", "FNProtocol", &opts, true, kLang, peer.Path());
    peer.Start([](PtyPeer& p) {
        p.ReadUnit();
        p.Write(PtyPeer::Frame(0x02, {}));
    });
    uchar state = 9;
    ushort shift = 11, receipt = 12;
    EXPECT_EQ(dokar.GetLastSessParam(&state, &shift, &receipt), 0x302);
    peer.Join();
    EXPECT_EQ(dokar.GetFN()->ErrorObj.GetErrCode(), 0x302);
    EXPECT_EQ(state, 9);
    EXPECT_EQ(shift, 11);
    EXPECT_EQ(receipt, 12);
}

}  // namespace
