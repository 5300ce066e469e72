#include "line_pacer.h"

#include <algorithm>

namespace fnemu {
namespace {

std::chrono::nanoseconds ByteTime(std::uint32_t baud) {
    return std::chrono::nanoseconds(10'000'000'000LL / std::max<std::uint32_t>(baud, 1));
}

}  // namespace

void LinePacer::Received(std::size_t n) {
    if (unpaced_) return;
    std::lock_guard lock(countersMutex_);
    counters_.bytesIn += n;
    counters_.wireIn += ByteTime(baud_) * long(n);
}

LineCounters LinePacer::Counters() const {
    std::lock_guard lock(countersMutex_);
    return counters_;
}

void LinePacer::ResetCounters() {
    std::lock_guard lock(countersMutex_);
    counters_ = {};
}

bool LinePacer::Send(std::span<const std::uint8_t> bytes) {
    if (unpaced_ || bytes.empty()) return line_->Write(bytes);
    using namespace std::chrono;
    const auto byteTime = ByteTime(baud_);
    const auto pause = milliseconds(spec_.pauseMs);
    const auto t0 = std::max(DriveLine::Clock::now(), lineFree_);
    arrivals_.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A byte reaches the adapter only once it has wholly crossed the line.
        const long pauses = spec_.pauseEvery ? long(i / spec_.pauseEvery) : 0;
        arrivals_[i] = t0 + byteTime * long(i + 1) + pause * pauses;
    }
    lineFree_ = arrivals_.back();
    DriveLine::Clock::time_point delivered;
    for (std::size_t k = 0; k < bytes.size();) {
        const auto t = adapter_.Next(arrivals_, k);
        if (!line_->SleepUntil(t.at)) return false;
        if (!line_->Write(bytes.subspan(k, t.end - k))) return false;
        k = t.end;
        delivered = t.at;
    }
    std::lock_guard lock(countersMutex_);
    counters_.bytesOut += bytes.size();
    counters_.wireOut += byteTime * long(bytes.size());
    counters_.adapterHold += delivered - arrivals_.back();
    ++counters_.answers;
    return true;
}

}  // namespace fnemu
