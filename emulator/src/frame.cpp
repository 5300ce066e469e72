#include "frame.h"

#include <algorithm>

#include "wire.h"

namespace fnemu {

void FrameReceiver::Feed(std::span<const std::uint8_t> bytes, std::vector<LineEvent>& out) {
    for (std::uint8_t b : bytes) {
        if (pending_.empty()) {
            if (b == kEnq) out.push_back({LineEvent::Enq, 0, {}});
            if (b != kStx) continue;  // noise between frames
        }
        pending_.push_back(b);
    }
    Scan(out);
}

void FrameReceiver::Expire(std::vector<LineEvent>& out) {
    if (pending_.empty()) return;
    out.push_back({LineEvent::BadFrame, 0, {}});
    pending_.pop_front();
    // What followed the dropped start byte may hold ENQ bytes and whole frames.
    std::vector<std::uint8_t> rest(pending_.begin(), pending_.end());
    pending_.clear();
    Feed(rest, out);
}

void FrameReceiver::Scan(std::vector<LineEvent>& out) {
    while (pending_.size() >= 3) {
        const std::size_t len = pending_[1] | (std::size_t(pending_[2]) << 8);
        bool bad = len == 0 || len > kMaxCommandLen;
        if (!bad) {
            if (pending_.size() < len + 5) return;  // wait for the rest
            std::vector<std::uint8_t> body(pending_.begin() + 1, pending_.begin() + 3 + len);
            const std::uint16_t crc = pending_[3 + len] | (pending_[4 + len] << 8);
            if (FrameCrc(body) == crc) {
                out.push_back({LineEvent::Frame, body[2], {body.begin() + 3, body.end()}});
                pending_.erase(pending_.begin(), pending_.begin() + 5 + len);
            } else {
                bad = true;
            }
        }
        if (bad) {
            out.push_back({LineEvent::BadFrame, 0, {}});
            pending_.pop_front();
        }
        // Resynchronise: skip to the next start byte (ENQ bytes on the way count as ENQ).
        while (!pending_.empty() && pending_.front() != kStx) {
            if (pending_.front() == kEnq) out.push_back({LineEvent::Enq, 0, {}});
            pending_.pop_front();
        }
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
