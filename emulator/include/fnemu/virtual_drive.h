// The virtual fiscal drive: plays the drive's side of the serial protocol on a pseudo-terminal,
// so that a host opens a real tty and goes through the same termios path as with a USB adapter,
// or on a line in memory (fnemu/memory_port.h) for a host in the same process.
//
// Line behaviour (what a host sees):
// - a command frame 04 LEN(u16 LE) code data CRC16(LE) is answered by an answer frame of the same
//   layout, normally at once; faults of the scenario may put ACK or NAK before it;
// - ENQ (05) while an answer is being prepared is answered with ACK, otherwise with the pending
//   answer, or the last answer sent again; NAK when there has been none;
// - a frame with a wrong CRC is ignored (as line noise: the host's own timeout reports it);
//   garbage between frames is skipped; a frame whose length field exceeds the drive's buffer, or
//   that stops arriving for 200 ms, is dropped and the receiver resynchronises on the next 04;
// - drive answer codes: 01 unknown command, 02 wrong state, 03 bad parameters, 08 no such data;
// - raw archive memory (0x63, 0x83: 256 bytes, 0xA6: 1024 bytes) is addressed by 256-byte page
//   number; 0x64 reports byte addresses.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fnemu/memory_port.h"
#include "fnemu/scenario.h"

namespace fnemu {

struct DriveOptions {
    std::uint32_t baud = 115200;  // emulated line speed until the host switches it with 0xAB
    bool zeroDelay = false;  // no line-speed pacing and no processing delay (fault delays stay)
    std::chrono::milliseconds processingDelay{0};  // before every answer
    std::optional<AdapterSpec> adapter{};  // replaces the scenario's adapter (line.adapter)
};

// What crossed the line since the drive started (or since ResetCounters), for benchmarks: the
// line time of the bytes at the speed then in force, and how long answers waited in the adapter
// model after their last byte had crossed the line (pauses inside answers are in neither).
struct LineCounters {
    std::uint64_t bytesIn = 0;   // from the host
    std::uint64_t bytesOut = 0;  // to the host
    std::chrono::nanoseconds wireIn{0};
    std::chrono::nanoseconds wireOut{0};
    std::chrono::nanoseconds adapterHold{0};
    std::uint64_t answers = 0;  // frames and handshake bytes sent
};

struct ReceivedCommand {
    std::uint8_t code;
    std::vector<std::uint8_t> data;
};

class VirtualDrive {  // serves one line in a thread of the calling process
public:
    explicit VirtualDrive(Scenario scenario, DriveOptions options = {});
    ~VirtualDrive();  // stops
    VirtualDrive(const VirtualDrive&) = delete;
    VirtualDrive& operator=(const VirtualDrive&) = delete;

    // Opens the pty and starts serving; false with a message when the pty cannot be opened (or
    // the drive already serves a line in memory).
    bool Start(std::string* error);
    // Starts serving a line in memory instead, with no pty (also where there are none), and gives
    // the host's end, valid while the drive lives. Called on a drive that serves its pty
    // already, it starts nothing: the end it gives then carries nothing.
    MemoryPort& StartInMemory();
    // Slave path, e.g. /dev/pts/7; empty before Start and for a drive in memory.
    const std::string& PortPath() const;
    // Stops serving and closes the pty; safe to call twice.
    void Stop();
    // Every valid command frame received so far, in order (thread-safe).
    std::vector<ReceivedCommand> ReceivedCommands() const;
    void ClearLog();
    // The emulated line speed now in force (changes after 0xAB).
    std::uint32_t CurrentBaud() const;
    // Line counters (thread-safe); zero with zero delay, where nothing is paced.
    LineCounters Counters() const;
    void ResetCounters();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The drive of the default scenario (the demos' drive), not started; null with `error` set when
// the scenario cannot be read.
std::unique_ptr<VirtualDrive> DefaultDrive(std::string* error, DriveOptions options = {});
// The same, started on a pty; null with `error` set when the scenario cannot be read or the pty
// not opened.
std::unique_ptr<VirtualDrive> StartDefaultDrive(std::string* error, DriveOptions options = {});

}  // namespace fnemu
