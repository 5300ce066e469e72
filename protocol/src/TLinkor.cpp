// TLinkor core: construction, command frames, the exchange and its checks, answer access.
#include "linkor/TLinkor.h"

#include <cstring>

#include "linkor/TFNrs232.h"
#include "quillet/checksum.h"

using namespace linkor;

namespace {

void PutLe16(uchar* p, ushort v) {
    p[0] = static_cast<uchar>(v & 0xFF);
    p[1] = static_cast<uchar>(v >> 8);
}

ushort GetLe16(const uchar* p) {
    return static_cast<ushort>(p[0] | (p[1] << 8));
}

// Length field and CRC of a frame of `len` bytes (len >= 5).
void FinishFrame(uchar* frame, ushort len) {
    PutLe16(frame + 1, static_cast<ushort>(len - frame::kOverhead));
    PutLe16(frame + len - 2, CalcCS16(frame + 1, static_cast<ushort>(len - 3)));
}

}  // namespace

TLinkor::TLinkor(WindowHandle parent, const FNOpts* opts, ulong32 lang, std::string_view portName)
    : ErrorObj(parent, lang), lang_(lang), parent_(parent) {
    if (opts) std::memcpy(&opts_, opts, sizeof opts_);
    CreateTransport(portName);
}

TLinkor::TLinkor(WindowHandle parent, const FNOpts* opts, ulong32 lang,
                 std::unique_ptr<TLinkTransport> transport)
    : ErrorObj(parent, lang), lang_(lang), parent_(parent), external_(std::move(transport)) {
    if (opts) std::memcpy(&opts_, opts, sizeof opts_);
    if (external_) TakeCodes(*external_);
}

TLinkor::~TLinkor() = default;

FNOpts* TLinkor::GetOpts(FNOpts* out) const {
    if (out) std::memcpy(out, &opts_, sizeof opts_);
    return out;
}

uchar TLinkor::GetServiceByte() const {
    return opts_.ServiceByte != 0 ? opts_.ServiceByte : linkor::kDefaultServiceByte;
}

void TLinkor::SetParentWnd(WindowHandle wnd) {
    parent_ = wnd;
    ErrorObj.SetParentWnd(wnd);
}

// ---- Command building ------------------------------------------------------------------------

int TLinkor::CommandBegin(uchar start, uchar code) {
    // A frame on the wire is never rebuilt under the transport's feet.
    if (start != 0) {
        while (busy_.load(std::memory_order_acquire) != 0) {
        }
    }
    busy_.store(1, std::memory_order_relaxed);
    std::memset(command_, 0, sizeof command_);
    commandCode_ = code;
    commandLen_ = 6;
    command_[0] = start;
    command_[3] = code;
    commandCursor_ = command_ + 4;
    busy_.store(0, std::memory_order_release);
    return 0;
}

bool TLinkor::SetCommandBlock(const uchar* frame, ushort len) {
    if (len > sizeof command_ || (len != 0 && !frame)) return false;
    if (len != 0) std::memcpy(command_, frame, len);
    commandLen_ = len;
    commandCursor_ = command_;
    return true;
}

void TLinkor::CommandFinish() {
    if (commandLen_ >= frame::kOverhead) FinishFrame(command_, commandLen_);
}

ushort TLinkor::CalcCS(const uchar* buf, ushort len) {
    ushort cs = 0;
    for (ushort i = 1; i + 1 < len; ++i) cs ^= buf[i];
    return cs;
}

// ---- Exchange ---------------------------------------------------------------------------------

TLinkTransport* TLinkor::BeginExchange(bool expectAnswer) {
    ErrorObj.ErrCode = 0;
    ErrorObj.ExCode = 0;
    answerCode_ = 0;
    answerLen_ = 0;
    busy_.store(1, std::memory_order_relaxed);
    if (expectAnswer) std::memset(answer_, 0, sizeof answer_);
    return Route();
}

void TLinkor::TakeCodes(const TLinkTransport& t) {
    ErrorObj.ErrCode = t.GetErrCode();
    ErrorObj.ExCode = t.GetExCode();
}

void TLinkor::EndExchange(const TLinkTransport* t) {
    if (t) {
        TakeCodes(*t);
    } else {
        ErrorObj.ErrCode = err::kNoTransport;
    }
    busy_.store(0, std::memory_order_release);
}

bool TLinkor::CheckAnswerCrc() {
    if (answerLen_ > frame::kAnswerLenLimit) answerLen_ = frame::kAnswerLenLimit;
    if (answerLen_ < frame::kOverhead) {
        // A transport reported success without a whole frame: nothing to check against.
        ErrorObj.ErrCode = err::kAnswerBroken;
        return false;
    }
    const ushort crc = CalcCS16(answer_ + 1, static_cast<ushort>(answerLen_ - 3));
    if (crc == GetLe16(answer_ + answerLen_ - 2)) return true;
    ErrorObj.ErrCode = err::kAnswerCrc;
    ErrorObj.CalcCrc = crc;
    return false;
}

short TLinkor::CommandExec(uchar readTimeout, uchar writeTimeout) {
    TLinkTransport* t = BeginExchange(true);
    if (t)
        t->CommandExec(readTimeout, writeTimeout, answerCode_, answerLen_, {command_, commandLen_},
                       {answer_, sizeof answer_});
    EndExchange(t);
    if (ErrorObj.ErrCode != 0) return static_cast<short>(ErrorObj.ErrCode);
    if (!CheckAnswerCrc()) return static_cast<short>(ErrorObj.ErrCode);
    ErrorObj.Notice = answerCode_ >> 7;
    if ((answerCode_ & 0x7F) != 0) ErrorObj.ErrCode = err::kDriveBase + (answerCode_ & 0x7F);
    if ((answerCode_ & 0x40) != 0) {
        ErrorObj.ErrCode = err::kDriveFlagged;
        ErrorObj.SubCode = answerCode_ & 0x0F;
    }
    return static_cast<short>(ErrorObj.ErrCode);
}

short TLinkor::CommandSend(uchar timeoutSel) {
    TLinkTransport* t = BeginExchange(false);
    if (t) t->CommandSend(timeoutSel, {command_, commandLen_});
    EndExchange(t);
    return static_cast<short>(ErrorObj.ErrCode);
}

short TLinkor::AnswRead(uchar timeoutSel) {
    TLinkTransport* t = BeginExchange(true);
    if (t) t->AnswRead(timeoutSel, answerCode_, answerLen_, {answer_, sizeof answer_});
    EndExchange(t);
    if (ErrorObj.ErrCode != 0) return static_cast<short>(ErrorObj.ErrCode);
    if (!CheckAnswerCrc()) return static_cast<short>(ErrorObj.ErrCode);
    // Unlike CommandExec, a zero answer code keeps the previous notice flag, and codes with
    // bit 6 keep their low bits in the error code (0x345 for 0x45).
    if (answerCode_ != 0) {
        ErrorObj.Notice = answerCode_ >> 7;
        if ((answerCode_ & 0x7F) != 0) ErrorObj.ErrCode = err::kDriveBase + (answerCode_ & 0x7F);
        if ((answerCode_ & 0x40) != 0) {
            ErrorObj.ErrCode = err::kDriveBase + (answerCode_ & 0x4F);
            ErrorObj.SubCode = answerCode_ & 0x0F;
        }
    }
    return static_cast<short>(ErrorObj.ErrCode);
}

// ---- Answer access ----------------------------------------------------------------------------

void TLinkor::AnswerFinish() {
    if (answerLen_ >= frame::kOverhead) FinishFrame(answer_, answerLen_);
}

void TLinkor::SetAnswerLen(ushort len) {
    answerLen_ = len > sizeof answer_ ? static_cast<ushort>(sizeof answer_) : len;
}

std::size_t TLinkor::GetAnswerRest() const {
    const std::size_t used = static_cast<std::size_t>(answerCursor_ - answer_);
    return answerLen_ >= used + 2 ? answerLen_ - used - 2 : 0;
}
