// FNOpts: the 80-byte connection options record of a drive connection.
//
// Packed, little-endian, copied whole into a TLinkor at construction. The caller zero-fills the
// record and sets the fields it uses; every byte not named here is reserved and stays zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quillet/types.h"

#pragma pack(push, 1)
struct FNOpts {
    uchar IntfKind;                // 0: interface kind (linkor::intf)
    uchar Reserved1[3];            // 1
    std::int32_t OpenPerExchange;  // 4: serial only: nonzero = open and close the port per exchange
    uchar Reserved2[4];            // 8
    std::int32_t AdapterMode;      // 12: FTDI I2C: control-line levels while setting up the engine
    uchar Reserved3[8];            // 16
    std::int32_t DtrEnable;        // 24: serial only: nonzero = DTR on when line settings apply
    uchar Reserved4[3];            // 28
    char DevSerial[17];            // 31: FTDI only: NUL-terminated USB serial number, empty = first
    uchar Reserved5[2];            // 48
    uchar I2cOption;               // 50: kept by the FTDI I2C transport, no effect
    uchar Reserved6[21];           // 51
    uchar PortNum;                 // 72: serial: COM port number 1..255, 0 = none at construction
    uchar WriteTimeout;            // 73: default write timeout, seconds
    uchar ReadTimeout;             // 74: default read timeout, seconds
    uchar ServiceByte;             // 75: first request byte of 0x64, 0 = kDefaultServiceByte
    ulong32 BaudRate;              // 76: line speed, bit/s
};
#pragma pack(pop)

static_assert(sizeof(FNOpts) == 80);
static_assert(offsetof(FNOpts, IntfKind) == 0);
static_assert(offsetof(FNOpts, OpenPerExchange) == 4);
static_assert(offsetof(FNOpts, AdapterMode) == 12);
static_assert(offsetof(FNOpts, DtrEnable) == 24);
static_assert(offsetof(FNOpts, DevSerial) == 31);
static_assert(offsetof(FNOpts, I2cOption) == 50);
static_assert(offsetof(FNOpts, PortNum) == 72);
static_assert(offsetof(FNOpts, WriteTimeout) == 73);
static_assert(offsetof(FNOpts, ReadTimeout) == 74);
static_assert(offsetof(FNOpts, ServiceByte) == 75);
static_assert(offsetof(FNOpts, BaudRate) == 76);

namespace linkor::intf {
// Interface kinds (FNOpts::IntfKind).
inline constexpr uchar kSerial = 1;        // TFNrs232 on a serial port
inline constexpr uchar kSerialNoPort = 3;  // routed to the serial transport, none is created
inline constexpr uchar kFtdiI2c = 5;       // FTDI adapter as I2C master
inline constexpr uchar kFtdiUart = 21;     // FTDI adapter as UART
inline constexpr uchar kFtdiDetect = 55;   // FTDI driver loaded for device listing only
}  // namespace linkor::intf
