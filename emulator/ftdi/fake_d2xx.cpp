// The D2XX entry points of the fake driver and its control interface (fake_ftd2xx/control.h).
// Declared here from the vendor's published interface: 32-bit status and counts, void* handles.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>

#include "fake_chip.h"

using fake_ftdi::Chip;
using Dword = std::uint32_t;
using FtStatus = std::uint32_t;

namespace {

constexpr FtStatus kOk = 0, kInvalidHandle = 1, kNotFound = 2, kNotOpened = 3,
                   kInvalidParameter = 6;
constexpr Dword kListNumberOnly = 0x80000000, kListByIndex = 0x40000000, kListAll = 0x20000000;
constexpr Dword kBySerialNumber = 1;

std::mutex gMutex;
std::unique_ptr<Chip> gChip;  // freed when the library is unloaded
bool gOpen = false;
void* const kHandle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x0F7D1));

std::vector<std::string> Split(const char* text) {
    std::vector<std::string> out;
    std::stringstream in(text ? text : "");
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
}

void ResetLocked() {
    gChip = std::make_unique<Chip>();
    gOpen = false;
    const char* serials = std::getenv("FAKE_FTD2XX_SERIALS");
    gChip->serials = Split(serials ? serials : "FT12AB");
    const char* drive = std::getenv("FAKE_FTD2XX_DRIVE");
    gChip->drive.SetPath(drive ? drive : "");
}

Chip& TheChip() {
    if (!gChip) ResetLocked();
    return *gChip;
}

// The chip behind a handle, or null for a handle that is not open.
Chip* Opened(void* h) {
    return gOpen && h == kHandle ? &TheChip() : nullptr;
}

template <class F>
FtStatus WithChip(void* h, F f) {
    std::lock_guard lock(gMutex);
    Chip* c = Opened(h);
    if (!c) return kInvalidHandle;
    return f(*c);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) FtStatus FT_ListDevices(void* arg1, void* arg2,
                                                               Dword flags) {
    std::lock_guard lock(gMutex);
    const auto& serials = TheChip().serials;
    if (flags & kListNumberOnly) {
        if (!arg1) return kInvalidParameter;
        *static_cast<Dword*>(arg1) = static_cast<Dword>(serials.size());
        return kOk;
    }
    if ((flags & kListByIndex) && (flags & kBySerialNumber)) {
        const auto index = reinterpret_cast<std::uintptr_t>(arg1);
        if (index >= serials.size()) return kNotFound;
        std::strncpy(static_cast<char*>(arg2), serials[index].c_str(), 15);
        static_cast<char*>(arg2)[15] = 0;
        return kOk;
    }
    if ((flags & kListAll) && (flags & kBySerialNumber)) {
        // Like the real driver: one buffer per chip, the caller provides enough of them.
        char** bufs = static_cast<char**>(arg1);
        for (std::size_t i = 0; i < serials.size(); ++i) {
            std::strncpy(bufs[i], serials[i].c_str(), 15);
            bufs[i][15] = 0;
        }
        *static_cast<Dword*>(arg2) = static_cast<Dword>(serials.size());
        return kOk;
    }
    return kInvalidParameter;
}

__attribute__((visibility("default"))) FtStatus FT_OpenEx(void* arg, Dword flags, void** handle) {
    std::lock_guard lock(gMutex);
    if (!handle || flags != kBySerialNumber || !arg) return kInvalidParameter;
    const auto& serials = TheChip().serials;
    const char* wanted = static_cast<const char*>(arg);
    if (std::find(serials.begin(), serials.end(), wanted) == serials.end()) return kNotFound;
    if (gOpen) return kNotOpened;
    gOpen = true;
    TheChip().SetBitMode(0);
    TheChip().Purge();
    *handle = kHandle;
    return kOk;
}

__attribute__((visibility("default"))) FtStatus FT_Close(void* h) {
    return WithChip(h, [](Chip&) {
        gOpen = false;
        return kOk;
    });
}

__attribute__((visibility("default"))) FtStatus FT_ResetDevice(void* h) {
    return WithChip(h, [](Chip& c) {
        c.Purge();
        return kOk;
    });
}

__attribute__((visibility("default"))) FtStatus FT_GetQueueStatus(void* h, Dword* rx) {
    return WithChip(h, [&](Chip& c) {
        *rx = static_cast<Dword>(c.Waiting());
        return kOk;
    });
}

#ifndef FAKE_FTD2XX_I2C_ONLY  // the I2C-only build lacks this UART entry point
__attribute__((visibility("default"))) FtStatus FT_GetStatus(void* h, Dword* rx, Dword* tx,
                                                             Dword* event) {
    return WithChip(h, [&](Chip& c) {
        *rx = static_cast<Dword>(c.Waiting());
        *tx = 0;
        *event = 0;
        return kOk;
    });
}
#endif

__attribute__((visibility("default"))) FtStatus FT_Read(void* h, void* buf, Dword n, Dword* got) {
    return WithChip(h, [&](Chip& c) {
        ++c.counters.reads;
        *got = static_cast<Dword>(c.Read(static_cast<std::uint8_t*>(buf), n));
        return kOk;
    });
}

__attribute__((visibility("default"))) FtStatus FT_Write(void* h, void* buf, Dword n,
                                                         Dword* written) {
    return WithChip(h, [&](Chip& c) {
        ++c.counters.writes;
        c.Write(static_cast<const std::uint8_t*>(buf), n);
        *written = n;
        return kOk;
    });
}

__attribute__((visibility("default"))) FtStatus FT_SetBitMode(void* h, std::uint8_t,
                                                              std::uint8_t mode) {
    return WithChip(h, [&](Chip& c) {
        c.SetBitMode(mode);
        return kOk;
    });
}

__attribute__((visibility("default"))) FtStatus FT_GetModemStatus(void* h, Dword* status) {
    return WithChip(h, [&](Chip& c) {
        *status = c.modemStatus;
        return kOk;
    });
}

__attribute__((visibility("default"))) FtStatus FT_SetDtr(void* h) {
    return WithChip(h, [](Chip& c) {
        c.SetDtr(true);
        return kOk;
    });
}

__attribute__((visibility("default"))) FtStatus FT_ClrDtr(void* h) {
    return WithChip(h, [](Chip& c) {
        c.SetDtr(false);
        return kOk;
    });
}

__attribute__((visibility("default"))) FtStatus FT_SetTimeouts(void* h, Dword readMs, Dword) {
    return WithChip(h, [&](Chip& c) {
        c.SetReadTimeout(readMs);
        return kOk;
    });
}

// Settings the model accepts without effect.
#define FAKE_ACCEPT(name, ...)                                                     \
    __attribute__((visibility("default"))) FtStatus name(void* h, ##__VA_ARGS__) { \
        return WithChip(h, [](Chip&) { return kOk; });                             \
    }
FAKE_ACCEPT(FT_SetUSBParameters, Dword, Dword)
FAKE_ACCEPT(FT_SetChars, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t)
FAKE_ACCEPT(FT_SetLatencyTimer, std::uint8_t)
FAKE_ACCEPT(FT_SetBaudRate, Dword)
FAKE_ACCEPT(FT_SetFlowControl, std::uint16_t, std::uint8_t, std::uint8_t)
FAKE_ACCEPT(FT_SetDataCharacteristics, std::uint8_t, std::uint8_t, std::uint8_t)
FAKE_ACCEPT(FT_SetRts)
#undef FAKE_ACCEPT

// ---- Control interface -------------------------------------------------------------------------

__attribute__((visibility("default"))) void fake_ftd2xx_reset(void) {
    std::lock_guard lock(gMutex);
    ResetLocked();
}

__attribute__((visibility("default"))) void fake_ftd2xx_set_serials(const char* serials) {
    std::lock_guard lock(gMutex);
    TheChip().serials = Split(serials);
}

__attribute__((visibility("default"))) void fake_ftd2xx_set_drive(const char* path) {
    std::lock_guard lock(gMutex);
    TheChip().drive.SetPath(path ? path : "");
}

__attribute__((visibility("default"))) void fake_ftd2xx_set_answer(const std::uint8_t* bytes,
                                                                   std::size_t len) {
    std::lock_guard lock(gMutex);
    TheChip().drive.SetCanned(bytes ? std::vector<std::uint8_t>(bytes, bytes + len)
                                    : std::vector<std::uint8_t>{});
}

__attribute__((visibility("default"))) void fake_ftd2xx_set_address_ack(int on) {
    std::lock_guard lock(gMutex);
    TheChip().addressAck = on != 0;
}

__attribute__((visibility("default"))) void fake_ftd2xx_set_adbus_inputs(std::uint8_t levels) {
    std::lock_guard lock(gMutex);
    TheChip().adbusInputs = levels;
}

__attribute__((visibility("default"))) void fake_ftd2xx_set_modem_status(std::uint32_t status) {
    std::lock_guard lock(gMutex);
    TheChip().modemStatus = status;
}

__attribute__((visibility("default"))) std::size_t fake_ftd2xx_pin_log(FakePinEvent* out,
                                                                       std::size_t cap) {
    std::lock_guard lock(gMutex);
    const auto& log = TheChip().pinLog;
    if (out) std::copy_n(log.begin(), std::min(cap, log.size()), out);
    return log.size();
}

__attribute__((visibility("default"))) std::size_t fake_ftd2xx_written(std::uint8_t* out,
                                                                       std::size_t cap) {
    std::lock_guard lock(gMutex);
    const auto& w = TheChip().written;
    if (out) std::copy_n(w.begin(), std::min(cap, w.size()), out);
    return w.size();
}

__attribute__((visibility("default"))) void fake_ftd2xx_counters(FakeCounters* out) {
    std::lock_guard lock(gMutex);
    if (out) *out = TheChip().counters;
}

}  // extern "C"
