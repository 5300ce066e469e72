// The drive's side of the frame layer: a resumable receiver for command frames
// (04 LEN(u16 LE) code data CRC16(LE), CRC over LEN..data) and the encoder of answer frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace fnemu {

inline constexpr std::uint8_t kStx = 0x04;
inline constexpr std::uint8_t kEnq = 0x05;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kNak = 0x15;
// Largest code + data the drive accepts: the host's command buffer is 16384 bytes per frame.
inline constexpr std::size_t kMaxCommandLen = 16384 - 5;

// One thing the receiver recognised in the byte stream.
struct LineEvent {
    enum Kind : std::uint8_t { Frame, Enq, BadFrame } kind;
    std::uint8_t code = 0;
    std::vector<std::uint8_t> data;
};

// Splits the incoming byte stream into frames and ENQ bytes. A frame with a wrong CRC or an
// impossible length is reported as BadFrame and the receiver resynchronises on the next start
// byte after the bad one's start (bytes skipped so are never taken for ENQ); bytes outside frames
// other than ENQ are skipped. A frame that stops arriving is dropped by Expire (the caller's
// inter-byte timeout).
class FrameReceiver {
public:
    // Feeds bytes; recognised events are appended to `out`.
    void Feed(std::span<const std::uint8_t> bytes, std::vector<LineEvent>& out);
    // The line went quiet in the middle of a frame: drop its start byte and rescan what followed.
    void Expire(std::vector<LineEvent>& out);
    bool InFrame() const { return !pending_.empty(); }

private:
    // One byte; `fresh` when it comes from the line, not from a rejected frame (only fresh bytes
    // outside frames are ENQ).
    void Step(std::uint8_t b, bool fresh, std::vector<LineEvent>& out);
    void Reject(std::vector<LineEvent>& out);
    void Replay(std::vector<LineEvent>& out);

    std::vector<std::uint8_t> pending_;  // from a start byte on
    std::deque<std::uint8_t> replay_;    // bytes of a rejected frame after its start byte
};

// Builds a complete answer frame.
std::vector<std::uint8_t> EncodeFrame(std::uint8_t code, std::span<const std::uint8_t> data);

}  // namespace fnemu
