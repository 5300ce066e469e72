// The serial link's handshake and frame reading, above the OS port of platform/.
#include "linkor/TFNrs232.h"

#include <charconv>
#include <chrono>
#include <cstring>

#include "platform/serial_port.h"

using namespace linkor;
using linkor::platform::SerialPort;

namespace {

constexpr ulong32 kSecond = 1000;

// A zero timeout would let a read wait for ever; the shortest real one is a second.
ulong32 TimeoutMs(uchar seconds) {
    return (seconds == 0 ? 1 : seconds) * kSecond;
}

// Time per byte the serial driver adds to every total timeout: 19200 / baud ms.
ulong32 PerByteMs(ulong32 baud) {
    return baud == 0 ? 0 : 19200 / baud;
}

}  // namespace

TFNrs232::TFNrs232(uchar port, ulong32 baud, uchar readTimeout, uchar writeTimeout,
                   int openPerExchange, int dtrEnable)
    : TFNrs232(std::string_view{}, baud, readTimeout, writeTimeout, openPerExchange, dtrEnable) {
    SetPortNum(port);
    if (!openPerExchange_ && port != 0 && OpenPort() == 0) {
        SetComParam(baud_, readTimeout_, writeTimeout_);
    }
}

TFNrs232::TFNrs232(std::string_view portName, ulong32 baud, uchar readTimeout, uchar writeTimeout,
                   int openPerExchange, int dtrEnable)
    : port_(std::make_unique<SerialPort>()),
      readTimeout_(readTimeout),
      writeTimeout_(writeTimeout),
      baud_(baud),
      openPerExchange_(openPerExchange != 0),
      dtrEnable_(dtrEnable != 0) {
    if (portName.empty()) return;
    SetPortName(portName);
    if (!openPerExchange_ && OpenPort() == 0) SetComParam(baud_, readTimeout_, writeTimeout_);
}

TFNrs232::~TFNrs232() {
    ClosePort();
}

// ---- Port ---------------------------------------------------------------------------------------

void TFNrs232::SetPortNum(uchar port) {
    portNum_ = port;
    devicePath_ = DevicePathOf(port);
}

void TFNrs232::SetPortName(std::string_view portName) {
    devicePath_ = DevicePathOf(portName);
    // "COMn" keeps its number for those who ask for it (TLinkor::GetId).
    unsigned n = 0;
    const bool com = portName.starts_with("COM") && !devicePath_.empty() &&
                     portName.find('/') == std::string_view::npos;
    if (com) std::from_chars(portName.data() + 3, portName.data() + portName.size(), n);
    portNum_ = static_cast<uchar>(n);
}

std::string TFNrs232::DevicePathOf(std::string_view portName) {
    return SerialPort::DevicePath(portName);
}

std::string TFNrs232::DevicePathOf(uchar port) {
    return port == 0 ? std::string{} : SerialPort::DevicePath("COM" + std::to_string(port));
}

bool TFNrs232::IsOpen() const {
    return port_->IsOpen();
}

short TFNrs232::OpenPort() {
    errCode_ = 0;
    if (devicePath_.empty() || !port_->Open(devicePath_)) {
        errCode_ = err::kPortOpen;
        return static_cast<short>(errCode_);
    }
    port_->Purge();
    // Until SetComParam runs, exchanges wait no longer than the default timeouts.
    ApplyTimeouts(readTimeout_, writeTimeout_);
    return 0;
}

int TFNrs232::ClosePort() {
    return port_->Close();
}

short TFNrs232::OpnPort() {
    if (OpenPort() == 0) SetComParam(baud_, readTimeout_, writeTimeout_);
    return static_cast<short>(errCode_);
}

bool TFNrs232::ApplyTimeouts(uchar readTimeout, uchar writeTimeout) {
    platform::Timeouts t;
    t.readInterval = TimeoutMs(readTimeout);
    t.readTotalMult = PerByteMs(baud_);
    t.readTotalConst = TimeoutMs(readTimeout);
    t.writeTotalMult = PerByteMs(baud_);
    t.writeTotalConst = TimeoutMs(writeTimeout);
    byteTimeoutMs_ = t.readInterval;
    return port_->SetTimeouts(t);
}

short TFNrs232::SetComParam(ulong32 baud, uchar readTimeout, uchar writeTimeout) {
    const bool ok = port_->ApplyLine(baud, dtrEnable_) && ApplyTimeouts(readTimeout, writeTimeout);
    errCode_ = ok ? 0 : err::kPortSetup;
    return static_cast<short>(errCode_);
}

bool TFNrs232::SetRate(ulong32 baud) {
    return SetComParam(baud, readTimeout_, writeTimeout_) == 0;
}

int TFNrs232::SetDTR(int on) {
    return port_->SetDtr(on == 0) ? 1 : 0;
}

int TFNrs232::GetDSR() {
    return port_->GetDsr() == 1 ? 0 : 1;
}

// ---- Exchanges ----------------------------------------------------------------------------------

short TFNrs232::Prepare(bool applyTimeouts, uchar readTimeout, uchar writeTimeout) {
    errCode_ = 0;
    if (openPerExchange_) {
        if (OpenPort() != 0) return static_cast<short>(errCode_);
        // Closing gave the port its old settings back, so they are applied anew each time.
        if (!port_->ApplyLine(baud_, dtrEnable_)) errCode_ = err::kPortSetup;
    }
    if (errCode_ == 0 && (openPerExchange_ || applyTimeouts) &&
        !ApplyTimeouts(readTimeout, writeTimeout)) {
        errCode_ = err::kPortSetup;
    }
    if (errCode_ != 0 && openPerExchange_) ClosePort();
    return static_cast<short>(errCode_);
}

short TFNrs232::Finish() {
    if (openPerExchange_) ClosePort();
    return static_cast<short>(errCode_);
}

bool TFNrs232::ReadEachByteInTime(uchar* buf, std::size_t n) {
    for (std::size_t got = 0; got < n;) {
        const std::size_t k = port_->ReadAvailable(buf + got, n - got, byteTimeoutMs_);
        if (k == 0) return false;
        got += k;
    }
    return true;
}

short TFNrs232::ReadFrameRest(std::span<uchar> answer, uchar& code, ushort& len) {
    // Length-driven: the length field, then code, data and CRC. However long the frame, each
    // byte gets the whole read timeout: a drive that keeps sending is never cut off, one that
    // falls silent for longer than the timeout is.
    if (!ReadEachByteInTime(answer.data() + 1, 2))
        return static_cast<short>(errCode_ = err::kAnswerBroken);
    const std::size_t body = static_cast<std::size_t>(answer[1] | (answer[2] << 8));
    const std::size_t room = answer.size() - frame::kOverhead;
    if (body > frame::kMaxAnswerLen || body > room) {
        return static_cast<short>(errCode_ = err::kAnswerBroken);
    }
    if (!ReadEachByteInTime(answer.data() + 3, body + 2)) {
        return static_cast<short>(errCode_ = err::kAnswerBroken);
    }
    code = answer[3];
    len = static_cast<ushort>(body + frame::kOverhead);
    return 0;
}

short TFNrs232::CommandSend(uchar timeoutSel, std::span<const uchar> frame) {
    if (Prepare(timeoutSel != 0, readTimeout_, writeTimeout_) != 0)
        return static_cast<short>(errCode_);
    port_->Purge();
    if (port_->Write(frame.data(), frame.size()) != frame.size()) errCode_ = err::kWrite;
    return Finish();
}

short TFNrs232::AnswRead(uchar timeoutSel, uchar& code, ushort& len, std::span<uchar> answer) {
    if (answer.size() < frame::kOverhead) return static_cast<short>(errCode_ = err::kAnswerBroken);
    if (Prepare(timeoutSel != 0, readTimeout_, writeTimeout_) != 0)
        return static_cast<short>(errCode_);
    std::memset(answer.data(), 0, 4);
    if (port_->Read(answer.data(), 1) != 1) {
        errCode_ = err::kTimeout;
    } else if (answer[0] != frame::kStart) {
        errCode_ = err::kAnswerStart;
    } else {
        ReadFrameRest(answer, code, len);
    }
    return Finish();
}

short TFNrs232::CommandExec(uchar readTimeout, uchar writeTimeout, uchar& code, ushort& len,
                            std::span<const uchar> frame, std::span<uchar> answer) {
    using Clock = std::chrono::steady_clock;
    if (answer.size() < frame::kOverhead) return static_cast<short>(errCode_ = err::kAnswerBroken);
    const uchar r = readTimeout != 0 ? readTimeout : readTimeout_;
    const uchar w = writeTimeout != 0 ? writeTimeout : writeTimeout_;
    // 0 always means the defaults, also after an exchange that had timeouts of its own.
    if (Prepare(true, r, w) != 0) return static_cast<short>(errCode_);

    // An answer-only exchange (no frame) starts by polling.
    bool poll = frame.empty() || frame[0] == 0;
    // A drive that keeps answering ACK or NAK gets the read timeout to produce its answer.
    const auto pollBudget = std::chrono::milliseconds(TimeoutMs(r));
    Clock::time_point pollStart{};
    bool polling = false;
    for (;;) {
        port_->Purge();
        errCode_ = 0;
        static constexpr uchar kEnq[] = {frame::kEnq};
        const std::span<const uchar> out = poll ? std::span<const uchar>(kEnq) : frame;
        if (port_->Write(out.data(), out.size()) != out.size()) {
            errCode_ = err::kWrite;
            break;
        }
        std::memset(answer.data(), 0, 4);
        if (port_->Read(answer.data(), 1) != 1) {
            errCode_ = err::kTimeout;
            break;
        }
        const uchar first = answer[0];
        if (first == frame::kStart) {
            poll = false;
        } else if (first == frame::kAck && !poll) {
            // Accepted: the answer follows, or the drive needs asking for it.
            if (port_->Read(answer.data(), 1) != 1) {
                poll = true;
            } else if (answer[0] == frame::kStart) {
                poll = false;
            } else {
                errCode_ = err::kAnswerStart;
            }
        } else if (first == frame::kAck || first == frame::kNak) {
            poll = true;
        } else {
            errCode_ = err::kAnswerStart;
        }
        if (errCode_ != 0) break;
        if (poll) {
            const Clock::time_point now = Clock::now();
            if (!polling) {
                polling = true;
                pollStart = now;
            } else if (now - pollStart > pollBudget) {
                errCode_ = err::kTimeout;
                break;
            }
            continue;
        }
        ReadFrameRest(answer, code, len);
        break;
    }
    return Finish();
}

// ---- Raw data -----------------------------------------------------------------------------------

short TFNrs232::ReadData(uchar timeoutMs, uchar* buf, ushort len) {
    errCode_ = 0;
    if (timeoutMs != 0) {
        platform::Timeouts t;
        t.readInterval = t.readTotalConst = t.writeTotalConst = timeoutMs;
        t.readTotalMult = t.writeTotalMult = PerByteMs(baud_);
        if (!port_->SetTimeouts(t)) errCode_ = err::kPortSetup;
    }
    if (errCode_ == 0 && (buf == nullptr ? len != 0 : port_->Read(buf, len) != len)) {
        errCode_ = err::kTimeout;
    }
    return static_cast<short>(errCode_);
}

short TFNrs232::WriteData(uchar /*spare*/, const uchar* buf, ushort len) {
    errCode_ = 0;
    port_->Purge();
    if (buf == nullptr ? len != 0 : port_->Write(buf, len) != len) errCode_ = err::kWrite;
    return static_cast<short>(errCode_);
}
