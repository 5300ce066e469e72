// The connection part of TDokar: the owned TLinkor and the shift parameters query.
#include "dokar/TDokar.h"

#include <utility>

#include "quillet/params.h"

namespace {
constexpr uchar kShiftParams = 0x10;  // command: parameters of the current shift
}

TDokar::TDokar(WindowHandle owner, std::string dataPath, std::string protocol, const FNOpts* opts,
               bool /*flag*/, ulong32 lang, std::string_view portName)
    : linkor_(std::make_unique<TLinkor>(owner, opts, lang, portName)),
      ErrorObj(linkor_->ErrorObj),
      dataPath_(std::move(dataPath)),
      protocol_(std::move(protocol)),
      owner_(owner),
      lang_(lang) {}

TDokar::TDokar(WindowHandle owner, std::string dataPath, std::string protocol, const FNOpts* opts,
               bool /*flag*/, ulong32 lang, std::unique_ptr<TLinkTransport> link)
    : linkor_(std::make_unique<TLinkor>(owner, opts, lang, std::move(link))),
      ErrorObj(linkor_->ErrorObj),
      dataPath_(std::move(dataPath)),
      protocol_(std::move(protocol)),
      owner_(owner),
      lang_(lang) {}

TDokar::~TDokar() = default;

short TDokar::GetLastSessParam(uchar* shiftState, ushort* shiftNumber, ushort* receiptNumber) {
    TLinkor& fn = *linkor_;
    fn.CommandBegin(linkor::frame::kStart, kShiftParams);
    fn.CommandFinish();
    const short rc = fn.CommandExec();
    if (rc != 0) return rc;
    // Answer: shift state (1 byte), shift number (2 bytes), receipt number (2 bytes).
    ulong32 state = 0, shift = 0, receipt = 0;
    fn.AnswerBegin();
    if (!fn.GetParam(state, quillet::ptype::kByte) || !fn.GetParam(shift, quillet::ptype::kWord) ||
        !fn.GetParam(receipt, quillet::ptype::kWord)) {
        return fn.GetMistrel();
    }
    if (shiftState) *shiftState = static_cast<uchar>(state);
    if (shiftNumber) *shiftNumber = static_cast<ushort>(shift);
    if (receiptNumber) *receiptNumber = static_cast<ushort>(receipt);
    return 0;
}
