// The I2C bus master on the MPSSE engine of an opened FTDI chip: the engine set-up, the bus
// primitives with their exact command bytes, and the address phase with its retries.
//
// ADBUS0 is SCL, ADBUS1 drives SDA, ADBUS2 reads it back, ADBUS4-7 are control lines whose
// value V and direction D every low-byte command carries along.
#pragma once

#include <span>

#include "ftdi_d2xx.h"

namespace linkor::ftdi {

class I2cBus {
public:
    explicit I2cBus(FtdiDevice& dev) : dev_(dev) {}

    // Control-line levels of the engine set-up, by AdapterMode, and the engine at `khz`.
    // A failed write leaves 0xFF04 in the extended code.
    void Setup(int khz, int adapterMode);
    // Writes [0x80, value, dir] and keeps them as the control-line state; false on failure.
    bool SetLines(uchar value, uchar dir);

    bool Release();
    // Start condition and address byte; true when the address was acknowledged.
    bool Start(uchar address);
    // True when the byte was acknowledged.
    bool WriteByte(uchar b);
    // Reads one byte, acknowledging it unless `last`; false when nothing came back.
    bool ReadByte(bool last, uchar& b);
    bool Stop();
    // Up to attempts address phases 2 ms apart; false with 0xFF11 or 0xFF0E in the extended
    // code when the bus could not be released or the address was never acknowledged.
    bool Address(uchar address, int attempts);
    // The low byte of the port ([0x81, 0x87]); false when it could not be read.
    bool ReadPins(uchar& pins);

    uchar Value() const { return v_; }
    uchar Dir() const { return d_; }

private:
    FtdiDevice& dev_;
    uchar v_ = 0;
    uchar d_ = 0;
};

}  // namespace linkor::ftdi
