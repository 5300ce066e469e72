#include "fake_driver.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace ftdi_test {

namespace {
template <class F>
F Sym(void* lib, const char* name) {
    auto f = reinterpret_cast<F>(dlsym(lib, name));
    if (!f) ADD_FAILURE() << "fake driver lacks " << name;
    return f;
}
}  // namespace

std::unique_ptr<fnemu::VirtualDrive> StartDefaultDrive() {
    std::string error;
    fnemu::DriveOptions options;
    options.zeroDelay = true;
    auto drive = fnemu::StartDefaultDrive(&error, options);
    if (!drive) ADD_FAILURE() << error;
    return drive;
}

FakeDriver::FakeDriver(const char* path) {
    setenv("TAVREL_FTD2XX", path, 1);
    lib_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib_) {
        ADD_FAILURE() << dlerror();
        std::abort();
    }
    Sym<fake_ftd2xx_reset_fn>(lib_, "fake_ftd2xx_reset")();
    setSerials_ = Sym<fake_ftd2xx_set_serials_fn>(lib_, "fake_ftd2xx_set_serials");
    setDrive_ = Sym<fake_ftd2xx_set_drive_fn>(lib_, "fake_ftd2xx_set_drive");
    setAnswer_ = Sym<fake_ftd2xx_set_answer_fn>(lib_, "fake_ftd2xx_set_answer");
    setAddressAck_ = Sym<fake_ftd2xx_set_address_ack_fn>(lib_, "fake_ftd2xx_set_address_ack");
    setAdbusInputs_ = Sym<fake_ftd2xx_set_adbus_inputs_fn>(lib_, "fake_ftd2xx_set_adbus_inputs");
    setModemStatus_ = Sym<fake_ftd2xx_set_modem_status_fn>(lib_, "fake_ftd2xx_set_modem_status");
    pinLog_ = Sym<fake_ftd2xx_pin_log_fn>(lib_, "fake_ftd2xx_pin_log");
    written_ = Sym<fake_ftd2xx_written_fn>(lib_, "fake_ftd2xx_written");
    counters_ = Sym<fake_ftd2xx_counters_fn>(lib_, "fake_ftd2xx_counters");
}

FakeDriver::~FakeDriver() {
    dlclose(lib_);
    unsetenv("TAVREL_FTD2XX");
}

std::vector<FakePinEvent> FakeDriver::PinLog() const {
    std::vector<FakePinEvent> log(pinLog_(nullptr, 0));
    log.resize(pinLog_(log.data(), log.size()));
    return log;
}

std::vector<std::uint8_t> FakeDriver::Written() const {
    std::vector<std::uint8_t> w(written_(nullptr, 0));
    w.resize(written_(w.data(), w.size()));
    return w;
}

FakeCounters FakeDriver::Counters() const {
    FakeCounters c{};
    counters_(&c);
    return c;
}

}  // namespace ftdi_test
