// TFNi2cFTDI: frames over the I2C bus of an FTDI chip's MPSSE engine.
#include <algorithm>

#include "ftdi_d2xx.h"
#include "ftdi_i2c_bus.h"
#include "linkor/TFNi2cFTDI.h"

using namespace linkor;
using namespace linkor::ftdi;

namespace {
constexpr uchar kWriteAddress = 0x04;  // I2C address 2, write
constexpr uchar kReadAddress = 0x05;   // I2C address 2, read
constexpr int kAttemptsPerSecond = 500;
// A timeout of 0 would make no attempt at all: it counts as one second.
int Attempts(uchar seconds) {
    return std::max<int>(seconds, 1) * kAttemptsPerSecond;
}
constexpr int kBusKhz = 100;
constexpr int kSettleMs = 30;
}  // namespace

TFNi2cFTDI::TFNi2cFTDI(WindowHandle parent, const std::string& serial, uchar i2cOption,
                       uchar readTimeout, uchar writeTimeout, int adapterMode)
    : dev_(std::make_unique<FtdiDevice>(Driver::Acquire(false))),
      bus_(std::make_unique<I2cBus>(*dev_)),
      serial_(serial),
      parent_(parent),
      readTimeout_(readTimeout),
      writeTimeout_(writeTimeout),
      i2cOption_(i2cOption),
      adapterMode_(adapterMode) {
    if (!dev_->Loaded()) {
        errCode_ = err::kFtdiLibrary;
        return;
    }
    if (!dev_->Open(serial_, devices_, false)) {
        errCode_ = err::kPortOpen;
    } else if (dev_->IsOpen()) {
        bus_->Setup(kBusKhz, adapterMode_);
    }
    exCode_ = dev_->ExCode();
}

TFNi2cFTDI::~TFNi2cFTDI() {
    // The bus refers to the device: it goes first; the device closes the chip.
    bus_.reset();
    dev_.reset();
}

short TFNi2cFTDI::WriteFrame(std::span<const uchar> frame, uchar seconds) {
    dev_->SetExCode(0);
    bool ok = bus_->Address(kWriteAddress, Attempts(seconds));
    for (std::size_t i = 0; ok && i < frame.size(); ++i) {
        if (!bus_->WriteByte(frame[i])) {
            dev_->SetExCode(ex::kByte);
            ok = false;
        }
    }
    if (ok && !bus_->Stop()) {
        dev_->SetExCode(ex::kStop);
        ok = false;
    }
    exCode_ = dev_->ExCode();
    errCode_ = ok ? err::kOk : err::kI2cWrite;
    return static_cast<short>(errCode_);
}

short TFNi2cFTDI::ReadFrame(std::span<uchar> answer, uchar seconds, uchar& code, ushort& len) {
    dev_->SetExCode(0);
    errCode_ = err::kFtdiRead;
    const std::size_t room = std::min(answer.size(), frame::kAnswerBufSize);
    bool ok = room >= 6 && bus_->Address(kReadAddress, Attempts(seconds));
    // Start byte, LEN and the answer code, each acknowledged.
    for (std::size_t i = 0; ok && i < 4; ++i) ok = bus_->ReadByte(false, answer[i]);
    if (ok && answer[0] == frame::kStart) {
        const std::size_t lenField = std::min<std::size_t>(
            answer[1] | (answer[2] << 8), std::min<std::size_t>(frame::kMaxAnswerLen, room - 5));
        const std::size_t total = lenField + frame::kOverhead;
        // Without a new start: the rest of the frame, the last byte not acknowledged.
        for (std::size_t i = 4; ok && i < total; ++i)
            ok = bus_->ReadByte(i + 1 == total, answer[i]);
        if (ok) {
            code = answer[3];
            len = static_cast<ushort>(total);
            errCode_ = err::kOk;
        }
    }
    if (!ok) dev_->SetExCode(dev_->ExCode() ? dev_->ExCode() : ex::kByte);
    if (!bus_->Stop() && ok) dev_->SetExCode(ex::kStop);
    exCode_ = dev_->ExCode();
    return static_cast<short>(errCode_);
}

short TFNi2cFTDI::CommandExec(uchar readTimeout, uchar writeTimeout, uchar& code, ushort& len,
                              std::span<const uchar> frame, std::span<uchar> answer) {
    if (!dev_->Loaded()) return static_cast<short>(errCode_ = err::kFtdiLibrary);
    commandCode_ = frame.size() > 3 ? frame[3] : 0;
    const uchar r = readTimeout ? readTimeout : readTimeout_;
    const uchar w = writeTimeout ? writeTimeout : writeTimeout_;
    if (!frame.empty() && frame[0] != 0 && WriteFrame(frame, w) != 0)
        return static_cast<short>(errCode_);
    return ReadFrame(answer, r, code, len);
}

short TFNi2cFTDI::CommandSend(uchar timeoutSel, std::span<const uchar> frame) {
    if (!dev_->Loaded()) return static_cast<short>(errCode_ = err::kFtdiLibrary);
    if (timeoutSel) writeTimeout_ = timeoutSel;
    commandCode_ = frame.size() > 3 ? frame[3] : 0;
    if (frame.empty() || frame[0] == 0) {
        errCode_ = exCode_ = 0;
        return 0;
    }
    return WriteFrame(frame, writeTimeout_);
}

short TFNi2cFTDI::AnswRead(uchar timeoutSel, uchar& code, ushort& len, std::span<uchar> answer) {
    if (!dev_->Loaded()) return static_cast<short>(errCode_ = err::kFtdiLibrary);
    if (timeoutSel) readTimeout_ = timeoutSel;
    return ReadFrame(answer, readTimeout_, code, len);
}

void TFNi2cFTDI::GetDevList(std::vector<std::string>* list) {
    if (!list) return;
    if (serial_ == "DETECT") {
        *list = dev_->Loaded() ? dev_->ListAll() : std::vector<std::string>{};
    } else {
        *list = devices_;
    }
}

bool TFNi2cFTDI::ResetAdapter() {
    errCode_ = 0;
    if (!dev_->Loaded()) {
        errCode_ = err::kFtdiLibrary;
        return true;
    }
    dev_->SetExCode(0);
    if (!dev_->IsOpen() || !dev_->InitMpsse()) {
        errCode_ = err::kPortOpen;
    } else {
        bus_->Setup(kBusKhz, adapterMode_);
    }
    exCode_ = dev_->ExCode();
    return true;
}

int TFNi2cFTDI::IsReady(uchar& failed) {
    uchar pins = 0xFF;
    if (!dev_->Loaded() || !dev_->IsOpen() || !bus_->ReadPins(pins)) {
        failed = 1;
        return 0;
    }
    failed = 0;
    return (pins & 0x20) == 0 ? 1 : 0;  // ADBUS5 low: the drive is ready
}

int TFNi2cFTDI::SetPin1(bool on) {
    const uchar cmd[] = {0x82, static_cast<uchar>(on ? 0x02 : 0x00), 0x02};
    return dev_->Loaded() && dev_->IsOpen() && dev_->Write(cmd) ? 1 : 0;
}

short TFNi2cFTDI::SetLines(uchar value, uchar dir, ushort failCode) {
    if (!dev_->Loaded() || !dev_->IsOpen() || !bus_->SetLines(value, dir)) {
        dev_->SetExCode(failCode);
        exCode_ = failCode;
    }
    Pause(kSettleMs);
    return 0;
}

short TFNi2cFTDI::SelIntf() {
    return SetLines(0x70, 0xF0, ex::kSelIntf);
}

short TFNi2cFTDI::PowerOFF() {
    return SetLines(0x70, 0xD0, ex::kPowerOff);
}

short TFNi2cFTDI::PowerON() {
    return PowerOnFor(5);
}

short TFNi2cFTDI::PowerOnFor(uchar kind) {
    uchar v = 0, d = bus_->Dir();
    if (kind == 0 || (kind >= 2 && kind <= 6)) {
        v = 0x60, d = 0xF0;
    } else if (kind == 1 || kind == 21) {
        v = 0x40, d = 0x70;
    } else if (kind == 10 || kind == 11) {
        v = 0x00, d = 0x70;
    }
    return SetLines(v, d, ex::kPowerOn);
}

short TFNi2cFTDI::MasterWrite(std::span<const uchar> data) {
    if (!dev_->Loaded()) return static_cast<short>(errCode_ = err::kFtdiLibrary);
    return WriteFrame(data, writeTimeout_);
}

short TFNi2cFTDI::MasterRead(std::span<uchar> out) {
    if (!dev_->Loaded()) return static_cast<short>(errCode_ = err::kFtdiLibrary);
    uchar code = 0;
    ushort len = 0;
    return ReadFrame(out, readTimeout_, code, len);
}
