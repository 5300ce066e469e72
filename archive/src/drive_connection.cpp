#include "drive_connection.h"

#include <charconv>
#include <cstring>

#include "linkor/FNOpts.h"

namespace sorrel {
namespace {

constexpr char kProtocol[] = "FNProtocol";
constexpr ulong32 kLanguage = 0x04E40409;
constexpr uchar kWriteTimeout = 1;  // seconds
constexpr uchar kReadTimeout = 15;  // seconds: the drive takes its time over archive pages

// The COM port number of "COMn" (the options record keeps one); 0 for a device path, which the
// connection opens by its name.
uchar PortNumber(const std::string& port) {
    if (port.size() < 4 || port.compare(0, 3, "COM") != 0) return 0;
    unsigned n = 0;
    auto [end, ec] = std::from_chars(port.data() + 3, port.data() + port.size(), n);
    if (ec != std::errc{} || end != port.data() + port.size() || n > 255) return 0;
    return uchar(n);
}

FNOpts SerialOptions(const std::string& port) {
    FNOpts opts{};
    opts.IntfKind = linkor::intf::kSerial;
    opts.PortNum = PortNumber(port);
    opts.WriteTimeout = kWriteTimeout;
    opts.ReadTimeout = kReadTimeout;
    opts.BaudRate = RaisedLineSpeed::kNormal;
    return opts;
}

}  // namespace

DriveConnection::DriveConnection(const std::string& port, const std::optional<FNOpts>& link) {
    const FNOpts opts = link.value_or(SerialOptions(port));
    dokar_ = std::make_unique<TDokar>(WindowHandle{}, std::string{}, kProtocol, &opts, true,
                                      kLanguage, link ? std::string_view{} : port);
    ok_ = dokar_->ErrorObj.GetErrCode() == 0;
}

DriveConnection::~DriveConnection() = default;

bool DriveConnection::HoldsDrive(const std::string& fnNumber) {
    if (!ok_) return false;
    char number[Cp866Utf8Capacity(16)] = {};
    if (Drive().DOKAR_30(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, number,
                         nullptr) != 0)
        return false;
    return std::strncmp(number, fnNumber.c_str(), fnNumber.size()) == 0;
}

std::string DriveConnection::ErrorName(short code) const {
    return code != 0 ? dokar_->ErrorObj.GetErrName(ushort(code)) : std::string{};
}

RaisedLineSpeed::RaisedLineSpeed(TLinkor& drive, std::uint8_t layoutCode) : drive_(drive) {
    if (layoutCode < kFastLayout) return;
    if (drive_.DOKAR_AB(kFast) != 0) return;
    raised_ = true;
    char version[64] = {};
    if (!drive_.SetCOMRate(kFast) || drive_.GetSoftVersion(version) != 0) Restore();
}

RaisedLineSpeed::~RaisedLineSpeed() {
    Restore();
}

void RaisedLineSpeed::Restore() {
    if (!raised_) return;
    raised_ = false;
    drive_.DOKAR_AB(kNormal);
    drive_.SetCOMRate(kNormal);
}

}  // namespace sorrel
