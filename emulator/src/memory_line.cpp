#include "memory_line.h"

#include <algorithm>

namespace fnemu {

std::size_t MemoryLine::Take(std::deque<std::uint8_t>& from, std::uint8_t* buf,
                             std::size_t capacity, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [&] { return woken_ || !from.empty(); });
    if (woken_) return 0;
    const std::size_t n = std::min(capacity, from.size());
    std::copy_n(from.begin(), n, buf);
    from.erase(from.begin(), from.begin() + long(n));
    return n;
}

void MemoryLine::Put(std::deque<std::uint8_t>& to, std::span<const std::uint8_t> bytes) {
    {
        std::lock_guard lock(mutex_);
        to.insert(to.end(), bytes.begin(), bytes.end());
    }
    changed_.notify_all();
}

long MemoryLine::Drive::Read(std::uint8_t* buf, std::size_t capacity, Clock::time_point deadline) {
    return long(line_.Take(line_.toDrive_, buf, capacity, deadline));
}

bool MemoryLine::Drive::Write(std::span<const std::uint8_t> bytes) {
    {
        std::lock_guard lock(line_.mutex_);
        if (line_.woken_) return false;
    }
    line_.Put(line_.toHost_, bytes);
    return true;
}

bool MemoryLine::Drive::SleepUntil(Clock::time_point deadline) {
    std::unique_lock lock(line_.mutex_);
    return !line_.changed_.wait_until(lock, deadline, [&] { return line_.woken_; });
}

void MemoryLine::Drive::Wake() {
    {
        std::lock_guard lock(line_.mutex_);
        line_.woken_ = true;
    }
    line_.changed_.notify_all();
}

void MemoryLine::Host::Write(std::span<const std::uint8_t> bytes) {
    line_.Put(line_.toDrive_, bytes);
}

std::size_t MemoryLine::Host::Read(std::span<std::uint8_t> buf, Clock::time_point deadline) {
    return line_.Take(line_.toHost_, buf.data(), buf.size(), deadline);
}

void MemoryLine::Host::Purge() {
    std::lock_guard lock(line_.mutex_);
    line_.toDrive_.clear();
    line_.toHost_.clear();
}

}  // namespace fnemu
