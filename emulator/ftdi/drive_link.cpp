#include "drive_link.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace fake_ftdi {

namespace {
long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
constexpr long long kAnswerWaitMs = 3000;
}  // namespace

DriveLink::~DriveLink() {
    Close();
}

void DriveLink::SetPath(std::string path) {
    Close();
    path_ = std::move(path);
}

void DriveLink::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool DriveLink::Open() {
    if (fd_ >= 0) return true;
    if (path_.empty()) return false;
    fd_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    termios t{};
    if (tcgetattr(fd_, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd_, TCSANOW, &t);
    }
    tcflush(fd_, TCIOFLUSH);
    return true;
}

bool DriveLink::ReadExact(std::uint8_t* out, std::size_t n, long long deadlineMs) {
    std::size_t got = 0;
    while (got < n) {
        const long long left = deadlineMs - NowMs();
        if (left <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        const ssize_t k = read(fd_, out + got, n - got);
        if (k < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (k <= 0) return false;
        got += static_cast<std::size_t>(k);
    }
    return true;
}

std::vector<std::uint8_t> DriveLink::Exchange(const std::vector<std::uint8_t>& frame) {
    if (!canned_.empty()) return canned_;
    if (!Open()) return {};
    for (std::size_t off = 0; off < frame.size();) {
        const ssize_t k = write(fd_, frame.data() + off, frame.size() - off);
        if (k < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        if (k <= 0) return {};
        off += static_cast<std::size_t>(k);
    }
    const long long deadline = NowMs() + kAnswerWaitMs;
    std::uint8_t b = 0;
    // Handshake bytes before the frame (ACK) are the serial line's business, not the bus's.
    do {
        if (!ReadExact(&b, 1, deadline)) return {};
    } while (b != 0x04);
    std::vector<std::uint8_t> answer{b, 0, 0};
    if (!ReadExact(answer.data() + 1, 2, deadline)) return {};
    const std::size_t len = answer[1] | (answer[2] << 8);
    answer.resize(3 + len + 2);
    if (!ReadExact(answer.data() + 3, len + 2, deadline)) return {};
    return answer;
}

}  // namespace fake_ftdi
