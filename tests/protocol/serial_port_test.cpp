// Serial port names, opening and settings of TFNrs232.
#include <gtest/gtest.h>
#include <termios.h>

#include <memory>
#include <string>

#include "linkor/TFNrs232.h"
#include "linkor/TLinkor.h"
#include "pty_peer.h"

namespace {

using linkor_test::PtyPeer;

TEST(SerialPort, PortNamesMapToDevices) {
    const struct {
        const char* name;
        const char* device;
    } rows[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM9", "/dev/ttyS8"},
        {"COM10", "/dev/ttyS9"},
        {"COM255", "/dev/ttyS254"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/pts/5", "/dev/pts/5"},
        {"COM0", ""},
        {"COM256", ""},
        {"COM", ""},
        {"COM1x", ""},
        {"LPT1", ""},
        {"", ""},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(TFNrs232::DevicePathOf(std::string_view(row.name)), row.device) << row.name;
    }
    EXPECT_EQ(TFNrs232::DevicePathOf(uchar{9}), "/dev/ttyS8");
    EXPECT_EQ(TFNrs232::DevicePathOf(uchar{10}), "/dev/ttyS9");
    EXPECT_EQ(TFNrs232::DevicePathOf(uchar{0}), "");
}

TEST(SerialPort, NumberAndNameFormsAgree) {
    TFNrs232 byNumber(uchar{10}, 115200, 1, 1, 1, 0);
    TFNrs232 byName("COM10", 115200, 1, 1, 1, 0);
    EXPECT_EQ(byNumber.GetDevicePath(), "/dev/ttyS9");
    EXPECT_EQ(byName.GetDevicePath(), "/dev/ttyS9");
    EXPECT_EQ(byName.GetPortNum(), 10);
    TFNrs232 byPath("/dev/pts/77", 115200, 1, 1, 1, 0);
    EXPECT_EQ(byPath.GetPortNum(), 0);
    EXPECT_FALSE(byPath.IsOpen());  // open per exchange: nothing opened yet
}

TEST(SerialPort, MissingDeviceGives257) {
    TFNrs232 port("/dev/tavrel-no-such-port", 115200, 1, 1, 0, 0);
    EXPECT_EQ(port.GetErrCode(), 257);
    EXPECT_FALSE(port.IsOpen());
    uchar code = 0;
    ushort len = 0;
    uchar answer[16];
    const uchar frame[] = {0x04, 0x01, 0x00, 0x30, 0, 0};
    TFNrs232 perExchange("/dev/tavrel-no-such-port", 115200, 1, 1, 1, 0);
    EXPECT_EQ(perExchange.GetErrCode(), 0);
    EXPECT_EQ(perExchange.CommandExec(0, 0, code, len, frame, answer), 257);
}

TEST(SerialPort, PortIsOpenedExclusively) {
    PtyPeer peer;
    TFNrs232 first(peer.Path(), 115200, 1, 1, 0, 0);
    ASSERT_EQ(first.GetErrCode(), 0);
    TFNrs232 second(peer.Path(), 115200, 1, 1, 0, 0);
    EXPECT_EQ(second.GetErrCode(), 257);
    first.ClosePort();
    EXPECT_EQ(second.OpnPort(), 0);
}

TEST(SerialPort, LineSettingsApplyWhileOpenAndTheOldOnesReturnOnClose) {
    PtyPeer peer;
    termios before{};
    ASSERT_EQ(tcgetattr(peer.SlaveFd(), &before), 0);
    cfsetspeed(&before, B9600);
    before.c_lflag |= ECHO;
    ASSERT_EQ(tcsetattr(peer.SlaveFd(), TCSANOW, &before), 0);

    TFNrs232 port(peer.Path(), 115200, 1, 1, 0, 0);
    ASSERT_EQ(port.GetErrCode(), 0);
    termios open{};
    ASSERT_EQ(tcgetattr(peer.SlaveFd(), &open), 0);
    EXPECT_EQ(cfgetospeed(&open), speed_t(B115200));
    EXPECT_EQ(open.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_EQ(open.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t(CS8));
    EXPECT_EQ(open.c_iflag & (IXON | IXOFF), 0u);

    port.ClosePort();
    termios after{};
    ASSERT_EQ(tcgetattr(peer.SlaveFd(), &after), 0);
    EXPECT_EQ(cfgetospeed(&after), speed_t(B9600));
    EXPECT_NE(after.c_lflag & ECHO, 0u);
}

TEST(SerialPort, UnsupportedRateOrClosedPortGives259) {
    PtyPeer peer;
    TFNrs232 port(peer.Path(), 115200, 1, 1, 0, 0);
    ASSERT_EQ(port.GetErrCode(), 0);
    EXPECT_EQ(port.SetComParam(12345, 1, 1), 259);
    EXPECT_TRUE(port.SetRate(9600));
    EXPECT_EQ(port.GetBaudRate(), 115200u);  // SetRate keeps the stored rate
    port.ClosePort();
    EXPECT_EQ(port.SetComParam(115200, 1, 1), 259);
    EXPECT_FALSE(port.SetRate(115200));
}

TEST(SerialPort, LinkReportsThePortItWasGiven) {
    FNOpts opts{};
    opts.IntfKind = 1;
    opts.PortNum = 9;
    opts.OpenPerExchange = 1;
    TLinkor lnk(nullptr, &opts, 0);
    EXPECT_EQ(lnk.GetMistrel(), 0);
    EXPECT_EQ(lnk.GetId(), 9);
    ASSERT_NE(lnk.GetFNrs232(), nullptr);
    EXPECT_EQ(lnk.GetFNrs232()->GetDevicePath(), "/dev/ttyS8");
    TLinkor named(nullptr, &opts, 0, "COM10");
    EXPECT_EQ(named.GetId(), 10);
}

}  // namespace
