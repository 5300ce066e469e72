// Archive and notification downloads from drives that misbehave at random (seeded): whatever the
// line does, every download ends in a documented state, a completed or aborted archive file
// carries a valid CRC, and no notification leaves the drive unless the file holding it was
// written whole and read back.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "arc_download_fixture.h"
#include "notification_download_fixture.h"
#include "notification_file_check.h"
#include "soak_faults.h"

namespace {

constexpr int kArchiveRounds = 60;
constexpr int kNotificationRounds = 60;

const std::set<int32_t> kEndStates = {SORREL_NO_MORE_DATA, SORREL_DRIVE_FATAL, SORREL_FILE_ERROR,
                                      SORREL_ABORTED};
const std::set<int32_t> kOpenStates = {SORREL_OK, SORREL_PORT_ERROR, SORREL_DRIVE_FATAL};

class ArchiveSoak : public sorrel::arctest::ArcDownload {
protected:
    // The three ways of reading: 1024-byte raw reads at the raised speed, 256-byte raw reads,
    // document commands.
    fnemu::Scenario Drive(std::uint32_t kind) {
        using namespace sorrel::arctest;
        if (kind == 0) return DefaultDrive();
        if (kind == 1) return WithLayout(DefaultDrive(), 112);
        return LoadScenario(std::string(TAVREL_SOURCE_DIR) +
                            "/emulator/scenarios/model_direct_reading.json");
    }
};

TEST_F(ArchiveSoak, EveryDownloadEndsInADocumentedStateWithAValidFile) {
    soak::FaultDraw draw(20261216);
    const std::vector<std::uint8_t> commands = {0x30, 0x32, 0x20, 0x43, 0x44, 0x47, 0x6C, 0x40,
                                                0x41, 0x45, 0x46, 0x49, 0x4A, 0x63, 0xA6, 0xAB};
    for (int round = 0; round < kArchiveRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fnemu::Scenario s = Drive(draw.Below(3));
        s.faults = {draw.Line(commands)};
        if (draw.OneIn(3)) s.dataFaults.missingDocuments = {2 + draw.Below(300)};
        if (draw.OneIn(4)) {
            const std::uint32_t from = 2 + draw.Below(300);
            s.dataFaults.unconfirmed = {{from, from + draw.Below(20)}};
        }
        if (draw.OneIn(5)) s.dataFaults.erasedFrom = 2 + draw.Below(300);
        StartDrive(std::move(s));

        const int32_t opened = Open();
        EXPECT_TRUE(kOpenStates.count(opened)) << opened;
        if (opened == SORREL_OK) {
            const int32_t started =
                FNA_Start_Downloading(1, info.LastDocNumber, file.string().c_str());
            if (started == SORREL_OK && draw.OneIn(5)) FNA_Abort_Downloading();
            worker_->Join();
            uint32_t progress = 0;
            const int32_t state = FNA_GetState(&progress);
            if (started == SORREL_DRIVE_CHANGED) {
                EXPECT_FALSE(std::filesystem::exists(file));
            } else {
                EXPECT_EQ(started, SORREL_OK);
                EXPECT_TRUE(kEndStates.count(state)) << state;
            }
            if (state == SORREL_NO_MORE_DATA || state == SORREL_ABORTED) {
                const auto c = sorrel::arctest::ReadArchive(
                    state == SORREL_NO_MORE_DATA ? file : sorrel::PartialPath(file));
                EXPECT_EQ(c.storedCrc, c.zlibCrc);
                EXPECT_TRUE(c.wellFramed);
            }
        }
        FNA_Close_Session();
        drive->Stop();
        std::filesystem::remove(file);
        std::filesystem::remove(sorrel::PartialPath(file));
    }
}

class NotificationSoak : public sorrel::testing::NotificationDownload {};

TEST_F(NotificationSoak, NothingIsDeletedUnlessTheFileWasVerified) {
    using sorrel::NotificationFileCheck;
    soak::FaultDraw draw(1216);
    const std::vector<std::uint8_t> commands = {0x30, 0x32, 0x20, 0x43, 0x44,
                                                0x6C, 0xD3, 0xD4, 0xD5, 0xD6};
    for (int round = 0; round < kNotificationRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto count = std::uint16_t(draw.Below(5));
        fnemu::Scenario s = sorrel::testing::NotificationScenario(
            count, std::uint16_t(1 + draw.Below(3000)), 1 + draw.Below(100));
        if (count > 0 && draw.OneIn(4)) s.marking.corrupt = s.marking.first + draw.Below(count);
        if (draw.OneIn(6)) s.marking.statusSurplus = 1;
        s.faults = {draw.Line(commands)};
        StartDrive(std::move(s));

        const int32_t opened = Open();
        EXPECT_TRUE(kOpenStates.count(opened) || opened == SORREL_BAD_DRIVE_STATE) << opened;
        int32_t state = opened;
        if (opened == SORREL_OK) {
            const int32_t started = FNM_Start_Downloading(file.string().c_str());
            if (started == SORREL_OK && draw.OneIn(5)) FNM_Abort_Downloading();
            worker_->Join();
            uint32_t progress = 0;
            state = FNM_GetState(&progress);
            if (started == SORREL_OK) {
                EXPECT_TRUE(kEndStates.count(state)) << state;
            }
        }

        const auto deleted = sorrel::testing::Deletions(*drive);
        if (!deleted.empty()) {
            // Deletes are sent only for notifications of a file that was read back whole.
            const auto bytes = sorrel::testing::ReadAll(file);
            ASSERT_GE(bytes.size(), dokar::NotificationLayout::kSize);
            const ulong32 crc = dokar::LoadLE32(&bytes[dokar::NotificationLayout::kCrc]);
            const NotificationFileCheck check = sorrel::CheckNotificationFile(file, mc.Count, crc);
            EXPECT_EQ(check.outcome, NotificationFileCheck::Outcome::Ok);
            ASSERT_LE(deleted.size(), check.checksums.size());
            for (std::size_t k = 0; k < deleted.size(); ++k) {
                EXPECT_EQ(deleted[k].number, mc.First + k);
                EXPECT_EQ(deleted[k].checksum, check.checksums[k]);
            }
        }
        if (state == SORREL_NO_MORE_DATA) {
            EXPECT_EQ(deleted.size(), mc.Count);
        }
        FNM_Close_Session();
        drive->Stop();
        std::filesystem::remove(file);
        std::filesystem::remove(sorrel::PartialPath(file));
    }
}

}  // namespace
