// TFNrsFTDI: drive frames over an FTDI chip used as a plain UART (8N1, no flow control); DTR
// switches the drive's power.
//
// The D2XX driver is loaded at run time as for TFNi2cFTDI. Error codes (linkor/errors.h): 261
// driver or entry point missing, 257 device not opened or UART not set up (also a failed DTR
// step), 513 frame not written completely, 522 answer short or not starting with 0x04. The
// read and write limits are the timeouts given at construction (the driver's own timeouts): the
// answer's start byte and then each further byte get the whole read timeout, so a long answer
// that comes slowly arrives whole and only a silence longer than the timeout cuts it off.
// One thread at a time.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "linkor/TLinkTransport.h"
#include "quillet/types.h"

namespace linkor::ftdi {
class FtdiDevice;
}

class TFNrsFTDI : public TLinkTransport {
public:
    // Loads the driver, opens the chip with serial number `serial` (empty = the first found) and
    // sets up the UART at `baud`.
    TFNrsFTDI(WindowHandle parent, const std::string& serial, ulong32 baud, uchar readTimeout,
              uchar writeTimeout, int adapterMode);
    // Switches DTR off (drive power off) and closes the chip.
    ~TFNrsFTDI() override;
    TFNrsFTDI(const TFNrsFTDI&) = delete;
    TFNrsFTDI& operator=(const TFNrsFTDI&) = delete;

    short CommandExec(uchar readTimeout, uchar writeTimeout, uchar& code, ushort& len,
                      std::span<const uchar> frame, std::span<uchar> answer) override;
    short CommandSend(uchar timeoutSel, std::span<const uchar> frame) override;
    short AnswRead(uchar timeoutSel, uchar& code, ushort& len, std::span<uchar> answer) override;

    bool SetRate(ulong32 baud) override;
    bool ResetAdapter() override;
    // 1 when the modem status has DSR (0x20) set; failed := 1 when it could not be read.
    int IsReady(uchar& failed) override;
    int SetPin1(bool on) override;
    // DTR pulse; 257 when its last step fails.
    short PowerON() override;
    // DTR off; 257 when it fails.
    short PowerOFF() override;
    short MasterWrite(std::span<const uchar> data) override;
    short MasterRead(std::span<uchar> out) override;

    ulong32 GetBaudRate() const { return baud_; }

private:
    bool SetupUart();
    short WriteFrame(std::span<const uchar> frame);
    short ReadFrame(std::span<uchar> answer, uchar& code, ushort& len);
    bool Usable() const;

    std::unique_ptr<linkor::ftdi::FtdiDevice> dev_;
    std::vector<std::string> devices_;
    std::string serial_;
    WindowHandle parent_;
    ulong32 baud_;
    uchar readTimeout_;
    uchar writeTimeout_;
    uchar commandCode_ = 0;
    int adapterMode_;
};
