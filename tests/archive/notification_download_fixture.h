// The notification download against the virtual drive on a real pty, through the C interface.
// The session factory is the library's own, wrapped only to keep a pointer to the worker so that
// a test can wait for its end without asking it to stop.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "fnemu/scenario.h"
#include "fnemu/virtual_drive.h"
#include "scenario_files.h"
#include "session_worker.h"
#include "sorrel/sorrel.h"
#include "workers.h"

namespace sorrel::testing {

inline constexpr char kAppText[] = "Таврель 0.1";

// The default scenario's drive with `count` notifications of `size` bytes from number `first`.
inline fnemu::Scenario NotificationScenario(std::uint16_t count, std::uint16_t size = 300,
                                            std::uint32_t first = 41) {
    fnemu::Scenario scenario = scenario_files::Default();
    scenario.marking.count = count;
    scenario.marking.size = size;
    scenario.marking.first = first;
    return scenario;
}

// A line fault on frames of `command`: the first `skip` are served, then `times` (0: all) are hit.
inline fnemu::FaultRule Fault(fnemu::FaultKind kind, std::uint8_t command, std::uint32_t skip = 0,
                              std::uint32_t times = 1) {
    fnemu::FaultRule f;
    f.kind = kind;
    f.command = command;
    f.skip = skip;
    f.times = times;
    return f;
}

// Frame `skip` of `command` (counting from 0) is answered with the drive's answer `code`.
inline fnemu::FaultRule AnswerCode(std::uint8_t command, std::uint32_t skip, std::uint8_t code) {
    fnemu::FaultRule f = Fault(fnemu::FaultKind::AnswerCode, command, skip);
    f.code = code;
    return f;
}

// The request bytes of every frame of `code` the drive received.
inline std::vector<std::vector<std::uint8_t>> Frames(const fnemu::VirtualDrive& drive,
                                                     std::uint8_t code) {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& c : drive.ReceivedCommands())
        if (c.code == code) out.push_back(c.data);
    return out;
}

// The deletions (0xD6 with operation 1) the drive received: number and checksum of each.
struct Deletion {
    std::uint32_t number;
    std::uint16_t checksum;
    bool operator==(const Deletion&) const = default;
};
inline std::vector<Deletion> Deletions(const fnemu::VirtualDrive& drive) {
    std::vector<Deletion> out;
    for (const auto& d : Frames(drive, 0xD6))
        if (d.size() == 7 && d[0] == 1)
            out.push_back({dokar::LoadLE32(&d[1]), dokar::LoadLE16(&d[5])});
    return out;
}

// The status requests (0xD6 with operation 0) the drive received.
inline std::size_t StatusRequests(const fnemu::VirtualDrive& drive) {
    std::size_t n = 0;
    for (const auto& d : Frames(drive, 0xD6)) n += d.size() == 1 && d[0] == 0;
    return n;
}

class NotificationDownload : public ::testing::Test {
protected:
    void SetUp() override {
        SetSessionFactory([this](Family family, const SessionParams& params) {
            auto worker = CreateDefault(family, params);
            worker_ = worker.get();
            return worker;
        });
    }
    void TearDown() override {
        FNM_Close_Session();
        SetSessionFactory(nullptr);
        if (drive) drive->Stop();
        std::filesystem::remove(file);
        std::filesystem::remove(PartialPath(file));
    }

    static std::unique_ptr<TSaveThread> CreateDefault(Family family, const SessionParams& p) {
        return family == Family::Notification ? MakeNotificationWorker(p) : nullptr;
    }

    void StartDrive(fnemu::Scenario scenario) {
        const fnemu::DriveOptions options = scenario_files::Options();
        driveNumber = scenario.number;
        drive = std::make_unique<fnemu::VirtualDrive>(std::move(scenario), options);
        std::string error;
        ASSERT_TRUE(drive->Start(&error)) << error;
    }

    int32_t Open() { return FNM_Open_Session(drive->PortPath().c_str(), kAppText, &info, &mc); }

    // Opens a session, downloads into `file`, waits for the worker's end; the final state.
    int32_t Download() {
        const int32_t opened = Open();
        if (opened != SORREL_OK) return opened;
        const int32_t started = FNM_Start_Downloading(file.c_str());
        if (started != SORREL_OK) return started;
        worker_->Join();
        uint32_t progress = 0;
        return FNM_GetState(&progress);
    }

    // The number of notifications the drive holds now, as a new session sees it.
    std::uint32_t HeldByDrive() {
        FNM_Close_Session();
        McInfo now{};
        EXPECT_EQ(FNM_Open_Session(drive->PortPath().c_str(), kAppText, &info, &now), SORREL_OK);
        FNM_Close_Session();
        return now.Count;
    }

    std::unique_ptr<fnemu::VirtualDrive> drive;
    std::string driveNumber;
    std::filesystem::path file = TempFile("notifications.bin");
    SessionInfo info{};
    McInfo mc{};
    TSaveThread* worker_ = nullptr;
};

}  // namespace sorrel::testing
