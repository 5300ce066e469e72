#include "ftdi_d2xx.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/dynlib.h"

namespace linkor::ftdi {

namespace {

template <class F>
bool Resolve(const platform::DynLib& lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(lib.Symbol(name));
    return fn != nullptr;
}

// The module-wide table: one loaded driver per library path, shared by every transport.
std::mutex gDriversMutex;
std::map<std::string, std::weak_ptr<const Driver>>& Drivers() {
    static std::map<std::string, std::weak_ptr<const Driver>> drivers;
    return drivers;
}

constexpr std::size_t kQueueMax = 65536;
constexpr int kSyncWaitMs = 5000;  // the read timeout set just before the echo is awaited

}  // namespace

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Driver::~Driver() = default;

std::shared_ptr<const Driver> Driver::Acquire(bool uart) {
    const std::string path = platform::FtdiLibraryPath();
    std::lock_guard lock(gDriversMutex);
    std::shared_ptr<const Driver> shared = Drivers()[path].lock();
    if (!shared) {
        auto lib = platform::DynLib::Load(path);
        if (!lib) return nullptr;
        std::shared_ptr<Driver> d(new Driver);
        D2xx& f = d->fn;
        bool ok = Resolve(*lib, "FT_ListDevices", f.ListDevices);
        ok &= Resolve(*lib, "FT_OpenEx", f.OpenEx);
        ok &= Resolve(*lib, "FT_ResetDevice", f.ResetDevice);
        ok &= Resolve(*lib, "FT_GetQueueStatus", f.GetQueueStatus);
        ok &= Resolve(*lib, "FT_Read", f.Read);
        ok &= Resolve(*lib, "FT_SetUSBParameters", f.SetUSBParameters);
        ok &= Resolve(*lib, "FT_SetChars", f.SetChars);
        ok &= Resolve(*lib, "FT_SetTimeouts", f.SetTimeouts);
        ok &= Resolve(*lib, "FT_SetLatencyTimer", f.SetLatencyTimer);
        ok &= Resolve(*lib, "FT_SetBitMode", f.SetBitMode);
        ok &= Resolve(*lib, "FT_Write", f.Write);
        ok &= Resolve(*lib, "FT_Close", f.Close);
        d->completeI2c_ = ok;
        ok &= Resolve(*lib, "FT_SetDtr", f.SetDtr);
        ok &= Resolve(*lib, "FT_ClrDtr", f.ClrDtr);
        ok &= Resolve(*lib, "FT_GetModemStatus", f.GetModemStatus);
        ok &= Resolve(*lib, "FT_SetBaudRate", f.SetBaudRate);
        ok &= Resolve(*lib, "FT_SetFlowControl", f.SetFlowControl);
        ok &= Resolve(*lib, "FT_SetDataCharacteristics", f.SetDataCharacteristics);
        ok &= Resolve(*lib, "FT_SetRts", f.SetRts);
        ok &= Resolve(*lib, "FT_GetStatus", f.GetStatus);
        d->complete_ = ok;
        d->lib_ = std::move(lib);
        shared = d;
        Drivers()[path] = shared;
    }
    const bool complete = uart ? shared->complete_ : shared->completeI2c_;
    return complete ? shared : nullptr;
}

FtdiDevice::~FtdiDevice() {
    Close();
}

bool FtdiDevice::Open(const std::string& serial, std::vector<std::string>& found, bool uart) {
    exCode_ = 0;
    status_ = kFtOk;
    if (handle_) return true;
    if (serial == "DETECT") return true;

    found.clear();
    char buf[64];
    for (Dword i = 0;; ++i) {
        std::memset(buf, 0, sizeof buf);
        if (Fn().ListDevices(reinterpret_cast<void*>(static_cast<std::uintptr_t>(i)), buf,
                             kListByIndex | kBySerialNumber) != kFtOk)
            break;
        buf[sizeof buf - 1] = 0;
        if (buf[0] == 'F' || (buf[0] != 0 && buf[1] == 'T')) found.emplace_back(buf);
    }
    std::string target = serial.empty() && !found.empty() ? found.front() : serial;
    if (!Ok(Fn().OpenEx(target.data(), kBySerialNumber, &handle_)) || !handle_) {
        handle_ = nullptr;
        exCode_ = ex::kOpen;
        return false;
    }
    return uart || InitMpsse();
}

void FtdiDevice::Drain() {
    Dword waiting = 0;
    if (!Ok(Fn().GetQueueStatus(handle_, &waiting)) || waiting == 0) return;
    std::vector<uchar> sink(std::min<std::size_t>(waiting, kQueueMax));
    Dword got = 0;
    Ok(Fn().Read(handle_, sink.data(), static_cast<Dword>(sink.size()), &got));
}

bool FtdiDevice::InitMpsse() {
    const D2xx& f = Fn();
    bool ok = Ok(f.ResetDevice(handle_));
    if (ok) Drain();
    ok = ok && Ok(f.SetUSBParameters(handle_, 65536, 65535)) &&
         Ok(f.SetChars(handle_, 0, 0, 0, 0)) && Ok(f.SetTimeouts(handle_, 0, 5000)) &&
         Ok(f.SetLatencyTimer(handle_, 16)) && Ok(f.SetBitMode(handle_, 0, 0)) &&
         Ok(f.SetBitMode(handle_, 0, 2));
    if (!ok) {
        exCode_ = ex::kConfigure;
        return false;
    }
    Pause(50);
    // 0xAA is no MPSSE command: a synchronised engine answers "bad command" 0xFA 0xAA.
    const uchar bad = 0xAA;
    Dword waiting = 0;
    bool echoed = false;
    if (Write({&bad, 1})) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kSyncWaitMs);
        while (Ok(f.GetQueueStatus(handle_, &waiting)) && waiting == 0 &&
               std::chrono::steady_clock::now() < deadline)
            Pause(1);
        if (waiting > 0) {
            std::vector<uchar> in(std::min<std::size_t>(waiting, kQueueMax));
            const std::size_t n = Read(in);
            for (std::size_t i = 0; i + 1 < n && !echoed; ++i)
                echoed = in[i] == 0xFA && in[i + 1] == 0xAA;
        }
    }
    if (!echoed) {
        f.Close(handle_);
        handle_ = nullptr;
        exCode_ = ex::kSync;
    }
    return echoed;
}

std::vector<std::string> FtdiDevice::ListAll() const {
    // The list-all call fills one buffer per attached chip: ask how many there are first, so
    // that a fifth chip never writes past the buffers.
    constexpr std::size_t kKept = 4, kMaxChips = 64;
    Dword count = 0;
    if (Fn().ListDevices(&count, nullptr, kListNumberOnly) != kFtOk) return {};
    const std::size_t n = std::min<std::size_t>(std::max<std::size_t>(count, kKept), kMaxChips);
    std::vector<std::array<char, 64>> bufs(n);
    std::vector<char*> ptrs(n + 1, nullptr);
    for (std::size_t i = 0; i < n; ++i) {
        bufs[i].fill(0);
        ptrs[i] = bufs[i].data();
    }
    Dword listed = static_cast<Dword>(n);
    std::vector<std::string> out;
    if (count > kMaxChips ||
        Fn().ListDevices(ptrs.data(), &listed, kListAll | kBySerialNumber) != kFtOk)
        return out;
    for (std::size_t i = 0; i < std::min<std::size_t>({listed, n, kKept}); ++i) {
        bufs[i].back() = 0;
        if (bufs[i][0] != 0) out.emplace_back(bufs[i].data());
    }
    return out;
}

void FtdiDevice::Close() {
    if (!drv_ || !handle_) return;
    const uchar idle[] = {0x80, 0x10, 0xFF};
    Write(idle);
    Fn().SetBitMode(handle_, 0, 0);
    Fn().Close(handle_);
    handle_ = nullptr;
    Pause(300);
}

bool FtdiDevice::Write(std::span<const uchar> bytes) {
    if (!drv_) return false;
    Dword written = 0;
    // The driver's prototype takes a non-const pointer; it only reads the bytes.
    return Ok(Fn().Write(handle_, const_cast<uchar*>(bytes.data()),
                         static_cast<Dword>(bytes.size()), &written)) &&
           written == bytes.size();
}

std::size_t FtdiDevice::Read(std::span<uchar> out) {
    if (!drv_) return 0;
    Dword got = 0;
    if (!Ok(Fn().Read(handle_, out.data(), static_cast<Dword>(out.size()), &got))) return 0;
    return std::min<std::size_t>(got, out.size());
}

std::size_t FtdiDevice::ReadSome(std::span<uchar> out) {
    if (out.empty()) return 0;
    // One byte waits for the driver's read timeout; what arrived with it is taken without waiting.
    std::size_t got = Read(out.first(1));
    Dword waiting = 0;
    if (got == 1 && out.size() > 1 && Ok(Fn().GetQueueStatus(handle_, &waiting)) && waiting > 0)
        got += Read(out.subspan(1, std::min<std::size_t>(waiting, out.size() - 1)));
    return got;
}

bool FtdiDevice::ReadEachByteInTime(std::span<uchar> out) {
    for (std::size_t got = 0; got < out.size();) {
        const std::size_t k = ReadSome(out.subspan(got));
        if (k == 0) return false;
        got += k;
    }
    return true;
}

}  // namespace linkor::ftdi
