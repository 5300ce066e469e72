// A minimal host for the tests: opens the drive's pty raw, writes frames, reads answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fnemu/virtual_drive.h"

namespace fnemu::test {

struct HostAnswer {
    std::uint8_t code = 0;
    std::vector<std::uint8_t> data;
};

class HostLink {
public:
    explicit HostLink(const std::string& path);
    ~HostLink();
    bool ok() const { return fd_ >= 0; }

    void Write(const std::vector<std::uint8_t>& bytes);
    // Every byte that arrives until the line stays quiet for `quiet` (or `total` passes).
    std::vector<std::uint8_t> ReadUntilQuiet(
        std::chrono::milliseconds quiet, std::chrono::milliseconds total = std::chrono::seconds(5));
    // Reads exactly `n` bytes or fewer when `timeout` passes first.
    std::vector<std::uint8_t> ReadN(std::size_t n, std::chrono::milliseconds timeout);
    // As ReadN, noting when each read returned and how many bytes it brought.
    struct Chunk {
        std::chrono::steady_clock::time_point at;
        std::size_t size;
    };
    std::vector<Chunk> ReadChunks(std::size_t n, std::chrono::milliseconds timeout);
    // Reads one answer frame (an ACK before it is skipped) and checks its CRC.
    std::optional<HostAnswer> ReadAnswer(
        std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Sends a command and reads its answer.
    std::optional<HostAnswer> Exchange(std::uint8_t code,
                                       const std::vector<std::uint8_t>& data = {});

private:
    std::vector<std::uint8_t> Read(std::size_t n, std::chrono::milliseconds timeout,
                                   std::vector<Chunk>* chunks);
    int fd_ = -1;
};

std::vector<std::uint8_t> Frame(std::uint8_t code, const std::vector<std::uint8_t>& data = {});
std::vector<std::uint8_t> Le(std::uint64_t v, int width);

// Field reader for answers.
class Fields {
public:
    explicit Fields(const std::vector<std::uint8_t>& d) : d_(d) {}
    std::uint64_t Uint(int width);
    std::string Text(std::size_t n);  // code page 866 to UTF-8, trailing blanks removed
    std::vector<std::uint8_t> Bytes(std::size_t n);
    std::size_t Left() const { return d_.size() - pos_; }

private:
    const std::vector<std::uint8_t>& d_;
    std::size_t pos_ = 0;
};

// A scenario from inline JSON; fails the test when it does not parse.
Scenario MustParse(const std::string& json);
// The default scenario of the source tree.
Scenario DefaultScenario();

}  // namespace fnemu::test

#include <gtest/gtest.h>

#include <memory>

namespace fnemu::test {

// A drive on a pty (no pacing, no delays) and a host link to it.
class DriveFixture : public ::testing::Test {
protected:
    void StartDrive(Scenario s, DriveOptions o = ZeroDelay()) {
        drive_ = std::make_unique<VirtualDrive>(std::move(s), o);
        std::string error;
        ASSERT_TRUE(drive_->Start(&error)) << error;
        host_ = std::make_unique<HostLink>(drive_->PortPath());
        ASSERT_TRUE(host_->ok());
    }
    static DriveOptions ZeroDelay() {
        DriveOptions o;
        o.zeroDelay = true;
        return o;
    }
    // One exchange that must yield an answer frame.
    HostAnswer Ex(std::uint8_t code, const std::vector<std::uint8_t>& data = {}) {
        auto a = host_->Exchange(code, data);
        EXPECT_TRUE(a) << "no answer to command " << int(code);
        return a ? *a : HostAnswer{0xFF, {}};
    }
    std::unique_ptr<VirtualDrive> drive_;
    std::unique_ptr<HostLink> host_;
};

}  // namespace fnemu::test
