// The FTDI chip the fake driver models: UART byte stream or MPSSE engine with an I2C slave.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "drive_link.h"
#include "fake_ftd2xx/control.h"

namespace fake_ftdi {

class Chip {
public:
    Chip();
    // Host to chip: UART bytes or MPSSE commands.
    void Write(const std::uint8_t* bytes, std::size_t n);
    // Chip to host. In UART mode a read waits, as the driver's does, until `n` bytes are there or
    // the read timeout (SetTimeouts) has passed; the MPSSE engine's answers are there at once.
    std::size_t Read(std::uint8_t* out, std::size_t n);
    // Bytes waiting for the host (the drive's that have arrived included).
    std::size_t Waiting();
    void SetReadTimeout(std::uint32_t ms) { readTimeoutMs_ = ms; }
    void Purge();
    void SetBitMode(std::uint8_t mode);
    void SetDtr(bool on);

    std::vector<std::string> serials;
    DriveLink drive;
    bool addressAck = true;
    std::uint8_t adbusInputs = 0xFF;
    std::uint32_t modemStatus = 0;
    std::vector<FakePinEvent> pinLog;
    std::vector<std::uint8_t> written;
    FakeCounters counters{};

private:
    void Mpsse();
    void Uart();
    void SetLow(std::uint8_t value, std::uint8_t dir);
    void ByteOut(std::uint8_t b);
    std::uint8_t ByteIn();
    void Frame(const std::vector<std::uint8_t>& frame);
    void Emit(std::uint8_t b) { out_.push_back(b); }
    void Log(std::uint8_t port, std::uint8_t value, std::uint8_t dir);

    enum class Slave { Idle, Address, Writing, Reading, Ignored };

    bool mpsse_ = false;
    std::vector<std::uint8_t> in_;  // host bytes not yet decoded
    std::vector<std::uint8_t> out_;
    std::size_t outHead_ = 0;
    std::uint32_t readTimeoutMs_ = 0;
    std::uint8_t lowValue_ = 0, lowDir_ = 0, highValue_ = 0, highDir_ = 0;
    bool scl_ = true, sda_ = true;
    Slave slave_ = Slave::Idle;
    bool lastAck_ = false;
    std::vector<std::uint8_t> rx_;       // frame being written by the host
    std::vector<std::uint8_t> pending_;  // answer waiting to be read
    std::size_t pendingPos_ = 0;
};

}  // namespace fake_ftdi
