// The serial port list over a sysfs-like folder tree: USB attributes from the port's USB parent,
// virtual terminals and absent legacy ports skipped, /dev/serial/by-id names attached.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tavrel/serial_ports.h"

namespace fs = std::filesystem;

namespace {

void Put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text << "\n";
}

void Link(const fs::path& link, const fs::path& target) {
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
}

class PortList : public ::testing::Test {
protected:
    void SetUp() override {
        root_ =
            fs::temp_directory_path() /
            ("tavrel-ports-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        const fs::path sys = root_ / "sys", dev = root_ / "dev";
        const fs::path usbDev = sys / "devices/pci0/usb1/1-1";
        Put(usbDev / "idVendor", "0403");
        Put(usbDev / "idProduct", "6001");
        Put(usbDev / "serial", "A10K4XYZ");
        Put(usbDev / "manufacturer", "FTDI");
        Put(usbDev / "product", "FT232R USB UART");
        const fs::path port = usbDev / "1-1:1.0/ttyUSB0";
        fs::create_directories(port);
        Link(port / "driver", "../../../../../bus/usb-serial/drivers/ftdi_sio");
        Link(sys / "class/tty/ttyUSB0/device", port);

        const fs::path legacy = sys / "devices/platform/serial8250";
        fs::create_directories(legacy);
        Link(legacy / "driver", "../../../bus/platform/drivers/serial8250");
        Link(sys / "class/tty/ttyS0/device", legacy);
        Put(sys / "class/tty/ttyS0/type", "0");  // no UART fitted
        Link(sys / "class/tty/ttyS1/device", legacy);
        Put(sys / "class/tty/ttyS1/type", "4");
        fs::create_directories(sys / "class/tty/tty1");  // a virtual terminal: no device

        Put(sys / "bus/usb-serial/devices/ttyUSB0/latency_timer", "16");

        Put(dev / "ttyUSB0", "");
        Put(dev / "ttyS1", "");
        Link(dev / "serial/by-id/usb-FTDI_FT232R_USB_UART_A10K4XYZ-if00-port0", "../../ttyUSB0");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

TEST_F(PortList, ListsRealPortsWithTheirUsbDevice) {
    const auto ports =
        tavrel::usb::ListSerialPorts((root_ / "sys").string(), (root_ / "dev").string());
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].path, (root_ / "dev/ttyS1").string());
    EXPECT_FALSE(ports[0].usb);
    EXPECT_EQ(ports[0].driver, "serial8250");
    EXPECT_TRUE(ports[0].byId.empty());

    const auto& usb = ports[1];
    EXPECT_EQ(usb.path, (root_ / "dev/ttyUSB0").string());
    EXPECT_TRUE(usb.usb);
    EXPECT_EQ(usb.driver, "ftdi_sio");
    EXPECT_EQ(usb.vendor, 0x0403);
    EXPECT_EQ(usb.product, 0x6001);
    EXPECT_EQ(usb.serial, "A10K4XYZ");
    EXPECT_EQ(usb.productName, "FT232R USB UART");
    ASSERT_EQ(usb.byId.size(), 1u);
    EXPECT_NE(usb.byId[0].find("A10K4XYZ-if00-port0"), std::string::npos);
    EXPECT_EQ(usb.latencyTimerMs, 16);
    EXPECT_EQ(ports[0].latencyTimerMs, -1);  // not a USB serial adapter
}

TEST(LatencyTimer, HighTimersAreNamed) {
    EXPECT_EQ(tavrel::usb::DescribeLatencyTimer(16),
              "16 ms — high; Tavrel asks for low latency on open");
    EXPECT_EQ(tavrel::usb::DescribeLatencyTimer(1), "1 ms");
    EXPECT_EQ(tavrel::usb::DescribeLatencyTimer(0), "0 ms");
    EXPECT_EQ(tavrel::usb::DescribeLatencyTimer(-1), "");
}

TEST_F(PortList, MissingFoldersGiveAnEmptyList) {
    EXPECT_TRUE(tavrel::usb::ListSerialPorts((root_ / "nosys").string(), "/nonexistent").empty());
}

}  // namespace
