// TSaveMcThread: the marking-notification download of a notification session.
//
// The constructor connects to the drive and reads its identity and notification status. The
// download (Execute) reads every notification the drive holds into a notification file, closes
// the file, reads it back and checks every byte against what was written and every notification
// against its own checksum, compares the drive's deletion status with the file, makes the file
// durable, and only then confirms the notifications one by one, so that the drive deletes them.
// Any failure or abort before the first confirmation leaves every notification on the drive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dokar/tlv_format.h"
#include "drive_connection.h"
#include "session_worker.h"

namespace sorrel {

class TSaveMcThread final : public TSaveThread {
public:
    explicit TSaveMcThread(const SessionParams& params);
    ~TSaveMcThread() override;

private:
    // The outcome of the reading phase.
    struct Written {
        std::uint32_t count = 0;  // notifications written to the file
        bool complete = false;    // the drive said "no more"; nothing failed
    };

    void Open(const SessionParams& params);
    void ReadRegistrations(std::uint8_t registrations, std::string& regNumber);
    void Execute() override;
    Written ReadNotifications(class ArchiveFileWriter& file);
    // Reads one notification (opened by the drive as `number`, `length` bytes) into `bytes`.
    bool ReadOne(std::uint16_t length, std::vector<std::uint8_t>& bytes);
    bool VerifyAndConfirm(std::uint32_t written, std::uint32_t fileCrc);

    dokar::McHeaderRec header_{};
};

}  // namespace sorrel
