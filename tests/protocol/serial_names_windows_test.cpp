// Port names of the Windows build: the system's own COMn through the device namespace (which
// COM10 and above need); paths and other names name no port.
#include <gtest/gtest.h>

#include <string>

#include "linkor/TFNrs232.h"

namespace {

TEST(WindowsPortNames, ComNamesOpenThroughTheDeviceNamespace) {
    struct Row {
        const char* name;
        const char* device;
    };
    const Row rows[] = {
        {"COM1", "\\\\.\\COM1"},     {"COM5", "\\\\.\\COM5"},   {"COM10", "\\\\.\\COM10"},
        {"COM255", "\\\\.\\COM255"}, {"COM0", ""},              {"COM256", ""},
        {"COM", ""},                 {"COMx", ""},              {"/dev/ttyUSB0", ""},
        {"C:/dev/pts/5", ""},        {"", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TFNrs232::DevicePathOf(std::string_view(row.name)), row.device) << row.name;
    EXPECT_EQ(TFNrs232::DevicePathOf(uchar{12}), "\\\\.\\COM12");
}

TEST(WindowsPortNames, AMissingPortDoesNotOpen) {
    TFNrs232 port("COM200", 115200, 10, 10, 1, 1);
    EXPECT_NE(port.OpenPort(), 0);
    EXPECT_FALSE(port.IsOpen());
}

}  // namespace
