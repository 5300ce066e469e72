#include "fake_chip.h"

#include <algorithm>
#include <cstring>

namespace fake_ftdi {

namespace {
constexpr std::size_t kWrittenKept = 1 << 20;
constexpr std::size_t kFrameMax = 70000;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

Chip::Chip() = default;

void Chip::Log(std::uint8_t port, std::uint8_t value, std::uint8_t dir) {
    if (pinLog.size() < 100000) pinLog.push_back({port, value, dir, NowNs()});
}

void Chip::Purge() {
    in_.clear();
    out_.clear();
    outHead_ = 0;
    rx_.clear();
}

void Chip::SetBitMode(std::uint8_t mode) {
    mpsse_ = mode == 2;
    in_.clear();
    rx_.clear();
    slave_ = Slave::Idle;
}

void Chip::SetDtr(bool on) {
    Log(2, on ? 1 : 0, 0);
}

void Chip::Write(const std::uint8_t* bytes, std::size_t n) {
    in_.insert(in_.end(), bytes, bytes + n);
    if (mpsse_) {
        const std::size_t room = kWrittenKept - std::min(kWrittenKept, written.size());
        written.insert(written.end(), bytes, bytes + std::min(n, room));
        Mpsse();
    } else {
        Uart();
    }
}

std::size_t Chip::Waiting() {
    if (!mpsse_) drive.Receive(out_, 0);
    return out_.size() - outHead_;
}

std::size_t Chip::Read(std::uint8_t* out, std::size_t n) {
    if (!mpsse_) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(readTimeoutMs_);
        while (out_.size() - outHead_ < n) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !drive.Receive(out_, left.count())) break;
        }
    }
    const std::size_t k = std::min(n, out_.size() - outHead_);
    std::memcpy(out, out_.data() + outHead_, k);
    outHead_ += k;
    if (outHead_ == out_.size()) {
        out_.clear();
        outHead_ = 0;
    }
    return k;
}

void Chip::Frame(const std::vector<std::uint8_t>& frame) {
    ++counters.frames;
    pending_ = drive.Exchange(frame);
    pendingPos_ = 0;
}

void Chip::Uart() {
    // Bytes before a start byte are line noise for the drive.
    for (;;) {
        auto start = std::find(in_.begin(), in_.end(), std::uint8_t{0x04});
        in_.erase(in_.begin(), start);
        if (in_.size() < 3) return;
        const std::size_t total = 5u + (in_[1] | (in_[2] << 8));
        if (in_.size() < total) return;
        ++counters.frames;
        // The answer comes back byte by byte as the drive sends it (Read, Waiting).
        drive.Send({in_.begin(), in_.begin() + static_cast<long>(total)});
        in_.erase(in_.begin(), in_.begin() + static_cast<long>(total));
    }
}

void Chip::SetLow(std::uint8_t value, std::uint8_t dir) {
    if (value != lowValue_ || dir != lowDir_) Log(0, value, dir);
    lowValue_ = value;
    lowDir_ = dir;
    const bool scl = (dir & 1) ? (value & 1) : true;
    const bool sda = (dir & 2) ? (value & 2) : true;  // released SDA is pulled high
    if (scl && scl_ && sda_ && !sda) {
        slave_ = Slave::Address;  // start (or repeated start)
    } else if (scl && scl_ && !sda_ && sda) {
        if (slave_ == Slave::Writing) Frame(rx_);  // stop after a write: the drive works
        if (slave_ == Slave::Reading) pending_.clear();
        slave_ = Slave::Idle;
        rx_.clear();
    }
    scl_ = scl;
    sda_ = sda;
}

void Chip::ByteOut(std::uint8_t b) {
    switch (slave_) {
        case Slave::Address:
            if ((b >> 1) == 2) ++counters.address_attempts;
            if (addressAck && b == 0x04) {
                slave_ = Slave::Writing;
                rx_.clear();
            } else if (addressAck && b == 0x05 && pendingPos_ < pending_.size()) {
                slave_ = Slave::Reading;
            } else {
                slave_ = Slave::Ignored;
            }
            lastAck_ = slave_ != Slave::Ignored;
            break;
        case Slave::Writing:
            lastAck_ = rx_.size() < kFrameMax;
            if (lastAck_) rx_.push_back(b);
            break;
        default:
            lastAck_ = false;
    }
}

std::uint8_t Chip::ByteIn() {
    if (slave_ != Slave::Reading) return 0xFF;
    return pendingPos_ < pending_.size() ? pending_[pendingPos_++] : 0xFF;
}

void Chip::Mpsse() {
    std::size_t i = 0;
    while (i < in_.size()) {
        const std::uint8_t op = in_[i];
        const std::size_t left = in_.size() - i;
        std::size_t used = 1;
        switch (op) {
            case 0x80:
            case 0x82:
            case 0x86:
                if (left < 3) goto incomplete;
                used = 3;
                if (op == 0x80) SetLow(in_[i + 1], in_[i + 2]);
                if (op == 0x82) {
                    highValue_ = in_[i + 1];
                    highDir_ = in_[i + 2];
                    Log(1, highValue_, highDir_);
                }
                break;
            case 0x81:
                Emit(static_cast<std::uint8_t>((lowValue_ & lowDir_) | (adbusInputs & ~lowDir_)));
                break;
            case 0x83:
                Emit(static_cast<std::uint8_t>((highValue_ & highDir_) | ~highDir_));
                break;
            case 0x84:
            case 0x85:
            case 0x87:
            case 0x8A:
            case 0x8B:
            case 0x8C:
            case 0x8D:
            case 0x96:
            case 0x97:
                break;
            case 0x11: {  // bytes out, falling edge, MSB first
                if (left < 3) goto incomplete;
                const std::size_t n = 1u + (in_[i + 1] | (in_[i + 2] << 8));
                if (left < 3 + n) goto incomplete;
                for (std::size_t k = 0; k < n; ++k) ByteOut(in_[i + 3 + k]);
                used = 3 + n;
                break;
            }
            case 0x20: {  // bytes in
                if (left < 3) goto incomplete;
                const std::size_t n = 1u + (in_[i + 1] | (in_[i + 2] << 8));
                for (std::size_t k = 0; k < n; ++k) Emit(ByteIn());
                used = 3;
                break;
            }
            case 0x22:  // bits in: the acknowledge bit lands in bit 0
                if (left < 2) goto incomplete;
                Emit(lastAck_ ? 0x00 : 0x01);
                used = 2;
                break;
            case 0x13:  // bits out: the host's acknowledge of a read byte
                if (left < 3) goto incomplete;
                used = 3;
                break;
            default:  // the engine's answer to a command it does not know
                Emit(0xFA);
                Emit(op);
        }
        i += used;
    }
incomplete:
    in_.erase(in_.begin(), in_.begin() + static_cast<long>(i));
}

}  // namespace fake_ftdi
