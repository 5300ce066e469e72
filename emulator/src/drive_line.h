// The drive's end of its line to the host: a pseudo-terminal (platform/platform.h) or a line in
// memory (memory_line.h). The serving thread reads and writes it; Wake comes from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

namespace fnemu {

class DriveLine {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~DriveLine() = default;
    // Reads what the host wrote: bytes read (> 0), 0 when the deadline passed or Wake was
    // called, -1 on an error of the line.
    virtual long Read(std::uint8_t* buf, std::size_t capacity, Clock::time_point deadline) = 0;
    // Writes every byte; false when woken.
    virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
    // Sleeps until the deadline; false when woken.
    virtual bool SleepUntil(Clock::time_point deadline) = 0;
    // Makes every present and later Read, Write and SleepUntil return at once (any thread).
    virtual void Wake() = 0;
};

}  // namespace fnemu
