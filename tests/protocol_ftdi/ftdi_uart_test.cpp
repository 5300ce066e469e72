// The UART transport over the fake FTDI chip: a real exchange with the virtual drive, answers
// that are not frames, the DTR power pulse and the ready line.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_driver.h"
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
