// Serial ports on POSIX: termios in raw mode, modem lines through ioctl, and reads and writes
// against poll deadlines on CLOCK_MONOTONIC.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/low_latency.h"
#include "platform/serial_port.h"

namespace linkor::platform {

struct SerialPort::State {
    int fd = -1;
    termios saved{};
    LowLatency latency{SystemSerialFlags()};
};

namespace {

using Millis = std::int64_t;
constexpr Millis kNever = INT64_MAX;

Millis Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Millis{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

// Waits for `events` until `deadline`; returns the events seen, 0 on timeout or error.
short WaitFor(int fd, short events, Millis deadline) {
    for (;;) {
        int wait = -1;
        if (deadline != kNever) {
            const Millis left = deadline - Now();
            if (left <= 0) return 0;
            wait = left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
        }
        pollfd p{fd, events, 0};
        const int rc = poll(&p, 1, wait);
        if (rc > 0) return p.revents;
        if (rc == 0) continue;  // the deadline is checked again above
        if (errno != EINTR) return 0;
    }
}

speed_t SpeedOf(ulong32 baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            return B0;
    }
}

}  // namespace

SerialPort::SerialPort() : state_(std::make_unique<State>()) {}

SerialPort::~SerialPort() {
    Close();
}

std::string SerialPort::DevicePath(std::string_view name) {
    if (name.find('/') != std::string_view::npos) return std::string(name);
    const unsigned n = ComNumber(name);
    if (n == 0) return {};
    return "/dev/ttyS" + std::to_string(n - 1);
}

bool SerialPort::Open(const std::string& devicePath) {
    Close();
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Two programs never share a drive: an advisory lock for cooperating programs, and the
    // tty's own exclusive mode against everyone else.
    termios saved{};
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || tcgetattr(fd, &saved) != 0) {
        ::close(fd);
        return false;
    }
    ioctl(fd, TIOCEXCL);
    state_->fd = fd;
    state_->saved = saved;
    state_->latency.Request(fd);
    return true;
}

bool SerialPort::IsOpen() const {
    return state_->fd >= 0;
}

int SerialPort::Close() {
    const int fd = state_->fd;
    if (fd < 0) return 0;
    state_->fd = -1;
    tcflush(fd, TCIOFLUSH);
    tcsetattr(fd, TCSANOW, &state_->saved);
    state_->latency.Restore(fd);
    ioctl(fd, TIOCNXCL);
    return ::close(fd) == 0 ? 0 : -1;
}

bool SerialPort::Purge() {
    return IsOpen() && tcflush(state_->fd, TCIOFLUSH) == 0;
}

bool SerialPort::ApplyLine(ulong32 baud, bool dtrOn) {
    const speed_t speed = SpeedOf(baud);
    termios t{};
    if (!IsOpen() || speed == B0 || tcgetattr(state_->fd, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0 ||
        tcsetattr(state_->fd, TCSANOW, &t) != 0) {
        return false;
    }
    // A pseudo-terminal has no modem lines; a real port takes the DTR level here.
    SetDtr(dtrOn);
    return true;
}

bool SerialPort::SetTimeouts(const Timeouts& t) {
    if (!IsOpen()) return false;
    timeouts_ = t;
    return true;
}

std::size_t SerialPort::Read(uchar* buf, std::size_t n) {
    const int fd = state_->fd;
    if (fd < 0) return 0;
    const Timeouts& t = timeouts_;
    const Millis total = Millis{t.readTotalConst} + Millis{t.readTotalMult} * Millis(n);
    Millis deadline = kNever;  // computed on the first wait: most reads find their bytes waiting
    Millis lastByte = 0;
    std::size_t got = 0;
    bool hungUp = false;
    while (got < n) {
        const ssize_t k = ::read(fd, buf + got, n - got);
        if (k > 0) {
            got += static_cast<std::size_t>(k);
            if (t.readInterval != 0 && got < n) lastByte = Now();
            continue;
        }
        // In raw mode with VMIN = VTIME = 0 an empty line reads as 0 bytes, not EAGAIN; a line
        // that hung up says so in poll, and then nothing more will come.
        if (k < 0 && errno == EINTR) continue;
        if ((k < 0 && errno != EAGAIN) || hungUp) break;
        const Millis now = Now();
        if (deadline == kNever && total != 0) deadline = now + total;
        Millis until = deadline;
        if (got > 0 && t.readInterval != 0 && lastByte + t.readInterval < until) {
            until = lastByte + t.readInterval;
        }
        const short seen = WaitFor(fd, POLLIN, until);
        if ((seen & POLLIN) == 0) break;
        hungUp = (seen & POLLHUP) != 0;
    }
    return got;
}

std::size_t SerialPort::ReadAvailable(uchar* buf, std::size_t n, ulong32 waitMs) {
    const int fd = state_->fd;
    if (fd < 0 || n == 0) return 0;
    const Millis deadline = Now() + Millis{waitMs};
    bool hungUp = false;
    for (;;) {
        const ssize_t k = ::read(fd, buf, n);
        if (k > 0) return static_cast<std::size_t>(k);
        if (k < 0 && errno == EINTR) continue;
        if ((k < 0 && errno != EAGAIN) || hungUp) return 0;
        const short seen = WaitFor(fd, POLLIN, deadline);
        if ((seen & POLLIN) == 0) return 0;
        hungUp = (seen & POLLHUP) != 0;
    }
}

std::size_t SerialPort::Write(const uchar* buf, std::size_t n) {
    const int fd = state_->fd;
    if (fd < 0) return 0;
    const Timeouts& t = timeouts_;
    const Millis total = Millis{t.writeTotalConst} + Millis{t.writeTotalMult} * Millis(n);
    Millis deadline = kNever;
    std::size_t put = 0;
    while (put < n) {
        const ssize_t k = ::write(fd, buf + put, n - put);
        if (k > 0) {
            put += static_cast<std::size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k == 0 || errno != EAGAIN) break;
        if (deadline == kNever && total != 0) deadline = Now() + total;
        if ((WaitFor(fd, POLLOUT, deadline) & POLLOUT) == 0) break;
    }
    return put;
}

bool SerialPort::SetDtr(bool on) {
    if (!IsOpen()) return false;
    int bits = TIOCM_DTR;
    return ioctl(state_->fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

int SerialPort::GetDsr() {
    int bits = 0;
    if (!IsOpen() || ioctl(state_->fd, TIOCMGET, &bits) != 0) return -1;
    return (bits & TIOCM_DSR) != 0 ? 1 : 0;
}

}  // namespace linkor::platform
