// The fake chip's drive: a canned answer, or the virtual drive on a pty to which each frame is
// relayed and whose answer frame is read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fake_ftdi {

class DriveLink {
public:
    ~DriveLink();
    void SetPath(std::string path);
    void SetCanned(std::vector<std::uint8_t> answer) { canned_ = std::move(answer); }
    // The answer to one frame; empty when no drive answered within 3 s.
    std::vector<std::uint8_t> Exchange(const std::vector<std::uint8_t>& frame);

private:
    bool Open();
    void Close();
    bool ReadExact(std::uint8_t* out, std::size_t n, long long deadlineMs);

    std::string path_;
    int fd_ = -1;
    std::vector<std::uint8_t> canned_;
};

}  // namespace fake_ftdi
