// The UART transport over the fake FTDI chip: a real exchange with the virtual drive, a long
// answer from a paced drive, answers that are not frames, the DTR power pulse and the ready line.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_driver.h"
#include "fnemu/scenario.h"
#include "fnemu/virtual_drive.h"
#include "linkor/TFNrsFTDI.h"
#include "linkor/TLinkor.h"

namespace {

using ftdi_test::FakeDriver;

std::unique_ptr<TLinkor> UartLink() {
    FNOpts opts{};
    opts.IntfKind = 21;
    opts.ReadTimeout = 1;
    opts.WriteTimeout = 1;
    opts.BaudRate = 115200;
    return std::make_unique<TLinkor>(nullptr, &opts, 0);
}

TEST(FtdiUart, StatusExchangeWithTheVirtualDrive) {
    const auto drive = ftdi_test::StartDefaultDrive();
    ASSERT_TRUE(drive);

    FakeDriver fake;
    fake.SetDrive(drive->PortPath());
    auto lnk = UartLink();
    ASSERT_EQ(lnk->GetMistrel(), 0) << std::hex << lnk->GetMistrelEx();
    char fnNumber[17] = {};
    EXPECT_EQ(lnk->DOKAR_31(0, fnNumber), 0) << lnk->GetMistrelText();
    EXPECT_EQ(std::string(fnNumber).size(), 16u);
    EXPECT_TRUE(lnk->SetCOMRate(57600));
    const auto received = drive->ReceivedCommands();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().code, 0x31);
}

// The realistic drive's last receipt as one answer (0x48: 240 items, about 30 KB) crosses the
// 115200 bit/s line in some 4 s with a pause every 256 bytes, against a read timeout of 1 s:
// every byte gets the whole timeout, so the answer arrives whole; a silence longer than the
// timeout inside it still cuts it off.
TEST(FtdiUart, LongAnswerFromAPacedDriveIsMeasuredAgainstTheReadTimeoutPerByte) {
    struct Case {
        const char* name;
        std::uint32_t pauseEvery, pauseMs;
        short rc;
    };
    const Case cases[] = {
        {"the realistic line: 15 ms every 256 bytes", 256, 15, 0},
        {"1.5 s of silence after 16 KB", 16384, 1500, 522},
    };
    std::string error;
    auto realistic =
        fnemu::LoadScenarioFile(TAVREL_SOURCE_DIR "/emulator/scenarios/realistic.json", &error);
    ASSERT_TRUE(realistic) << error;
    for (const Case& c : cases) {
        fnemu::Scenario s = *realistic;
        s.line.pauseEvery = c.pauseEvery;
        s.line.pauseMs = c.pauseMs;
        fnemu::VirtualDrive drive(s);  // paced at the line speed
        ASSERT_TRUE(drive.Start(&error)) << error;
        FakeDriver fake;
        fake.SetDrive(drive.PortPath());
        auto lnk = UartLink();
        ASSERT_EQ(lnk->GetMistrel(), 0) << c.name;
        std::vector<uchar> document;
        ushort len = 0;
        EXPECT_EQ(lnk->DOKAR_48(s.lastDocument, &document, &len), c.rc) << c.name;
        if (c.rc == 0) {
            EXPECT_GT(document.size(), 25000u) << c.name;
            EXPECT_EQ(len, document.size()) << c.name;
        }
    }
}

TEST(FtdiUart, AnswersThatAreNotFrames) {
    const struct {
        const char* name;
        std::vector<uchar> answer;
    } rows[] = {
        {"ACK byte instead of the start byte", {0x06, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {"frame cut after its header", {0x04, 0x10, 0x00, 0x00, 0x01}},
    };
    for (const auto& row : rows) {
        FakeDriver fake;
        fake.SetAnswer(row.answer);
        auto lnk = UartLink();
        ASSERT_EQ(lnk->GetMistrel(), 0);
        lnk->CommandBegin(0x04, 0x30);
        lnk->CommandFinish();
        EXPECT_EQ(lnk->CommandExec(), 522) << row.name;
    }
}

TEST(FtdiUart, PowerOnPulsesDtrAndReadyIsDsr) {
    FakeDriver fake;
    auto lnk = UartLink();
    ASSERT_EQ(lnk->GetMistrel(), 0);
    const auto before = fake.PinLog().size();
    EXPECT_EQ(lnk->PowerON(), 0);
    EXPECT_EQ(lnk->PowerOFF(), 0);
    const auto log = fake.PinLog();
    std::vector<int> dtr;
    for (std::size_t i = before; i < log.size(); ++i)
        if (log[i].port == 2) dtr.push_back(log[i].value);
    EXPECT_EQ(dtr, (std::vector<int>{1, 0, 0, 1, 0}));

    uchar failed = 0;
    fake.SetModemStatus(0x20);
    EXPECT_EQ(lnk->IsReady(failed), 1);
    fake.SetModemStatus(0x10);
    EXPECT_EQ(lnk->IsReady(failed), 0);
    EXPECT_EQ(failed, 0);
}

}  // namespace
