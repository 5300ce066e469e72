#include "adapter_model.h"

namespace fnemu {
namespace {

using platform::Clock;
using std::chrono::milliseconds;

// The first moment of the series start + k * period (k >= 1) that is not before `t`.
Clock::time_point Tick(Clock::time_point start, Clock::duration period, Clock::time_point t) {
    if (t <= start) return start + period;
    return start + period * ((t - start + period - Clock::duration(1)) / period);
}

}  // namespace

AdapterModel::Transfer AdapterModel::Next(std::span<const Clock::time_point> arrivals,
                                          std::size_t from) {
    const std::size_t n = arrivals.size();
    std::size_t end = from + 1;
    switch (spec_.kind) {
        case AdapterKind::None:
            while (end < n && arrivals[end] - arrivals[from] < milliseconds(1)) ++end;
            return {end, arrivals[end - 1]};
        case AdapterKind::Cdc: {
            const auto frame = Tick(Clock::time_point{}, milliseconds(1), arrivals[from]);
            while (end < n && arrivals[end] <= frame) ++end;
            return {end, frame};
        }
        case AdapterKind::Ftdi:
            break;
    }
    const auto timer = Tick(timerStart_, milliseconds(spec_.latencyMs), arrivals[from]);
    while (end < n && end - from < kFtdiPacketData && arrivals[end] <= timer) ++end;
    // A full packet leaves at once; otherwise the timer sends what has come.
    const bool full = end - from == kFtdiPacketData;
    timerStart_ = full ? std::min(timer, arrivals[end - 1]) : timer;
    return {end, timerStart_};
}

}  // namespace fnemu
