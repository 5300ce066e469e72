// The fake chip's drive: a canned answer, or the virtual drive on a pty to which each frame is
// relayed and whose answer frame is read back. The answer can be taken whole (the I2C slave,
// which answers a read at once) or as its bytes arrive (the UART, where a paced drive's answer
// trickles in).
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

    // Hands one frame to the drive; its answer then comes through Receive. A canned answer is
    // there at once, byte for byte; from the drive only the answer frame comes (the handshake
    // bytes before it are the serial line's business, not the chip's).
    void Send(const std::vector<std::uint8_t>& frame);
    // Appends to `out` the answer bytes that arrive within `waitMs` (0: those already there),
    // returning once some came; false when none did.
    bool Receive(std::vector<std::uint8_t>& out, long long waitMs);
    // The answer to one frame, whole; empty when no drive answered within 3 s.
    std::vector<std::uint8_t> Exchange(const std::vector<std::uint8_t>& frame);

private:
    bool Open();
    void Close();
    void Take(std::uint8_t b, std::vector<std::uint8_t>& out);

    // Where the answer being received stands.
    enum class Answer { None, Start, Length, Rest };

    std::string path_;
    int fd_ = -1;
    std::vector<std::uint8_t> canned_;
    std::vector<std::uint8_t> cannedDue_;  // a canned answer not yet received
    Answer answer_ = Answer::None;
    std::size_t lengthBytes_ = 0;
    std::size_t left_ = 0;  // bytes of the frame still to come
};

}  // namespace fake_ftdi
