// The whole diagnostic test through both FTDI transports — I2C (kind 5) and the UART (kind 21) of
// the fake chip — against the virtual drive: the same report as over a serial port.
#include <gtest/gtest.h>

#include <string>

#include "dokar/TDokar.h"
#include "fake_driver.h"
#include "fnemu/virtual_drive.h"
#include "tavrel/connect.h"
#include "tavrel/diagnostic.h"
#include "tavrel/progress.h"
#include "tavrel/report_document.h"

namespace {

struct Transport {
    const char* name;
    uchar kind;
};

class FtdiDiagnostic : public testing::TestWithParam<Transport> {};

TEST_P(FtdiDiagnostic, HealthyDriveGivesACompleteReport) {
    const auto drive = ftdi_test::StartDefaultDrive();
    ASSERT_TRUE(drive);
    ftdi_test::FakeDriver fake;
    fake.SetDrive(drive->PortPath());

    FNOpts opts{};
    opts.IntfKind = GetParam().kind;
    opts.ReadTimeout = 2;
    opts.WriteTimeout = 1;
    opts.BaudRate = 115200;
    opts.AdapterMode = 1;
    TDokar connection({}, "", tavrel::kDokarProtocol, &opts, true, tavrel::kDokarLanguage);
    ASSERT_EQ(connection.ErrorObj.GetErrCode(), 0);

    tavrel::ReportHeader header;
    header.appTitle = "Таврель";
    header.fnPresent = true;
    tavrel::ReportDocument doc;
    tavrel::NullProgress progress;
    tavrel::DiagnosticOptions dopt;
    dopt.statusPause = std::chrono::milliseconds{0};
    const auto result = tavrel::RunDiagnosticTest(connection, progress, header, doc, dopt);

    EXPECT_TRUE(result.answered);
    EXPECT_EQ(result.resultCode, 0u);
    EXPECT_EQ(result.arcState, tavrel::ArcState::Succeeded);
    const pugi::xml_node root = doc.Root();
    EXPECT_STREQ(root.child_value("FNResultCode"), "00000000");
    EXPECT_EQ(std::string(root.child("FNCurState").child_value("FNNum")).size(), 16u);
    EXPECT_STREQ(root.child("LastDoc").child_value("DocNum"), "320");
    EXPECT_STREQ(root.child("RegHist").child_value("RegCount"), "2");
    EXPECT_TRUE(root.child("LastOFDMessage").child("TLVDoc"));
    EXPECT_TRUE(root.child("LastErrs"));
}

INSTANTIATE_TEST_SUITE_P(Transports, FtdiDiagnostic,
                         testing::Values(Transport{"I2c", 5}, Transport{"Uart", 21}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
