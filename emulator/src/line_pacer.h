// Sends bytes no faster than the emulated line speed (10 bit times per byte: start, 8 data,
// stop), with the scenario's pauses inside long answers, and hands them to the host as the
// scenario's USB adapter would.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "adapter_model.h"
#include "fnemu/virtual_drive.h"
#include "drive_line.h"

namespace fnemu {

class LinePacer {
public:
    LinePacer(DriveLine& line, bool unpaced, std::uint32_t baud, const LineSpec& spec)
        : line_(&line), unpaced_(unpaced), baud_(baud), spec_(spec), adapter_(spec.adapter) {}
    // Sends on another line from now on (before the drive starts serving).
    void Attach(DriveLine& line) { line_ = &line; }
    void SetBaud(std::uint32_t baud) { baud_ = baud; }
    std::uint32_t Baud() const { return baud_; }
    // False when the drive is being stopped.
    bool Send(std::span<const std::uint8_t> bytes);
    // Counts bytes that came from the host (the line time they took at the speed in force).
    void Received(std::size_t n);
    LineCounters Counters() const;  // any thread
    void ResetCounters();

private:
    DriveLine* line_;
    bool unpaced_;
    std::uint32_t baud_;
    LineSpec spec_;
    AdapterModel adapter_;
    DriveLine::Clock::time_point lineFree_{};  // when the last byte sent has left the line
    std::vector<DriveLine::Clock::time_point> arrivals_;  // of the bytes being sent
    mutable std::mutex countersMutex_;
    LineCounters counters_;
};

}  // namespace fnemu
