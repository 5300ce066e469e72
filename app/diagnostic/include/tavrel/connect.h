// Opening the way to a fiscal drive before a test: the connection options from the port name,
// the command object TDokar with its protocol object, and the DTR sequence that wakes the
// communication adapter.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dokar/TDokar.h"
#include "linkor/FNOpts.h"
#include "quillet/types.h"
#include "tavrel/line_sink.h"

namespace tavrel {

// The protocol name and language selector that every command object is created with.
inline constexpr const char* kDokarProtocol = "FNProtocol";
inline constexpr ulong32 kDokarLanguage = 0x04E40409;

// Pauses of the connection. The adapter needs the defaults; a virtual drive needs none.
struct ConnectWaits {
    std::chrono::milliseconds dtrStep{30};  // after each of the four DTR changes
    std::chrono::milliseconds settle{500};  // before the first command
    static ConnectWaits None() {
        return {std::chrono::milliseconds{0}, std::chrono::milliseconds{0}};
    }
};

// Blocks the calling thread; replaceable so that tests can record the waits.
using Sleeper = std::function<void(std::chrono::milliseconds)>;
void SleepFor(std::chrono::milliseconds duration);

struct ConnectSettings {
    std::string portName;    // "COMn" or a device path (contains '/'); the settings' port
    std::string programDir;  // folder of the running program, where "FN_install.xml" may lie
    uchar readTimeout = 5;   // seconds; the drive's own answers come well within it
    uchar writeTimeout = 1;  // seconds
    uchar serviceByte = linkor::kDefaultServiceByte;  // the settings' "ServiceByte"
    ConnectWaits waits;
    WindowHandle owner = {};
    // When set, the connection runs over the link this makes (a virtual drive in memory)
    // instead of opening a port; leave portName empty then.
    std::function<std::unique_ptr<TLinkTransport>()> link;
};

enum class ConnectStatus {
    Connected,
    BadPortName,  // "COMn" whose n (characters 4 to 6) is not a port number 1..255
    NoPort,       // no port named: nothing would be opened, every command would fail
    DriverError,  // the command object reports an error (port absent, in use, no rights)
};

struct ConnectResult {
    ConnectStatus status = ConnectStatus::Connected;
    ushort errCode = 0;  // the command object's error code for DriverError
    std::string message;  // status text ("Ошибка драйвера, код:257"); empty when connected
    bool ok() const { return status == ConnectStatus::Connected; }
};

// The connection options for a port name: serial kind, 115200 bit/s, the timeouts, adapter mode
// 1. "COMn" gives PortNum n (the number of characters 4 to 6: 'COM12' gives 12, 'COM1234'
// 123); a device path or an empty name gives PortNum 0. Nothing when a "COM" name carries no
// port number 1..255.
std::optional<FNOpts> MakeConnectOptions(std::string_view portName, uchar readTimeout,
                                         uchar writeTimeout);

// "FN_install.xml" in `programDir` when it exists there, else the installed one
// (quillet::FindDataFile), else "" (the command object then uses its built-in data). An empty
// `programDir` gives "".
std::string InstallFilePath(const std::string& programDir);

// Releases the command object held in `connection`; with no port named it stops there (NoPort).
// Otherwise it creates a new one for `settings` and, when it is usable, wakes the adapter (DTR
// low, high, high, low, a step wait after each, then the settle wait). On failure the status
// text is also appended to `memo` (when given); a failed command object stays in `connection`
// until the next call. Never throws.
ConnectResult ConnectFN(const ConnectSettings& settings, std::unique_ptr<TDokar>& connection,
                        LineSink* memo = nullptr, const Sleeper& sleep = SleepFor);

}  // namespace tavrel
