#include "host_link.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "quillet/checksum.h"
#include "quillet/codepage.h"

namespace fnemu::test {

using Clock = std::chrono::steady_clock;

HostLink::HostLink(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return;
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &t);
}

HostLink::~HostLink() {
    if (fd_ >= 0) close(fd_);
}

void HostLink::Write(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += std::size_t(n);
    }
}

std::vector<std::uint8_t> HostLink::ReadN(std::size_t n, std::chrono::milliseconds timeout) {
    return Read(n, timeout, nullptr);
}

std::vector<HostLink::Chunk> HostLink::ReadChunks(std::size_t n,
                                                  std::chrono::milliseconds timeout) {
    std::vector<Chunk> chunks;
    Read(n, timeout, &chunks);
    return chunks;
}

std::vector<std::uint8_t> HostLink::Read(std::size_t n, std::chrono::milliseconds timeout,
                                         std::vector<Chunk>* chunks) {
    std::vector<std::uint8_t> out;
    const auto deadline = Clock::now() + timeout;
    while (out.size() < n) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) break;
        std::uint8_t buf[4096];
        const ssize_t r = read(fd_, buf, std::min(sizeof buf, n - out.size()));
        if (r <= 0) continue;
        out.insert(out.end(), buf, buf + r);
        if (chunks) chunks->push_back({Clock::now(), std::size_t(r)});
    }
    return out;
}

std::vector<std::uint8_t> HostLink::ReadUntilQuiet(std::chrono::milliseconds quiet,
                                                   std::chrono::milliseconds total) {
    std::vector<std::uint8_t> out;
    const auto deadline = Clock::now() + total;
    while (Clock::now() < deadline) {
        auto got = ReadN(65536, quiet);
        if (got.empty()) break;
        out.insert(out.end(), got.begin(), got.end());
    }
    return out;
}

std::optional<HostAnswer> HostLink::ReadAnswer(std::chrono::milliseconds timeout) {
    auto first = ReadN(1, timeout);
    while (first.size() == 1 && first[0] == 0x06) first = ReadN(1, timeout);  // ACK, then the frame
    if (first.size() != 1 || first[0] != 0x04) return std::nullopt;
    const auto len = ReadN(2, std::chrono::seconds(1));
    if (len.size() != 2) return std::nullopt;
    const std::size_t n = len[0] | (len[1] << 8);
    const auto rest = ReadN(n + 2, std::chrono::seconds(2));
    if (rest.size() != n + 2) return std::nullopt;
    std::vector<std::uint8_t> body = len;
    body.insert(body.end(), rest.begin(), rest.end() - 2);
    const ushort crc = CalcCS16(body.data(), ushort(body.size()));
    if ((rest[n] | (rest[n + 1] << 8)) != crc) return std::nullopt;
    return HostAnswer{rest[0], std::vector<std::uint8_t>(rest.begin() + 1, rest.end() - 2)};
}

std::optional<HostAnswer> HostLink::Exchange(std::uint8_t code,
                                             const std::vector<std::uint8_t>& data) {
    Write(Frame(code, data));
    return ReadAnswer();
}

std::vector<std::uint8_t> Frame(std::uint8_t code, const std::vector<std::uint8_t>& data) {
    const std::size_t len = data.size() + 1;
    std::vector<std::uint8_t> f = {0x04, std::uint8_t(len), std::uint8_t(len >> 8), code};
    f.insert(f.end(), data.begin(), data.end());
    const ushort crc = CalcCS16(f.data() + 1, ushort(f.size() - 1));
    f.push_back(std::uint8_t(crc));
    f.push_back(std::uint8_t(crc >> 8));
    return f;
}

std::vector<std::uint8_t> Le(std::uint64_t v, int width) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < width; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
    return out;
}

std::uint64_t Fields::Uint(int width) {
    std::uint64_t v = 0;
    for (int i = 0; i < width && pos_ < d_.size(); ++i) v |= std::uint64_t(d_[pos_++]) << (8 * i);
    return v;
}

std::string Fields::Text(std::size_t n) {
    const auto b = Bytes(n);
    std::string s =
        Cp866ToUtf8(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::vector<std::uint8_t> Fields::Bytes(std::size_t n) {
    n = std::min(n, Left());
    std::vector<std::uint8_t> out(d_.begin() + long(pos_), d_.begin() + long(pos_ + n));
    pos_ += n;
    return out;
}

Scenario MustParse(const std::string& json) {
    std::string error;
    auto s = ParseScenario(json, &error);
    EXPECT_TRUE(s) << error;
    return s ? *s : Scenario{};
}

Scenario DefaultScenario() {
    std::string error;
    auto s = LoadScenarioFile(std::string(TAVREL_SOURCE_DIR) + "/emulator/scenarios/default.json",
                              &error);
    EXPECT_TRUE(s) << error;
    return s ? *s : Scenario{};
}

}  // namespace fnemu::test
