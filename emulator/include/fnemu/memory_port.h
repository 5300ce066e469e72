// The host's end of a virtual drive served in memory (VirtualDrive::StartInMemory): the bytes a
// serial line carries between two programs, here between two threads of one process. For a
// system without pseudo-terminals (Windows) and for any host that wants the drive without a tty.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fnemu {

class MemoryPort {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~MemoryPort() = default;
    // Hands the bytes to the drive.
    virtual void Write(std::span<const std::uint8_t> bytes) = 0;
    // Takes what the drive sent, up to buf.size() bytes: returns as soon as at least one byte is
    // there, or 0 when none came by the deadline (or the drive stopped).
    virtual std::size_t Read(std::span<std::uint8_t> buf, Clock::time_point deadline) = 0;
    // Drops what waits in both directions.
    virtual void Purge() = 0;
};

}  // namespace fnemu
