// Low latency on a USB serial adapter: its driver holds received bytes back until its latency
// timer runs out (16 ms by default on FTDI chips) unless asked to hand each on at once, which
// makes every ENQ poll and every short answer of the drive that much slower. Asking is done
// through the driver's serial flags (TIOCGSERIAL / TIOCSSERIAL, ASYNC_LOW_LATENCY on Linux);
// the flags are given back as they were when the port closes.
#pragma once

#include <optional>

namespace linkor::platform {

// The serial flags of an open device; replaceable so that tests need no adapter.
class SerialFlags {
public:
    virtual ~SerialFlags() = default;
    // The device's flags; nothing when its driver has none (a pty, a plain UART without them).
    virtual std::optional<int> Get(int fd) = 0;
    // Replaces the device's flags; false when the driver refuses.
    virtual bool Set(int fd, int flags) = 0;
};

// The operating system's serial flags (ioctl).
SerialFlags& SystemSerialFlags();

// The low-latency request of one open port.
class LowLatency {
public:
    explicit LowLatency(SerialFlags& flags) : flags_(flags) {}
    // Asks `fd` for low latency and remembers the flags it had. A device without serial flags,
    // one that refuses, or one already at low latency is left as it is, silently.
    void Request(int fd);
    // Gives `fd` the remembered flags back (nothing when Request changed nothing).
    void Restore(int fd);

private:
    SerialFlags& flags_;
    std::optional<int> saved_;
};

}  // namespace linkor::platform
