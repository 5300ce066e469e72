#include "pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "linkor/frame_build.h"

namespace linkor_test {

PtyPeer::PtyPeer() {
    termios raw{};
    cfmakeraw(&raw);
    char name[128] = {};
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    path_ = name;
}

PtyPeer::~PtyPeer() {
    Join();
    close(master_);
    close(slave_);
}

void PtyPeer::Start(Script script) {
    thread_ = std::thread([this, script = std::move(script)] { script(*this); });
}

void PtyPeer::Join() {
    if (thread_.joinable()) thread_.join();
}

bool PtyPeer::ReadExact(uchar* buf, std::size_t n, int timeoutMs) {
    std::size_t got = 0;
    while (got < n) {
        pollfd p{master_, POLLIN, 0};
        const int rc = poll(&p, 1, timeoutMs);
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return false;
        const ssize_t k = read(master_, buf + got, n - got);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        received_.insert(received_.end(), buf + got, buf + got + k);
        got += static_cast<std::size_t>(k);
    }
    return true;
}

std::vector<uchar> PtyPeer::ReadUnit(int timeoutMs) {
    std::vector<uchar> unit(3);
    if (!ReadExact(unit.data(), 1, timeoutMs)) return {};
    if (unit[0] != 0x04) return {unit[0]};
    if (!ReadExact(unit.data() + 1, 2, timeoutMs)) return {};
    const std::size_t len = unit[1] | (unit[2] << 8);
    unit.resize(3 + len + 2);
    if (!ReadExact(unit.data() + 3, len + 2, timeoutMs)) return {};
    return unit;
}

void PtyPeer::Write(std::span<const uchar> bytes) {
    std::size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t k = write(master_, bytes.data() + put, bytes.size() - put);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && errno == EAGAIN) {
            pollfd p{master_, POLLOUT, 0};
            poll(&p, 1, 1000);
            continue;
        }
        if (k <= 0) return;
        put += static_cast<std::size_t>(k);
    }
}

std::vector<uchar> PtyPeer::Frame(uchar code, std::span<const uchar> data) {
    return linkor::frame::Build(code, data);
}

}  // namespace linkor_test
