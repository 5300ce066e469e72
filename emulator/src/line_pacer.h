// Sends bytes no faster than the emulated line speed (10 bit times per byte: start, 8 data,
// stop), in slices of about a millisecond.
#pragma once

#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace fnemu {

class LinePacer {
public:
    LinePacer(platform::Pty& pty, bool unpaced, std::uint32_t baud)
        : pty_(pty), unpaced_(unpaced), baud_(baud) {}
    void SetBaud(std::uint32_t baud) { baud_ = baud; }
    std::uint32_t Baud() const { return baud_; }
    // False when the drive is being stopped.
    bool Send(std::span<const std::uint8_t> bytes);

private:
    platform::Pty& pty_;
    bool unpaced_;
    std::uint32_t baud_;
    platform::Clock::time_point lineFree_{};  // when the last byte sent has left the line
};

}  // namespace fnemu
