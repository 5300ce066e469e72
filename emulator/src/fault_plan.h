// The line faults of a scenario, decided frame by frame.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fnemu/scenario.h"

namespace fnemu {

// What the drive does with one command frame.
struct LinePlan {
    bool silence = false;
    bool nak = false;
    bool badCrc = false;
    std::uint32_t ackPauseMs = 0;  // nonzero: ACK first, then this pause
    std::uint32_t delayMs = 0;
    std::optional<std::uint8_t> answerCode;
    std::optional<std::uint32_t> dropAt;  // index of the answer byte not sent
    std::optional<std::uint32_t> cutAt;   // answer bytes sent before the line goes quiet
};

class FaultPlan {
public:
    explicit FaultPlan(std::vector<FaultRule> rules);
    // Counts the frame against every rule that matches its code and returns the combined plan.
    LinePlan Next(std::uint8_t code);

private:
    std::vector<FaultRule> rules_;
    std::vector<std::uint32_t> seen_;  // matching frames so far, per rule
};

// Applies a plan's damage (wrong CRC, dropped byte, cut) to an encoded answer frame.
void Damage(const LinePlan& plan, std::vector<std::uint8_t>& frame);

}  // namespace fnemu
