// Reading a notification file back before its notifications are confirmed to the drive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "quillet/types.h"

namespace sorrel {

struct NotificationFileCheck {
    enum class Outcome {
        Ok,           // the file is exactly what was written and every notification is whole
        FileError,    // the file cannot be read, is cut short, or differs from what was written
        BadChecksum,  // a notification's own checksum (bytes 2-3) does not match its bytes
    };
    Outcome outcome = Outcome::FileError;
    int error = 0;                  // the system error for FileError (EIO when none)
    std::vector<ushort> checksums;  // each notification's checksum, in file order (when Ok)
};

// Reads the notification file at `path`: its header, `expectedRecords` notification records and
// nothing more. The CRC stored in the header and the CRC computed over the bytes read must both
// equal `expectedCrc`, the CRC of what was written.
NotificationFileCheck CheckNotificationFile(const std::filesystem::path& path,
                                            std::uint32_t expectedRecords, ulong32 expectedCrc);

}  // namespace sorrel
