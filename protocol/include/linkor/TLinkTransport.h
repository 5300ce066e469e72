// TLinkTransport: the only door between TLinkor and the wire. The serial port (TFNrs232) and the
// FTDI adapters implement it; tests may plug in their own.
//
// Every operation leaves a 16-bit error code (0 = success, linkor/errors.h) and a 16-bit extended
// code in the object; TLinkor copies both after each call. A transport is used by one thread at
// a time.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "linkor/errors.h"
#include "quillet/types.h"

class TLinkTransport {
public:
    virtual ~TLinkTransport();

    // One exchange: sends `frame` (when frame[0] is 0 no frame is sent and only the pending answer
    // is collected), then receives one answer frame into `answer`. Timeouts in seconds, 0 = the
    // transport's default. On success `code` is frame byte 3 and `len` is LEN + 5. Never stores
    // more than answer.size() bytes; returns 0 only for a complete frame that began with 0x04.
    virtual short CommandExec(uchar readTimeout, uchar writeTimeout, uchar& code, ushort& len,
                              std::span<const uchar> frame, std::span<uchar> answer) = 0;
    // Sends `frame` only.
    virtual short CommandSend(uchar timeoutSel, std::span<const uchar> frame) = 0;
    // Receives one answer frame only, as CommandExec does.
    virtual short AnswRead(uchar timeoutSel, uchar& code, ushort& len, std::span<uchar> answer) = 0;

    ushort GetErrCode() const { return errCode_; }
    ushort GetExCode() const { return exCode_; }

    // Adapter operations routed by TLinkor. The defaults are the results of a transport that
    // lacks the capability; each transport overrides what its hardware offers.
    virtual bool SetRate(ulong32 /*baud*/) { return false; }
    virtual int SetDTR(int /*on*/) { return 0; }
    virtual int GetDSR() { return 0; }
    virtual void GetDevList(std::vector<std::string>* /*list*/) {}
    // Re-initialises the adapter; false when there is none to re-initialise (TLinkor then clears
    // the error state instead of copying this transport's codes).
    virtual bool ResetAdapter() { return false; }
    virtual int IsReady(uchar& /*failed*/) { return 1; }
    virtual int SetPin1(bool /*on*/) { return 1; }
    virtual short SelIntf() { return 0; }
    virtual short PowerON() { return 0; }
    virtual short PowerOFF() { return 0; }
    virtual short MasterWrite(std::span<const uchar> /*data*/) {
        return linkor::err::kNoCapability;
    }
    virtual short MasterRead(std::span<uchar> /*out*/) { return linkor::err::kNoCapability; }

protected:
    ushort errCode_ = 0;
    ushort exCode_ = 0;
};
