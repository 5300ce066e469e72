// TFNrsFTDI: frames over an FTDI chip in UART mode.
#include <algorithm>

#include "ftdi_d2xx.h"
#include "linkor/TFNrsFTDI.h"

using namespace linkor;
using namespace linkor::ftdi;

namespace {
constexpr int kSettleMs = 50;
constexpr int kDtrStepMs = 30;
constexpr std::size_t kDrainPiece = 1024;
// The driver's limit for a timeout in seconds; 0 counts as one second, so no read waits for ever.
Dword Ms(uchar seconds) {
    return std::max<Dword>(seconds, 1) * 1000;
}
}  // namespace

TFNrsFTDI::TFNrsFTDI(WindowHandle parent, const std::string& serial, ulong32 baud,
                     uchar readTimeout, uchar writeTimeout, int adapterMode)
    : dev_(std::make_unique<FtdiDevice>(Driver::Acquire(true))),
      serial_(serial),
      parent_(parent),
      baud_(baud),
      readTimeout_(readTimeout),
      writeTimeout_(writeTimeout),
      adapterMode_(adapterMode) {
    if (!dev_->Loaded()) {
        errCode_ = err::kFtdiLibrary;
        return;
    }
    if (!dev_->Open(serial_, devices_, true) || (dev_->IsOpen() && !SetupUart()))
        errCode_ = err::kPortOpen;
    exCode_ = dev_->ExCode();
}

TFNrsFTDI::~TFNrsFTDI() {
    if (Usable()) dev_->Fn().ClrDtr(dev_->Handle());
    dev_.reset();
}

bool TFNrsFTDI::Usable() const {
    return dev_->Loaded() && dev_->IsOpen();
}

bool TFNrsFTDI::SetupUart() {
    const D2xx& f = dev_->Fn();
    FtHandle h = dev_->Handle();
    bool ok = dev_->Ok(f.ResetDevice(h)) && dev_->Ok(f.SetUSBParameters(h, 65536, 65535)) &&
              dev_->Ok(f.SetChars(h, 0, 0, 0, 0)) && dev_->Ok(f.SetLatencyTimer(h, 16)) &&
              dev_->Ok(f.SetBaudRate(h, baud_)) && dev_->Ok(f.SetFlowControl(h, 0, 0, 0)) &&
              dev_->Ok(f.SetDataCharacteristics(h, 8, 0, 0)) &&
              dev_->Ok(f.SetTimeouts(h, Ms(readTimeout_), Ms(writeTimeout_)));
    Pause(kSettleMs);
    // Empty the receive queue, then make sure nothing is left.
    Dword rx = 0, tx = 0, event = 0;
    uchar sink[kDrainPiece];
    while (ok && (ok = dev_->Ok(f.GetStatus(h, &rx, &tx, &event))) && rx > 0) {
        Dword got = 0;
        ok = dev_->Ok(f.Read(h, sink, std::min<Dword>(rx, kDrainPiece), &got));
    }
    ok = ok && dev_->Ok(f.GetStatus(h, &rx, &tx, &event)) && rx == 0;
    if (!ok) dev_->SetExCode(ex::kUartSetup);
    Pause(kSettleMs);
    return ok;
}

short TFNrsFTDI::WriteFrame(std::span<const uchar> frame) {
    dev_->SetExCode(0);
    errCode_ = Usable() && dev_->Write(frame) ? err::kOk : err::kWrite;
    exCode_ = dev_->ExCode();
    return static_cast<short>(errCode_);
}

short TFNrsFTDI::ReadFrame(std::span<uchar> answer, uchar& code, ushort& len) {
    dev_->SetExCode(0);
    errCode_ = err::kFtdiRead;
    const std::size_t room = std::min(answer.size(), frame::kAnswerBufSize);
    // Length-driven: the start byte within the driver's read timeout, then the length field,
    // code, data and CRC, each byte within the timeout again (a single read of the whole frame
    // would measure a long answer against one timeout and cut it off).
    if (Usable() && room >= 6 && dev_->Read(answer.first(1)) == 1 && answer[0] == frame::kStart &&
        dev_->ReadEachByteInTime(answer.subspan(1, 3))) {
        const std::size_t lenField = std::min<std::size_t>(
            answer[1] | (answer[2] << 8), std::min<std::size_t>(frame::kMaxAnswerLen, room - 5));
        const std::size_t rest = lenField + 1;
        if (dev_->ReadEachByteInTime(answer.subspan(4, rest))) {
            code = answer[3];
            len = static_cast<ushort>(lenField + frame::kOverhead);
            errCode_ = err::kOk;
        }
    }
    exCode_ = dev_->ExCode();
    return static_cast<short>(errCode_);
}

short TFNrsFTDI::CommandExec(uchar readTimeout, uchar writeTimeout, uchar& code, ushort& len,
                             std::span<const uchar> frame, std::span<uchar> answer) {
    if (!dev_->Loaded()) return static_cast<short>(errCode_ = err::kFtdiLibrary);
    // The limits are the driver's timeouts set up at construction; the arguments are only kept.
    commandCode_ = frame.size() > 3 ? frame[3] : 0;
    if (readTimeout) readTimeout_ = readTimeout;
    if (writeTimeout) writeTimeout_ = writeTimeout;
    if (!frame.empty() && frame[0] != 0 && WriteFrame(frame) != 0)
        return static_cast<short>(errCode_);
    return ReadFrame(answer, code, len);
}

short TFNrsFTDI::CommandSend(uchar timeoutSel, std::span<const uchar> frame) {
    if (!dev_->Loaded()) return static_cast<short>(errCode_ = err::kFtdiLibrary);
    if (timeoutSel) writeTimeout_ = timeoutSel;
    commandCode_ = frame.size() > 3 ? frame[3] : 0;
    if (frame.empty() || frame[0] == 0) {
        errCode_ = exCode_ = 0;
        return 0;
    }
    return WriteFrame(frame);
}

short TFNrsFTDI::AnswRead(uchar timeoutSel, uchar& code, ushort& len, std::span<uchar> answer) {
    if (!dev_->Loaded()) return static_cast<short>(errCode_ = err::kFtdiLibrary);
    if (timeoutSel) readTimeout_ = timeoutSel;
    return ReadFrame(answer, code, len);
}

bool TFNrsFTDI::SetRate(ulong32 baud) {
    if (!Usable() || !dev_->Ok(dev_->Fn().SetBaudRate(dev_->Handle(), baud))) return false;
    baud_ = baud;
    return true;
}

bool TFNrsFTDI::ResetAdapter() {
    errCode_ = 0;
    if (!dev_->Loaded()) {
        errCode_ = err::kFtdiLibrary;
        return true;
    }
    dev_->SetExCode(0);
    // Back from any bit mode to the plain UART, then set it up afresh.
    if (!Usable() || !dev_->Ok(dev_->Fn().SetBitMode(dev_->Handle(), 0, 0)) || !SetupUart())
        errCode_ = err::kPortOpen;
    exCode_ = dev_->ExCode();
    return true;
}

int TFNrsFTDI::IsReady(uchar& failed) {
    Dword status = 0;
    if (!Usable() || !dev_->Ok(dev_->Fn().GetModemStatus(dev_->Handle(), &status))) {
        failed = 1;
        return 0;
    }
    return (status & 0x20) ? 1 : 0;
}

int TFNrsFTDI::SetPin1(bool on) {
    const uchar cmd[] = {0x82, static_cast<uchar>(on ? 0x02 : 0x00), 0x02};
    return Usable() && dev_->Write(cmd) ? 1 : 0;
}

short TFNrsFTDI::PowerON() {
    if (!Usable()) return static_cast<short>(errCode_ = err::kPortOpen);
    const D2xx& f = dev_->Fn();
    FtHandle h = dev_->Handle();
    bool ok = dev_->Ok(f.SetDtr(h));
    Pause(kDtrStepMs);
    if (ok) {
        ok = dev_->Ok(f.ClrDtr(h));
        Pause(kDtrStepMs);
    }
    if (ok) {
        dev_->Ok(f.ClrDtr(h));
        Pause(kDtrStepMs);
    }
    const bool last = dev_->Ok(f.SetDtr(h));
    Pause(kDtrStepMs);
    errCode_ = last ? err::kOk : err::kPortOpen;
    return static_cast<short>(errCode_);
}

short TFNrsFTDI::PowerOFF() {
    const bool ok = Usable() && dev_->Ok(dev_->Fn().ClrDtr(dev_->Handle()));
    errCode_ = ok ? err::kOk : err::kPortOpen;
    return static_cast<short>(errCode_);
}

short TFNrsFTDI::MasterWrite(std::span<const uchar> data) {
    return WriteFrame(data);
}

short TFNrsFTDI::MasterRead(std::span<uchar> out) {
    uchar code = 0;
    ushort len = 0;
    return ReadFrame(out, code, len);
}
