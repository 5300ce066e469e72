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
    answer_ = Answer::None;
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

void DriveLink::Send(const std::vector<std::uint8_t>& frame) {
    if (!canned_.empty()) {
        cannedDue_ = canned_;
        return;
    }
    if (!Open()) return;
    for (std::size_t off = 0; off < frame.size();) {
        const ssize_t k = write(fd_, frame.data() + off, frame.size() - off);
        if (k < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        if (k <= 0) return;
        off += static_cast<std::size_t>(k);
    }
    answer_ = Answer::Start;
}

void DriveLink::Take(std::uint8_t b, std::vector<std::uint8_t>& out) {
    switch (answer_) {
        case Answer::None:
            return;  // nothing asked: line noise
        case Answer::Start:
            if (b != 0x04) return;  // ACK, NAK before the frame
            answer_ = Answer::Length;
            lengthBytes_ = 0;
            left_ = 0;
            break;
        case Answer::Length:
            left_ |= std::size_t(b) << (8 * lengthBytes_);
            if (++lengthBytes_ == 2) {
                left_ += 2;  // code and data, then the CRC
                answer_ = Answer::Rest;
            }
            break;
        case Answer::Rest:
            if (--left_ == 0) answer_ = Answer::None;
            break;
    }
    out.push_back(b);
}

bool DriveLink::Receive(std::vector<std::uint8_t>& out, long long waitMs) {
    if (!cannedDue_.empty()) {
        out.insert(out.end(), cannedDue_.begin(), cannedDue_.end());
        cannedDue_.clear();
        return true;
    }
    if (fd_ < 0) return false;
    const std::size_t before = out.size();
    const long long deadline = NowMs() + waitMs;
    while (out.size() == before && answer_ != Answer::None) {
        const long long left = deadline - NowMs();
        pollfd p{fd_, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left > 0 ? left : 0));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        std::uint8_t buf[4096];
        const ssize_t k = read(fd_, buf, sizeof buf);
        if (k < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (k <= 0) break;
        for (ssize_t i = 0; i < k; ++i) Take(buf[i], out);
    }
    return out.size() > before;
}

std::vector<std::uint8_t> DriveLink::Exchange(const std::vector<std::uint8_t>& frame) {
    if (!canned_.empty()) return canned_;
    Send(frame);
    std::vector<std::uint8_t> answer;
    const long long deadline = NowMs() + kAnswerWaitMs;
    while (answer_ != Answer::None && Receive(answer, deadline - NowMs())) {
    }
    if (answer_ != Answer::None) {
        answer_ = Answer::None;
        return {};
    }
    return answer;
}

}  // namespace fake_ftdi
