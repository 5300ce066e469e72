// The I2C transport over the fake FTDI chip: opening by serial number, the MPSSE engine set-up,
// the address phase, answer checks, the control lines and a real exchange with the virtual drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "fake_driver.h"
#include "fnemu/virtual_drive.h"
#include "linkor/TFNi2cFTDI.h"
#include "linkor/TLinkor.h"

namespace {

using ftdi_test::FakeDriver;
using Bytes = std::vector<uchar>;

std::unique_ptr<TLinkor> Link(uchar kind, const char* serial = "", int adapterMode = 1) {
    FNOpts opts{};
    opts.IntfKind = kind;
    opts.ReadTimeout = 1;
    opts.WriteTimeout = 1;
    opts.BaudRate = 115200;
    opts.AdapterMode = adapterMode;
    std::snprintf(opts.DevSerial, sizeof opts.DevSerial, "%s", serial);
    return std::make_unique<TLinkor>(nullptr, &opts, 0);
}

void StatusCommand(TLinkor& lnk) {
    lnk.CommandBegin(0x04, 0x30);
    lnk.CommandFinish();
}

bool Contains(const Bytes& hay, const Bytes& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

TEST(FtdiI2c, OpeningKeepsSerialNumbersStartingWithFOrWithTSecond) {
    FakeDriver fake;
    fake.SetSerials("FT12AB,AX34,XT99");
    TFNi2cFTDI t(nullptr, "", 0, 1, 1, 1);
    EXPECT_EQ(t.GetErrCode(), 0);
    std::vector<std::string> list{"stale"};
    t.GetDevList(&list);
    EXPECT_EQ(list, (std::vector<std::string>{"FT12AB", "XT99"}));
}

TEST(FtdiI2c, OpeningFailures) {
    const struct {
        const char* serials;
        const char* wanted;
    } rows[] = {{"", ""}, {"FT12AB", "FT99ZZ"}, {"AX34", ""}};
    for (const auto& row : rows) {
        FakeDriver fake;
        fake.SetSerials(row.serials);
        auto lnk = Link(5, row.wanted);
        EXPECT_EQ(lnk->GetMistrel(), 257) << row.serials << " / " << row.wanted;
        EXPECT_EQ(ushort(lnk->GetMistrelEx()), 0xFF01);
    }
}

TEST(FtdiI2c, EngineSetUpBytes) {
    FakeDriver fake;
    TFNi2cFTDI t(nullptr, "FT12AB", 0, 1, 1, 1);
    ASSERT_EQ(t.GetErrCode(), 0);
    const Bytes w = fake.Written();
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.front(), 0xAA);  // the synchronising bad command comes first
    EXPECT_TRUE(Contains(w, {0x8A, 0x97, 0x8C}));
    // AdapterMode 1: V = 0xF0, D = 0xD0 with both bus lines high; 100 kHz = divisor 299.
    EXPECT_TRUE(Contains(w, {0x80, 0xF3, 0xD3, 0x86, 0x2B, 0x01}));
    EXPECT_TRUE(Contains(w, {0x85}));
}

TEST(FtdiI2c, EngineSetUpInAdapterModeZero) {
    FakeDriver fake;
    TFNi2cFTDI t(nullptr, "FT12AB", 0, 1, 1, 0);
    ASSERT_EQ(t.GetErrCode(), 0);
    EXPECT_TRUE(Contains(fake.Written(), {0x80, 0x63, 0xCF, 0x86, 0x2B, 0x01}));
}

TEST(FtdiI2c, AddressPhaseGivesUpAfterFiveHundredAttemptsPerSecond) {
    FakeDriver fake;
    auto lnk = Link(5);
    ASSERT_EQ(lnk->GetMistrel(), 0);
    fake.SetAddressAck(false);
    StatusCommand(*lnk);
    const auto before = fake.Counters().address_attempts;
    EXPECT_EQ(lnk->CommandSend(1), 521);
    EXPECT_EQ(ushort(lnk->GetMistrelEx()), 0xFF0E);
    EXPECT_EQ(fake.Counters().address_attempts - before, 500u);
}

TEST(FtdiI2c, AnswersThatAreNotFrames) {
    const struct {
        const char* name;
        Bytes answer;
        ushort code;
    } rows[] = {
        {"ACK byte instead of the start byte", {0x06, 0x01, 0x00, 0x00, 0x00, 0x00}, 522},
        {"no answer at all", {}, 522},
    };
    for (const auto& row : rows) {
        FakeDriver fake;
        auto lnk = Link(5);
        ASSERT_EQ(lnk->GetMistrel(), 0);
        if (row.answer.empty()) {
            fake.SetDrive("");
        } else {
            fake.SetAnswer(row.answer);
        }
        StatusCommand(*lnk);
        EXPECT_EQ(lnk->CommandExec(), row.code) << row.name;
    }
}

TEST(FtdiI2c, OversizedLengthFieldStaysInsideTheAnswerBuffer) {
    FakeDriver fake;
    Bytes huge(70000, 0x5A);
    huge[0] = 0x04, huge[1] = 0xFF, huge[2] = 0xFF, huge[3] = 0x00;
    fake.SetAnswer(huge);
    auto lnk = Link(5);
    StatusCommand(*lnk);
    EXPECT_EQ(lnk->CommandExec(), 518);  // the cut frame's CRC cannot match
    EXPECT_LE(lnk->GetAnswerLen(), 30714);
}

TEST(FtdiI2c, ReadyLineIsAdbus5Low) {
    FakeDriver fake;
    auto lnk = Link(5);
    ASSERT_EQ(lnk->GetMistrel(), 0);
    uchar failed = 7;
    fake.SetAdbusInputs(0xDF);
    EXPECT_EQ(lnk->IsReady(failed), 1);
    EXPECT_EQ(failed, 0);
    fake.SetAdbusInputs(0x20);
    EXPECT_EQ(lnk->IsReady(failed), 0);
    EXPECT_EQ(failed, 0);
}

TEST(FtdiI2c, ConnectionSequenceSwitchesTheControlLines) {
    FakeDriver fake;
    auto lnk = Link(5);
    ASSERT_EQ(lnk->GetMistrel(), 0);
    const auto before = fake.PinLog().size();
    // Each step lets the lines settle for 30 ms before it returns.
    for (auto step : {&TLinkor::PowerOFF, &TLinkor::SelIntf, &TLinkor::PowerON}) {
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(((*lnk).*step)(), 0);
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(25));
    }
    EXPECT_EQ(lnk->GetMistrelEx(), 0);
    const auto log = fake.PinLog();
    ASSERT_EQ(log.size() - before, 3u);
    const struct { uchar value, dir; } want[] = {{0x70, 0xD0}, {0x70, 0xF0}, {0x60, 0xF0}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(log[before + i].port, 0);
        EXPECT_EQ(log[before + i].value, want[i].value) << i;
        EXPECT_EQ(log[before + i].dir, want[i].dir) << i;
    }
    EXPECT_EQ(lnk->SetPin1(true), 1);
    EXPECT_EQ(fake.PinLog().back().port, 1);
    EXPECT_EQ(fake.PinLog().back().value, 0x02);
}

TEST(FtdiI2c, StatusExchangeWithTheVirtualDrive) {
    const auto drive = ftdi_test::StartDefaultDrive();
    ASSERT_TRUE(drive);

    FakeDriver fake;
    fake.SetDrive(drive->PortPath());
    auto lnk = Link(5);
    ASSERT_EQ(lnk->GetMistrel(), 0);
    uchar phase = 0xEE;
    char fnNumber[17] = {};
    EXPECT_EQ(
        lnk->DOKAR_30(0, &phase, nullptr, nullptr, nullptr, nullptr, nullptr, fnNumber, nullptr), 0)
        << lnk->GetMistrelText();
    EXPECT_NE(phase, 0xEE);
    EXPECT_EQ(std::string(fnNumber).size(), 16u);
    const auto received = drive->ReceivedCommands();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().code, 0x30);
}

}  // namespace
