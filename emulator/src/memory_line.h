// A line in memory: two byte queues under one lock, with the drive's end (DriveLine) for the
// serving thread and the host's end (MemoryPort) for the caller's thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "drive_line.h"
#include "fnemu/memory_port.h"

namespace fnemu {

class MemoryLine {
public:
    using Clock = DriveLine::Clock;
    MemoryLine() : drive_(*this), host_(*this) {}
    MemoryLine(const MemoryLine&) = delete;
    MemoryLine& operator=(const MemoryLine&) = delete;

    DriveLine& DriveEnd() { return drive_; }
    MemoryPort& HostEnd() { return host_; }

private:
    class Drive final : public DriveLine {
    public:
        explicit Drive(MemoryLine& line) : line_(line) {}
        long Read(std::uint8_t* buf, std::size_t capacity, Clock::time_point deadline) override;
        bool Write(std::span<const std::uint8_t> bytes) override;
        bool SleepUntil(Clock::time_point deadline) override;
        void Wake() override;

    private:
        MemoryLine& line_;
    };
    class Host final : public MemoryPort {
    public:
        explicit Host(MemoryLine& line) : line_(line) {}
        void Write(std::span<const std::uint8_t> bytes) override;
        std::size_t Read(std::span<std::uint8_t> buf, Clock::time_point deadline) override;
        void Purge() override;

    private:
        MemoryLine& line_;
    };

    // Moves up to `capacity` bytes from `from` into `buf` once there are any, the line is woken
    // or the deadline passes; the count moved.
    std::size_t Take(std::deque<std::uint8_t>& from, std::uint8_t* buf, std::size_t capacity,
                     Clock::time_point deadline);
    void Put(std::deque<std::uint8_t>& to, std::span<const std::uint8_t> bytes);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::uint8_t> toDrive_, toHost_;
    bool woken_ = false;
    Drive drive_;
    Host host_;
};

}  // namespace fnemu
