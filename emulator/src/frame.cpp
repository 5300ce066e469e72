#include "frame.h"

#include <algorithm>

#include "wire.h"

namespace fnemu {

void FrameReceiver::Feed(std::span<const std::uint8_t> bytes, std::vector<LineEvent>& out) {
    for (std::uint8_t b : bytes) {
        Step(b, true, out);
        Replay(out);
    }
}

void FrameReceiver::Expire(std::vector<LineEvent>& out) {
    if (pending_.empty()) return;
    Reject(out);
    Replay(out);
}

void FrameReceiver::Step(std::uint8_t b, bool fresh, std::vector<LineEvent>& out) {
    if (pending_.empty()) {
        if (b == kEnq && fresh) out.push_back({LineEvent::Enq, 0, {}});
        if (b == kStx) pending_.push_back(b);
        return;  // other bytes between frames are noise
    }
    pending_.push_back(b);
    if (pending_.size() < 3) return;
    const std::size_t len = pending_[1] | (std::size_t(pending_[2]) << 8);
    if (len == 0 || len > kMaxCommandLen) return Reject(out);
    if (pending_.size() < len + 5) return;
    const std::uint16_t crc = std::uint16_t(pending_[3 + len] | (pending_[4 + len] << 8));
    if (FrameCrc(std::span(pending_).subspan(1, len + 2)) != crc) return Reject(out);
    out.push_back(
        {LineEvent::Frame, pending_[3], {pending_.begin() + 4, pending_.begin() + long(3 + len)}});
    pending_.clear();
}

void FrameReceiver::Reject(std::vector<LineEvent>& out) {
    // Resynchronise on the next start byte after the rejected one.
    out.push_back({LineEvent::BadFrame, 0, {}});
    replay_.insert(replay_.begin(), pending_.begin() + 1, pending_.end());
    pending_.clear();
}

void FrameReceiver::Replay(std::vector<LineEvent>& out) {
    while (!replay_.empty()) {
        const std::uint8_t b = replay_.front();
        replay_.pop_front();
        Step(b, false, out);
    }
}

std::vector<std::uint8_t> EncodeFrame(std::uint8_t code, std::span<const std::uint8_t> data) {
    const std::size_t len = data.size() + 1;
    std::vector<std::uint8_t> f;
    f.reserve(len + 5);
    f.push_back(kStx);
    f.push_back(std::uint8_t(len));
    f.push_back(std::uint8_t(len >> 8));
    f.push_back(code);
    f.insert(f.end(), data.begin(), data.end());
    const std::uint16_t crc = FrameCrc(std::span(f).subspan(1));
    f.push_back(std::uint8_t(crc));
    f.push_back(std::uint8_t(crc >> 8));
    return f;
}

}  // namespace fnemu
