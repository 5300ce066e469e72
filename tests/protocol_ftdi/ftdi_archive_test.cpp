// The archive download through an FTDI adapter in UART mode (the fake chip relaying to the
// virtual drive): the session's worker is the library's own, only its link is the adapter's.
#include <gtest/gtest.h>

#include "arc_download_fixture.h"
#include "fake_driver.h"
#include "linkor/FNOpts.h"

namespace {

using namespace sorrel::arctest;

class FtdiArcDownload : public ArcDownload {
protected:
    void SetUp() override {
        sorrel::SetSessionFactory([this](sorrel::Family family, const sorrel::SessionParams& p) {
            sorrel::SessionParams params = p;
            FNOpts opts{};
            opts.IntfKind = linkor::intf::kFtdiUart;
            opts.ReadTimeout = 15;
            opts.WriteTimeout = 1;
            opts.BaudRate = 115200;
            params.link = opts;
            auto worker =
                family == sorrel::Family::Archive ? sorrel::MakeArchiveWorker(params) : nullptr;
            worker_ = worker.get();
            return worker;
        });
    }
    ftdi_test::FakeDriver fake;
};

TEST_F(FtdiArcDownload, WholeArchiveThroughTheAdapter) {
    StartDrive(DefaultDrive());
    fake.SetDrive(drive->PortPath());
    const ArchiveContents c = OpenAndDownloadAll();
    EXPECT_EQ(info.LastDocNumber, 320u);
    EXPECT_EQ(c.storedCrc, c.zlibCrc);
    EXPECT_TRUE(c.wellFramed);
    ASSERT_EQ(c.records.size(), 320u);
    for (ulong32 n = 1; n <= 320; ++n) EXPECT_EQ(c.records[n - 1].docNum, n) << n;
    // Raw memory in 1024-byte reads at the raised speed, as on the serial line, and the line
    // back at its normal speed afterwards.
    EXPECT_FALSE(PagesRead(*drive, 0xA6).empty());
    EXPECT_EQ(Frames(*drive, 0xAB).size(), 2u);
    EXPECT_EQ(drive->CurrentBaud(), 115200u);
}

}  // namespace
