#include "ftdi_i2c_bus.h"

namespace linkor::ftdi {

namespace {
constexpr uchar kSetLow = 0x80;   // set ADBUS value and direction
constexpr uchar kSendNow = 0x87;  // flush the engine's answer to the host
constexpr uchar kScl = 0x01, kSda = 0x02, kBus = kScl | kSda;
}  // namespace

void I2cBus::Setup(int khz, int adapterMode) {
    // The stored levels never carry the bus bits (0-1): every command adds its own.
    v_ = adapterMode ? 0xF0 : 0x60;
    d_ = adapterMode ? 0xD0 : (0xCF & 0xFC);
    const unsigned divisor = 30000 / static_cast<unsigned>(khz) - 1;
    // No divide-by-five, no adaptive clocking, three-phase clocking for I2C.
    const uchar clocking[] = {0x8A, 0x97, 0x8C};
    const uchar lines[] = {
        kSetLow, static_cast<uchar>(v_ | kBus),      static_cast<uchar>(d_ | kBus),
        0x86,    static_cast<uchar>(divisor & 0xFF), static_cast<uchar>(divisor >> 8)};
    bool ok = dev_.Write(clocking) && dev_.Write(lines);
    Pause(20);
    const uchar noLoopback = 0x85;
    ok = dev_.Write({&noLoopback, 1}) && ok;
    Pause(30);
    if (!ok) dev_.SetExCode(ex::kI2cSetup);
}

bool I2cBus::SetLines(uchar value, uchar dir) {
    v_ = value & 0xFC;
    d_ = dir & 0xFC;
    const uchar cmd[] = {kSetLow, value, dir};
    return dev_.Write(cmd);
}

bool I2cBus::Release() {
    const uchar cmd[] = {kSetLow, static_cast<uchar>(v_ | kBus), static_cast<uchar>(d_ | kBus)};
    return dev_.Write(cmd);
}

bool I2cBus::Start(uchar address) {
    // SDA falls while SCL is high, then SCL falls.
    const uchar cmd[] = {
        kSetLow, static_cast<uchar>(v_ | kScl), static_cast<uchar>(d_ | kBus), kSetLow,
        v_,      static_cast<uchar>(d_ | kBus)};
    return dev_.Write(cmd) && WriteByte(address);
}

bool I2cBus::WriteByte(uchar b) {
    const uchar cmd[] = {kSetLow, v_,   static_cast<uchar>(d_ | kBus), 0x11,    0x00,
                         0x00,    b,  // one byte out on the falling edge, MSB first
                         kSetLow, v_,   static_cast<uchar>(d_ | kScl),  // release SDA
                         0x22,    0x00,                                 // one bit in: the ACK
                         kSetLow, v_,   static_cast<uchar>(d_ | kBus), kSendNow};
    uchar ack = 0xFF;
    return dev_.Write(cmd) && dev_.Read({&ack, 1}) == 1 && (ack & 0x01) == 0;
}

bool I2cBus::ReadByte(bool last, uchar& b) {
    const uchar cmd[] = {kSetLow, v_,   static_cast<uchar>(d_ | kScl),
                         0x20,    0x00, 0x00,  // one byte in
                         kSetLow, v_,   static_cast<uchar>(d_ | kBus),
                         0x13,    0x00, static_cast<uchar>(last ? 0xFF : 0x00),  // ACK or NACK
                         kSendNow};
    return dev_.Write(cmd) && dev_.Read({&b, 1}) == 1;
}

bool I2cBus::Stop() {
    // SDA rises while SCL is high.
    const uchar cmd[] = {kSetLow, static_cast<uchar>(v_ | kScl), static_cast<uchar>(d_ | kBus),
                         kSetLow, static_cast<uchar>(v_ | kBus), static_cast<uchar>(d_ | kBus)};
    return dev_.Write(cmd);
}

bool I2cBus::Address(uchar address, int attempts) {
    for (int i = 0; i < attempts; ++i) {
        Release();
        if (!Release()) {
            dev_.SetExCode(ex::kRelease);
            return false;
        }
        Pause(2);
        if (Start(address)) return true;
    }
    dev_.SetExCode(ex::kAddress);
    return false;
}

bool I2cBus::ReadPins(uchar& pins) {
    const uchar cmd[] = {0x81, kSendNow};
    return dev_.Write(cmd) && dev_.Read({&pins, 1}) == 1;
}

}  // namespace linkor::ftdi
