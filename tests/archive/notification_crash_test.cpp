// A process that dies between writing the notification file and confirming its notifications
// leaves every notification on the drive, and a new download still finds them all.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "notification_download_fixture.h"

namespace {

using namespace sorrel;
using namespace sorrel::testing;

TEST_F(NotificationDownload, KilledBeforeConfirmingLeavesEverythingOnTheDrive) {
    fnemu::Scenario scenario = NotificationScenario(3, 1500);
    // The drive holds back its answer to the deletion status: the helper waits there, after the
    // file is written and checked, when it is killed.
    auto hold = Fault(fnemu::FaultKind::Delay, 0xD6);
    hold.ms = 20000;
    scenario.faults.push_back(hold);
    StartDrive(scenario);

    const std::string port = drive->PortPath(), target = file.string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(NOTIFICATION_HELPER, NOTIFICATION_HELPER, port.c_str(), target.c_str(), nullptr);
        _exit(127);
    }
    // Wait (with a generous bound) until the drive has the status request.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (StatusRequests(*drive) == 0 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) FAIL() << "helper ended: " << status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(StatusRequests(*drive), 1u) << "the helper never reached the status request";
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(Deletions(*drive).empty());
    // The file the helper wrote is whole, and still partial: the drive never agreed with it.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(CheckFile(PartialPath(file), FileKind::Notification).CrcMatches());

    EXPECT_EQ(HeldByDrive(), 3u);
    drive->ClearLog();
    EXPECT_EQ(Download(), SORREL_NO_MORE_DATA);
    EXPECT_EQ(Deletions(*drive).size(), 3u);
    EXPECT_EQ(HeldByDrive(), 0u);
}

}  // namespace
