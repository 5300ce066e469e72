// TLinkor routing: the transport each interface kind creates and reaches, and the adapter
// operations with their results for kinds that lack the capability.
#include <cstring>

#include "linkor/TFNi2cFTDI.h"
#include "linkor/TFNrs232.h"
#include "linkor/TFNrsFTDI.h"
#include "linkor/TLinkor.h"

using namespace linkor;

namespace {
// The serial number field need not be terminated when it is full.
std::string SerialOf(const FNOpts& o) {
    return std::string(o.DevSerial, strnlen(o.DevSerial, sizeof o.DevSerial));
}
}  // namespace

void TLinkor::CreateTransport(std::string_view portName) {
    switch (opts_.IntfKind) {
        case intf::kSerial:
            serial_ = portName.empty()
                          ? std::make_unique<TFNrs232>(opts_.PortNum, opts_.BaudRate,
                                                       opts_.ReadTimeout, opts_.WriteTimeout,
                                                       opts_.OpenPerExchange, opts_.DtrEnable)
                          : std::make_unique<TFNrs232>(portName, opts_.BaudRate, opts_.ReadTimeout,
                                                       opts_.WriteTimeout, opts_.OpenPerExchange,
                                                       opts_.DtrEnable);
            TakeCodes(*serial_);
            break;
        case intf::kFtdiI2c:
        case intf::kFtdiDetect:
            // Kind 55 only loads the driver, for device listing.
            ftdiI2c_ = std::make_unique<TFNi2cFTDI>(
                parent_,
                opts_.IntfKind == intf::kFtdiDetect ? std::string("DETECT") : SerialOf(opts_),
                opts_.I2cOption, opts_.ReadTimeout, opts_.WriteTimeout, opts_.AdapterMode);
            TakeCodes(*ftdiI2c_);
            break;
        case intf::kFtdiUart:
            ftdiUart_ = std::make_unique<TFNrsFTDI>(parent_, SerialOf(opts_), opts_.BaudRate,
                                                    opts_.ReadTimeout, opts_.WriteTimeout,
                                                    opts_.AdapterMode);
            TakeCodes(*ftdiUart_);
            break;
        default:
            // Kind 3 and unknown kinds create nothing; their exchanges report kNoTransport.
            break;
    }
}

TLinkTransport* TLinkor::Route() const {
    switch (opts_.IntfKind) {
        case intf::kSerial:
        case intf::kSerialNoPort:
            if (external_) return external_.get();
            return serial_.get();
        case intf::kFtdiI2c:
            return ftdiI2c_.get();
        case intf::kFtdiUart:
            return ftdiUart_.get();
        default:
            return nullptr;
    }
}

TFNrs232* TLinkor::GetFNrs232() {
    return opts_.IntfKind == intf::kSerial ? serial_.get() : nullptr;
}

uchar TLinkor::GetId() {
    const bool serialKind =
        opts_.IntfKind == intf::kSerial || opts_.IntfKind == intf::kSerialNoPort;
    return serialKind && serial_ ? serial_->GetPortNum() : 0;
}

void TLinkor::SetPortNum(uchar port) {
    if (TFNrs232* s = GetFNrs232()) s->SetPortNum(port);
}

short TLinkor::OpenPort() {
    TFNrs232* s = GetFNrs232();
    return s ? s->OpnPort() : 0;
}

void TLinkor::ClosePort() {
    if (TFNrs232* s = GetFNrs232()) s->ClosePort();
}

bool TLinkor::SetComParam(ulong32 baud, uchar readTimeout, uchar writeTimeout) {
    TFNrs232* s = GetFNrs232();
    if (!s) return false;
    ErrorObj.ErrCode = static_cast<ushort>(s->SetComParam(baud, readTimeout, writeTimeout));
    return ErrorObj.ErrCode == 0;
}

bool TLinkor::SetCOMRate(ulong32 baud) {
    if (opts_.IntfKind != intf::kSerial && opts_.IntfKind != intf::kFtdiUart) return false;
    TLinkTransport* t = Route();
    return t && t->SetRate(baud);
}

void TLinkor::SetDTR(int on) {
    if (TLinkTransport* t = Route()) t->SetDTR(on);
}

int TLinkor::GetDSR() {
    TLinkTransport* t = Route();
    return t ? t->GetDSR() : 0;
}

void TLinkor::GetDevList(std::vector<std::string>* list) {
    // Kind 55 lists afresh through its detect-mode transport; kind 5 reports the list found when
    // its device was opened.
    TLinkTransport* t = opts_.IntfKind == intf::kFtdiDetect ? ftdiI2c_.get() : Route();
    if (t && list) t->GetDevList(list);
}

void TLinkor::FTDI_Reset() {
    TLinkTransport* t = Route();
    if (t && t->ResetAdapter()) {
        TakeCodes(*t);
    } else {
        ErrorObj.Clear();
    }
}

int TLinkor::IsReady(uchar& failed) {
    TLinkTransport* t = Route();
    return t ? t->IsReady(failed) : 1;
}

int TLinkor::SetPin1(bool on) {
    TLinkTransport* t = Route();
    return t ? t->SetPin1(on) : 1;
}

short TLinkor::SelIntf() {
    TLinkTransport* t = Route();
    return t ? t->SelIntf() : 0;
}

short TLinkor::PowerON() {
    TLinkTransport* t = Route();
    return t ? t->PowerON() : 0;
}

short TLinkor::PowerOFF() {
    TLinkTransport* t = Route();
    return t ? t->PowerOFF() : 0;
}

short TLinkor::MasterWrite(std::span<const uchar> data) {
    TLinkTransport* t = Route();
    return t ? t->MasterWrite(data) : err::kNoCapability;
}

short TLinkor::MasterRead(std::span<uchar> out) {
    TLinkTransport* t = Route();
    return t ? t->MasterRead(out) : err::kNoCapability;
}
