#include "line_pacer.h"

#include <algorithm>

namespace fnemu {

bool LinePacer::Send(std::span<const std::uint8_t> bytes) {
    if (unpaced_ || bytes.empty()) return pty_.Write(bytes);
    using namespace std::chrono;
    const auto byteTime = nanoseconds(10'000'000'000LL / std::max<std::uint32_t>(baud_, 1));
    const auto t0 = std::max(platform::Clock::now(), lineFree_);
    const std::size_t slice = std::max<std::size_t>(1, baud_ / 10'000);
    for (std::size_t k = 0; k < bytes.size();) {
        const std::size_t c = std::min(slice, bytes.size() - k);
        // A byte reaches the host only once it has wholly crossed the line.
        if (!pty_.SleepUntil(t0 + byteTime * long(k + c))) return false;
        if (!pty_.Write(bytes.subspan(k, c))) return false;
        k += c;
    }
    lineFree_ = t0 + byteTime * long(bytes.size());
    return true;
}

}  // namespace fnemu
