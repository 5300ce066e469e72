// The words for a port that does not open, for the cases a test machine cannot stage: a group
// joined after the session began, a device only the administrator can open, a busy port whose
// holder the system does not name; and the adapter lines of the port list.
#include <gtest/gtest.h>

#include <vector>

#include "tavrel/port_check.h"

namespace {

using tavrel::usb::PortCheck;
using tavrel::usb::PortCondition;

TEST(PortAdvice, EachConditionSaysWhatToDo) {
    struct Case {
        PortCheck check;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{PortCondition::Denied, "/dev/ttyUSB0", {}, "dialout", true, "root:dialout 0660", ""},
         {"Нет прав на порт /dev/ttyUSB0 (root:dialout 0660): пользователь уже в группе dialout, "
          "но этот сеанс начат раньше: войдите в систему заново."}},
        {{PortCondition::Denied, "/dev/ttyS0", {}, "", false, "root:root 0600", ""},
         {"Нет прав на порт /dev/ttyS0 (root:root 0600): доступ к нему может открыть только "
          "администратор."}},
        {{PortCondition::Busy, "\\\\.\\COM3", {}, "", false, "", ""},
         {"Порт \\\\.\\COM3 занят другой программой (какой — система не сообщает: возможно, ее "
          "запустил другой пользователь). Закройте ее и повторите."}},
        {{PortCondition::Busy,
          "/dev/ttyACM0",
          {{812, "ModemManager"}, {907, ""}},
          "",
          false,
          "",
          ""},
         {"Порт /dev/ttyACM0 занят: его держит открытым ModemManager (pid 812), программа (pid "
          "907). Закройте эту программу и повторите."}},
        {{PortCondition::Failed, "/dev/ttyUSB0", {}, "", false, "", "Input/output error"},
         {"Порт /dev/ttyUSB0 не открывается: Input/output error."}},
        {{PortCondition::Opens, "/dev/ttyUSB0", {}, "", false, "", ""},
         {"Порт /dev/ttyUSB0 теперь открывается: повторите."}},
    };
    for (const Case& c : cases) EXPECT_EQ(DescribePortProblem(c.check), c.lines) << c.check.device;
}

TEST(PortAdvice, OtherProgramsOnASilentPortAreNamed) {
    const std::vector<tavrel::usb::PortHolder> holders{{812, "ModemManager"}};
    const auto lines = tavrel::usb::SilentDriveAdvice("/dev/ttyACM0", holders);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "ФН не отвечает на порту /dev/ttyACM0.");
    EXPECT_EQ(lines[2],
              "Порт открыт также: ModemManager (pid 812) — такая программа может "
              "забирать ответы ФН; закройте ее.");
}

TEST(PortAdvice, OnlyUsbAdaptersAreListed) {
    std::vector<tavrel::usb::PortInfo> ports(3);
    ports[0].path = "/dev/ttyS0";
    ports[1].path = "/dev/ttyUSB0";
    ports[1].usb = true;
    ports[1].vendor = 0x0403;
    ports[1].product = 0x6001;
    ports[1].productName = "FT232R USB UART";
    ports[1].serial = "A1B2C3";
    ports[2].path = "/dev/ttyACM0";
    ports[2].usb = true;
    ports[2].vendor = 0x1fc9;
    ports[2].product = 0x0083;
    EXPECT_EQ(tavrel::usb::UsbAdapterLines(ports),
              (std::vector<std::string>{
                  "/dev/ttyUSB0 — FT232R USB UART, USB 0403:6001, серийный номер A1B2C3",
                  "/dev/ttyACM0 — USB 1fc9:0083"}));
}

}  // namespace
