// The fake D2XX driver as the tests reach it: loaded from the build tree, the transports pointed
// at it through TAVREL_FTD2XX, its control functions resolved with dlsym.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fake_ftd2xx/control.h"
#include "fnemu/virtual_drive.h"

namespace ftdi_test {

// The virtual drive of the default scenario, without delays, started; null after a test failure
// when it cannot start.
std::unique_ptr<fnemu::VirtualDrive> StartDefaultDrive();

class FakeDriver {
public:
    // Loads the fake at `path`, makes the transports load it too and resets it.
    explicit FakeDriver(const char* path = FAKE_FTD2XX_PATH);
    ~FakeDriver();
    FakeDriver(const FakeDriver&) = delete;
    FakeDriver& operator=(const FakeDriver&) = delete;

    void SetSerials(const char* s) { setSerials_(s); }
    void SetDrive(const std::string& path) { setDrive_(path.c_str()); }
    void SetAnswer(const std::vector<std::uint8_t>& a) { setAnswer_(a.data(), a.size()); }
    void SetAddressAck(bool on) { setAddressAck_(on ? 1 : 0); }
    void SetAdbusInputs(std::uint8_t v) { setAdbusInputs_(v); }
    void SetModemStatus(std::uint32_t v) { setModemStatus_(v); }
    std::vector<FakePinEvent> PinLog() const;
    std::vector<std::uint8_t> Written() const;
    FakeCounters Counters() const;

private:
    void* lib_;
    fake_ftd2xx_set_serials_fn setSerials_;
    fake_ftd2xx_set_drive_fn setDrive_;
    fake_ftd2xx_set_answer_fn setAnswer_;
    fake_ftd2xx_set_address_ack_fn setAddressAck_;
    fake_ftd2xx_set_adbus_inputs_fn setAdbusInputs_;
    fake_ftd2xx_set_modem_status_fn setModemStatus_;
    fake_ftd2xx_pin_log_fn pinLog_;
    fake_ftd2xx_written_fn written_;
    fake_ftd2xx_counters_fn counters_;
};

}  // namespace ftdi_test
