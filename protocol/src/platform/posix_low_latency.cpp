// Low latency through the Linux serial flags.
#include <linux/serial.h>
#include <sys/ioctl.h>

#include "platform/low_latency.h"

namespace linkor::platform {

namespace {

class LinuxSerialFlags : public SerialFlags {
public:
    std::optional<int> Get(int fd) override {
        serial_struct s{};
        if (ioctl(fd, TIOCGSERIAL, &s) != 0) return std::nullopt;
        return s.flags;
    }
    bool Set(int fd, int flags) override {
        // The rest of the structure is the driver's own; only the flags change.
        serial_struct s{};
        if (ioctl(fd, TIOCGSERIAL, &s) != 0) return false;
        s.flags = flags;
        return ioctl(fd, TIOCSSERIAL, &s) == 0;
    }
};

}  // namespace

SerialFlags& SystemSerialFlags() {
    static LinuxSerialFlags flags;
    return flags;
}

void LowLatency::Request(int fd) {
    saved_.reset();
    const std::optional<int> old = flags_.Get(fd);
    if (!old || (*old & ASYNC_LOW_LATENCY) != 0) return;
    if (flags_.Set(fd, *old | ASYNC_LOW_LATENCY)) saved_ = *old;
}

void LowLatency::Restore(int fd) {
    if (saved_) flags_.Set(fd, *saved_);
    saved_.reset();
}

}  // namespace linkor::platform
