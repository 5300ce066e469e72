// The connection before a test: options from the port name, the data-file path, the driver
// error text, the adapter's DTR sequence and its waits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "diagnostic_fixture.h"
#include "linkor/errors.h"

namespace {

using namespace std::chrono_literals;

struct PortCase {
    const char* name;
    bool valid;
    uchar portNum;
};

TEST(ConnectOptions, PortNumberFromTheName) {
    const PortCase cases[] = {
        {"COM7", true, 7},
        {"COM12", true, 12},
        {"COM123", true, 123},
        {"COM1234", true, 123},
        {"", true, 0},
        {"/dev/pts/7", true, 0},
        {"/dev/ttyUSB0", true, 0},
        // Not a port number: refused instead of an uncaught conversion error.
        {"COMx", false, 0},
        {"COM", false, 0},
        {"COM0", false, 0},
        {"COM256", false, 0},
        {"COM-1", false, 0},
        {"COM 3", false, 0},
        {"COM3x", false, 0},
    };
    for (const auto& c : cases) {
        const auto opts = tavrel::MakeConnectOptions(c.name, 5, 1);
        ASSERT_EQ(opts.has_value(), c.valid) << c.name;
        if (opts) {
            EXPECT_EQ(opts->PortNum, c.portNum) << c.name;
        }
    }
}

TEST(ConnectOptions, FixedFieldsAndZeroRest) {
    const auto opts = tavrel::MakeConnectOptions("COM3", 5, 1);
    ASSERT_TRUE(opts);
    EXPECT_EQ(opts->IntfKind, 1);
    EXPECT_EQ(opts->BaudRate, 115200u);
    EXPECT_EQ(opts->ReadTimeout, 5);
    EXPECT_EQ(opts->WriteTimeout, 1);
    EXPECT_EQ(opts->AdapterMode, 1);
    EXPECT_EQ(opts->OpenPerExchange, 0);
    EXPECT_EQ(opts->DtrEnable, 0);
    EXPECT_EQ(opts->I2cOption, 0);
    EXPECT_EQ(opts->DevSerial[0], '\0');
    // Every reserved byte stays zero.
    FNOpts expected;
    std::memset(&expected, 0, sizeof expected);
    expected.IntfKind = 1;
    expected.BaudRate = 115200;
    expected.ReadTimeout = 5;
    expected.WriteTimeout = 1;
    expected.AdapterMode = 1;
    expected.PortNum = 3;
    EXPECT_EQ(std::memcmp(&*opts, &expected, sizeof expected), 0);
}

TEST(ConnectOptions, InstallFileOnlyWhenItIsThere) {
    const auto dir = std::filesystem::temp_directory_path() / "tavrel-connect-test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    EXPECT_EQ(tavrel::InstallFilePath(dir.string()), "");
    EXPECT_EQ(tavrel::InstallFilePath(""), "");
    std::ofstream(dir / "FN_install.xml") << "<FN_install/>";
    EXPECT_EQ(tavrel::InstallFilePath(dir.string()), (dir / "FN_install.xml").string());
    std::filesystem::remove_all(dir);
}

TEST(ConnectFN, BadPortNameIsAnAnswer) {
    tavrel::VectorLineSink memo;
    std::unique_ptr<TDokar> connection;
    tavrel::ConnectSettings cs;
    cs.portName = "COMx";
    const auto r = tavrel::ConnectFN(cs, connection, &memo);
    EXPECT_EQ(r.status, tavrel::ConnectStatus::BadPortName);
    EXPECT_FALSE(connection);
    EXPECT_EQ(memo.lines.size(), 1u);
}

// A command object without a port would open nothing and report no error.
TEST(ConnectFN, NoPortIsAnAnswerNotAConnection) {
    tavrel::VectorLineSink memo;
    std::unique_ptr<TDokar> connection;
    const auto r = tavrel::ConnectFN(tavrel::ConnectSettings{}, connection, &memo);
    EXPECT_EQ(r.status, tavrel::ConnectStatus::NoPort);
    EXPECT_EQ(r.message, "Порт ФН не указан");
    EXPECT_FALSE(connection);
    EXPECT_EQ(memo.lines, std::vector<std::string>{"Порт ФН не указан"});
}

TEST(ConnectFN, PortThatCannotOpenIsADriverError) {
    tavrel::VectorLineSink memo;
    std::unique_ptr<TDokar> connection;
    tavrel::ConnectSettings cs;
    cs.portName = "/nonexistent/tty";
    std::vector<std::chrono::milliseconds> waits;
    const auto r = tavrel::ConnectFN(cs, connection, &memo,
                                     [&](std::chrono::milliseconds d) { waits.push_back(d); });
    EXPECT_EQ(r.status, tavrel::ConnectStatus::DriverError);
    EXPECT_EQ(r.errCode, linkor::err::kPortOpen);
    EXPECT_EQ(r.message, "Ошибка драйвера, код:257");
    EXPECT_EQ(memo.lines, std::vector<std::string>{"Ошибка драйвера, код:257"});
    EXPECT_TRUE(connection);  // kept until the next connection
    EXPECT_TRUE(waits.empty());
}

TEST(ConnectFN, WakesTheAdapterThenWaits) {
    fnemu::VirtualDrive drive(diagnostic_fixture::DefaultScenario(), scenario_files::Options());
    std::string error;
    ASSERT_TRUE(drive.Start(&error)) << error;

    tavrel::ConnectSettings cs;
    cs.portName = drive.PortPath();
    std::vector<std::chrono::milliseconds> waits;
    auto record = [&](std::chrono::milliseconds d) { waits.push_back(d); };
    std::unique_ptr<TDokar> connection;
    tavrel::VectorLineSink memo;
    ASSERT_TRUE(tavrel::ConnectFN(cs, connection, &memo, record).ok());
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{30ms, 30ms, 30ms, 30ms, 500ms}));
    EXPECT_TRUE(memo.lines.empty());
    EXPECT_TRUE(drive.ReceivedCommands().empty());  // waking sends no command

    // The port is opened exclusively: a second connection works only because the first one
    // was released before it.
    ASSERT_TRUE(tavrel::ConnectFN(cs, connection, &memo, record).ok());
    char version[Cp866Utf8Capacity(16)] = {};
    EXPECT_EQ(connection->GetFN()->DOKAR_33(version, nullptr), 0);
}

TEST(ConnectFN, TheConnectionSendsTheSettingsServiceByte) {
    for (const uchar serviceByte : {linkor::kDefaultServiceByte, uchar{0x33}}) {
        tavrel::ConnectSettings cs;
        cs.portName = "/nonexistent/tty";  // the options are kept also when the port fails
        cs.serviceByte = serviceByte;
        std::unique_ptr<TDokar> connection;
        tavrel::ConnectFN(cs, connection, nullptr, [](std::chrono::milliseconds) {});
        ASSERT_TRUE(connection);
        EXPECT_EQ(connection->GetFN()->GetServiceByte(), serviceByte);
    }
}

}  // namespace
