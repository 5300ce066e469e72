#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/platform.h"

namespace fnemu::platform {
namespace {

// Time left until `deadline`, for ppoll. Nanoseconds, not poll's milliseconds: the paced line
// sleeps until each slice of an answer has crossed it, and a wait rounded up to the next
// millisecond would hold back every answer's last bytes by up to a millisecond.
timespec TimeUntil(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return {0, 0};
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(left);
    if (whole.count() >= INT_MAX) return {INT_MAX, 0};
    return {time_t(whole.count()),
            long(std::chrono::duration_cast<std::chrono::nanoseconds>(left - whole).count())};
}

// Waits for `events` on fd (or only for the wake pipe when fd < 0): 1 ready, 0 timeout, -1 woken.
int WaitFor(int fd, short events, int wake, Clock::time_point deadline) {
    for (;;) {
        pollfd p[2] = {{wake, POLLIN, 0}, {fd, events, 0}};
        const timespec wait = TimeUntil(deadline);
        const int n = ppoll(p, fd < 0 ? 1 : 2, &wait, nullptr);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (p[0].revents) return -1;
        if (n == 0) return 0;
        return 1;
    }
}

}  // namespace

Pty::Pty() = default;
Pty::~Pty() {
    Close();
}

bool Pty::Open(std::string* error) {
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        Close();
        return false;
    };
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return fail("pipe");
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return fail("posix_openpt");
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) return fail("unlockpt");
    char name[128] = {};
    if (ptsname_r(master_, name, sizeof name) != 0) return fail("ptsname_r");
    slavePath_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) return fail(name);
    // Raw from the start: without it the line discipline would echo the drive's own answers
    // back to it and rewrite bytes before the host has set its mode.
    termios t{};
    if (tcgetattr(slave_, &t) != 0) return fail("tcgetattr");
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(slave_, TCSANOW, &t) != 0) return fail("tcsetattr");
    const int flags = fcntl(master_, F_GETFL);
    if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) return fail("fcntl");
    return true;
}

long Pty::Read(std::uint8_t* buf, std::size_t capacity, Clock::time_point deadline) {
    for (;;) {
        const int ready = WaitFor(master_, POLLIN, wake_[0], deadline);
        if (ready <= 0) return 0;
        const ssize_t n = read(master_, buf, capacity);
        if (n > 0) return long(n);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        return -1;
    }
}

bool Pty::Write(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    auto stall = Clock::now() + std::chrono::seconds(2);
    while (done < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
            stall = Clock::now() + std::chrono::seconds(2);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return true;  // the line is gone; nothing more to do
        const int ready = WaitFor(master_, POLLOUT, wake_[0], stall);
        if (ready < 0) return false;
        if (ready == 0) return true;  // nobody reads: the rest is lost
    }
    return true;
}

bool Pty::SleepUntil(Clock::time_point deadline) {
    return WaitFor(-1, 0, wake_[0], deadline) == 0;
}

void Pty::Wake() {
    if (wake_[1] >= 0) {
        const std::uint8_t b = 1;
        [[maybe_unused]] ssize_t n = write(wake_[1], &b, 1);
    }
}

void Pty::Close() {
    for (int* fd : {&slave_, &master_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}


void BlockTerminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int WaitForTerminationSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    return sig;
}

}  // namespace fnemu::platform
