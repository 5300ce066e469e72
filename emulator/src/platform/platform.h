// What the virtual drive needs from the operating system: a pseudo-terminal with a wake-up,
// sleeping against a deadline, the program's folder, and waiting for a termination signal.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "drive_line.h"

namespace fnemu::platform {

using Clock = DriveLine::Clock;

// The master side of a pty whose slave the host opens. The drive keeps a slave descriptor of
// its own so that the line never hangs up while the host closes and reopens it.
class Pty final : public DriveLine {
public:
    Pty();
    ~Pty() override;
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool Open(std::string* error);
    const std::string& SlavePath() const { return slavePath_; }
    // Reads what the host wrote: bytes read (> 0), 0 when the deadline passed or Wake was
    // called, -1 on an error of the pty.
    long Read(std::uint8_t* buf, std::size_t capacity, Clock::time_point deadline) override;
    // Writes every byte; false when woken. Bytes the host does not take for 2 s are dropped,
    // as a line drops what nobody listens to.
    bool Write(std::span<const std::uint8_t> bytes) override;
    // Sleeps until the deadline; false when woken.
    bool SleepUntil(Clock::time_point deadline) override;
    // Makes every present and later Read, Write and SleepUntil return at once (any thread).
    void Wake() override;
    void Close();

private:
    int master_ = -1;
    int slave_ = -1;
    int wake_[2] = {-1, -1};
    std::string slavePath_;
};

// Blocks SIGINT and SIGTERM in the calling thread and in the threads it starts afterwards.
void BlockTerminationSignals();
// Waits for SIGINT or SIGTERM (blocked before) and returns its number.
int WaitForTerminationSignal();

}  // namespace fnemu::platform
