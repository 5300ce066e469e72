// Random line faults for the soak: drawn from a seeded generator so that a failure can be
// replayed from the iteration number the test prints.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "fnemu/scenario.h"

namespace soak {

class FaultDraw {
public:
    explicit FaultDraw(std::uint32_t seed) : rng_(seed) {}

    std::uint32_t Below(std::uint32_t n) {
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(rng_);
    }
    bool OneIn(std::uint32_t n) { return Below(n) == 0; }

    // One fault on a frame of one of `commands` (or on any frame) after up to `maxSkip` good ones,
    // of a kind that the host notices at once or after a short pause: a wrong CRC, a drive
    // error code, NAK, a pause.
    fnemu::FaultRule Line(const std::vector<std::uint8_t>& commands, std::uint32_t maxSkip = 40) {
        fnemu::FaultRule f;
        static constexpr fnemu::FaultKind kKinds[] = {
            fnemu::FaultKind::BadCrc, fnemu::FaultKind::AnswerCode, fnemu::FaultKind::Nak,
            fnemu::FaultKind::AckPause, fnemu::FaultKind::Delay};
        static constexpr std::uint8_t kCodes[] = {0x01, 0x02, 0x03, 0x08, 0x20};
        f.kind = kKinds[Below(std::size(kKinds))];
        if (!OneIn(4)) f.command = commands[Below(std::uint32_t(commands.size()))];
        f.skip = Below(maxSkip + 1);
        f.times = 1 + Below(3);
        f.code = kCodes[Below(std::size(kCodes))];
        f.ms = 20 + Below(60);
        return f;
    }

    // The same, plus the faults that cost the host its whole read timeout: silence and answers
    // that are cut or lose a byte.
    fnemu::FaultRule LineOrSilence(const std::vector<std::uint8_t>& commands,
                                   std::uint32_t maxSkip) {
        fnemu::FaultRule f = Line(commands, maxSkip);
        static constexpr fnemu::FaultKind kSlow[] = {
            fnemu::FaultKind::Silence, fnemu::FaultKind::CutLine, fnemu::FaultKind::DropByte};
        if (OneIn(3)) f.kind = kSlow[Below(std::size(kSlow))];
        return f;
    }

private:
    std::mt19937 rng_;
};

}  // namespace soak
