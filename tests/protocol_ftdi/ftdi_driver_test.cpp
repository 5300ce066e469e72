// Loading the D2XX driver: a missing library or entry point is reported as 261 and every later
// exchange fails without touching the driver; detect mode lists the attached chips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "fake_driver.h"
#include "linkor/TLinkor.h"

namespace {

using ftdi_test::FakeDriver;

std::unique_ptr<TLinkor> LinkOfKind(uchar kind) {
    FNOpts opts{};
    opts.IntfKind = kind;
    opts.ReadTimeout = 1;
    opts.WriteTimeout = 1;
    opts.BaudRate = 115200;
    return std::make_unique<TLinkor>(nullptr, &opts, 0);
}

TEST(FtdiDriver, MissingLibrary) {
    setenv("TAVREL_FTD2XX", "/nonexistent/libftd2xx.so", 1);
    for (uchar kind : {5, 21, 55}) {
        auto lnk = LinkOfKind(kind);
        EXPECT_EQ(lnk->GetMistrel(), 261) << int(kind);
        lnk->CommandBegin(0x04, 0x30);
        lnk->CommandFinish();
        EXPECT_EQ(lnk->CommandExec(), kind == 55 ? 258 : 261);
        if (kind != 55) {  // detect mode carries no exchanges and no lines
            uchar failed = 0;
            EXPECT_EQ(lnk->IsReady(failed), 0);
            EXPECT_EQ(failed, 1);
        }
        std::vector<std::string> list{"stale"};
        lnk->GetDevList(&list);
        EXPECT_TRUE(list.empty() || kind == 21);
    }
    unsetenv("TAVREL_FTD2XX");
}

TEST(FtdiDriver, MissingEntryPoint) {
    // The I2C-only fake lacks FT_GetStatus, which the UART transport needs.
    FakeDriver fake(FAKE_FTD2XX_I2C_PATH);
    EXPECT_EQ(LinkOfKind(21)->GetMistrel(), 261);
    EXPECT_EQ(LinkOfKind(5)->GetMistrel(), 0);
}

TEST(FtdiDriver, DetectModeListsUpToFourChipsWithoutOpening) {
    FakeDriver fake;
    fake.SetSerials("FT12AB,AX34,XT99,FT5,FT6");
    auto lnk = LinkOfKind(55);
    EXPECT_EQ(lnk->GetMistrel(), 0);
    EXPECT_TRUE(fake.Written().empty());  // nothing opened
    std::vector<std::string> list{"stale"};
    lnk->GetDevList(&list);
    EXPECT_EQ(list, (std::vector<std::string>{"FT12AB", "AX34", "XT99", "FT5"}));
}

TEST(FtdiDriver, ResetReinitialisesTheOpenAdapter) {
    FakeDriver fake;
    auto lnk = LinkOfKind(5);
    ASSERT_EQ(lnk->GetMistrel(), 0);
    lnk->FTDI_Reset();
    EXPECT_EQ(lnk->GetMistrel(), 0);
    EXPECT_EQ(lnk->GetMistrelEx(), 0);
}

}  // namespace
