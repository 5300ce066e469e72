// cdc_enumerate's matching over udev-like records, and the exported function on this machine.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tavrel/serial_ports.h"
#include "tavrel/usb.h"

namespace {

using tavrel::usb::CdcEnumerate;
using tavrel::usb::TtyRecord;

TtyRecord Ftdi(const char* node, std::uint16_t pid, const char* serial) {
    return {node, {"ftdi_sio", "usb"}, true, 0x0403, pid, serial};
}

const std::vector<TtyRecord> kFixture = {
    {"/dev/ttyS0", {"serial8250"}, false, 0, 0, ""},
    {"/dev/ttyACM0", {"cdc_acm", "usb"}, true, 0x2341, 0x0043, "ACM7"},
    // A CDC port of an FTDI vendor id but another driver: not an FTDI COM port.
    {"/dev/ttyACM1", {"cdc_acm", "usb"}, true, 0x0403, 0x6001, "NOTFTDI"},
    Ftdi("/dev/ttyUSB0", 0x6001, ""),  // a chip without a serial number
    Ftdi("/dev/ttyUSB1", 0x6001, "A10K4XYZ"),
    Ftdi("/dev/ttyUSB2", 0x6015, "FT5R2Q"),
};

TEST(CdcEnumerate, MatchesFtdiPortsByVendorAndProduct) {
    const struct {
        short vid, pid;
        int found;
        const char* serial;
    } rows[] = {
        {0, 0, 1, "A10K4XYZ"},  // the first FTDI port that has a serial number
        {0x0403, 0x6015, 1, "FT5R2Q"}, {0, 0x6015, 1, "FT5R2Q"}, {0x0403, 0x6010, 0, "unchanged"},
        {0x2341, 0, 0, "unchanged"},  // a USB port, but not an FTDI one
    };
    for (const auto& row : rows) {
        char serial[32] = "unchanged";
        EXPECT_EQ(CdcEnumerate(kFixture, row.vid, row.pid, serial, sizeof serial), row.found)
            << std::hex << row.vid << ":" << row.pid;
        EXPECT_STREQ(serial, row.serial);
    }
}

TEST(CdcEnumerate, MatchWithoutSerialNumberLeavesTheBufferAlone) {
    const std::vector<TtyRecord> onlyBare = {Ftdi("/dev/ttyUSB0", 0x6001, "")};
    char serial[8] = "keep";
    EXPECT_EQ(CdcEnumerate(onlyBare, 0, 0, serial, sizeof serial), 1);
    EXPECT_STREQ(serial, "keep");
}

TEST(CdcEnumerate, SerialNumberIsCutToTheBufferAndTerminated) {
    char serial[6];
    std::memset(serial, 'x', sizeof serial);
    EXPECT_EQ(CdcEnumerate(kFixture, 0x0403, 0x6001, serial, 4), 1);
    EXPECT_STREQ(serial, "A10");
    EXPECT_EQ(serial[4], 'x');  // nothing written past the size given
    EXPECT_EQ(CdcEnumerate(kFixture, 0x0403, 0x6001, nullptr, 0), 1);
}

TEST(CdcEnumerate, NoAdapterFound) {
    // No adapter of this product is attached here: nothing found, the buffer untouched.
    char serial[16] = "untouched";
    EXPECT_EQ(cdc_enumerate(0x0403, 0x7FFF, serial, sizeof serial), 0);
    EXPECT_STREQ(serial, "untouched");
}

}  // namespace
