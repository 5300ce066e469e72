// TFNi2cFTDI: drive frames over an FTDI chip whose MPSSE engine is an I2C bus master; the drive
// listens at I2C address 2 (address byte 0x04 to write, 0x05 to read). The four control lines
// ADBUS4-7 switch the drive's power and select its interface; ACBUS1 is pin 1.
//
// The D2XX driver is loaded at run time (libftd2xx.so, or the file the environment variable
// TAVREL_FTD2XX names). Error codes (linkor/errors.h): 261 driver or entry point missing, 257
// device not opened or initialised, 521 frame not written, 522 answer not read or not starting
// with 0x04. The extended code names the step that failed (0xFF01 .. 0xFF11).
//
// Each bus byte costs one USB write and one USB read. One thread at a time.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "linkor/TLinkTransport.h"
#include "quillet/types.h"

namespace linkor::ftdi {
class FtdiDevice;
class I2cBus;
}  // namespace linkor::ftdi

class TFNi2cFTDI : public TLinkTransport {
public:
    // Loads the driver and opens the chip with serial number `serial` (empty = the first found;
    // "DETECT" = open nothing, only list devices), then sets up the I2C engine at 100 kHz.
    TFNi2cFTDI(WindowHandle parent, const std::string& serial, uchar i2cOption, uchar readTimeout,
               uchar writeTimeout, int adapterMode);
    ~TFNi2cFTDI() override;
    TFNi2cFTDI(const TFNi2cFTDI&) = delete;
    TFNi2cFTDI& operator=(const TFNi2cFTDI&) = delete;

    short CommandExec(uchar readTimeout, uchar writeTimeout, uchar& code, ushort& len,
                      std::span<const uchar> frame, std::span<uchar> answer) override;
    short CommandSend(uchar timeoutSel, std::span<const uchar> frame) override;
    short AnswRead(uchar timeoutSel, uchar& code, ushort& len, std::span<uchar> answer) override;

    // The serial numbers found when the chip was opened; in detect mode a fresh listing.
    void GetDevList(std::vector<std::string>* list) override;
    bool ResetAdapter() override;
    // 1 when ADBUS5 reads low; failed := 1 when the pins could not be read.
    int IsReady(uchar& failed) override;
    int SetPin1(bool on) override;
    // Pin operations always return 0; a failed write shows in the extended code only.
    short SelIntf() override;
    short PowerON() override;
    short PowerOFF() override;
    short MasterWrite(std::span<const uchar> data) override;
    short MasterRead(std::span<uchar> out) override;

    // Sets the control lines for an interface kind: 0, 2-6 power the drive for I2C, 1 and 21
    // for the UART, 10 and 11 switch everything low. Returns 0.
    short PowerOnFor(uchar kind);

private:
    short WriteFrame(std::span<const uchar> frame, uchar seconds);
    short ReadFrame(std::span<uchar> answer, uchar seconds, uchar& code, ushort& len);
    short SetLines(uchar value, uchar dir, ushort failCode);

    std::unique_ptr<linkor::ftdi::FtdiDevice> dev_;
    std::unique_ptr<linkor::ftdi::I2cBus> bus_;
    std::vector<std::string> devices_;
    std::string serial_;
    WindowHandle parent_;
    uchar readTimeout_;
    uchar writeTimeout_;
    uchar i2cOption_;
    uchar commandCode_ = 0;
    int adapterMode_;
};
