#include "tavrel/connect.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "dokar/tlv_dictionary.h"
#include "linkor/FNOpts.h"
#include "quillet/data_files.h"

namespace tavrel {

namespace {

constexpr ulong32 kBaudRate = 115200;

bool IsDevicePath(std::string_view portName) {
    return portName.find('/') != std::string_view::npos;
}

// The number in characters 4 to 6 of "COMn"; nothing when there is none or it is no port.
std::optional<uchar> ComPortNumber(std::string_view portName) {
    // Shorter names have no digit after the three-character prefix, and substr would throw for
    // fewer than three characters.
    if (portName.size() < 4) return std::nullopt;
    const std::string_view digits = portName.substr(3, 3);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole rest must be a number from 1 to 255 to fit uchar: "COM12" gives 12, while
    // "COM300", "COM0" and "COM1x" are refused.
    if (ec != std::errc{} || end != digits.data() + digits.size() || value == 0 || value > 255)
        return std::nullopt;
    return static_cast<uchar>(value);
}

}  // namespace

void SleepFor(std::chrono::milliseconds duration) {
    if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

std::optional<FNOpts> MakeConnectOptions(std::string_view portName, uchar readTimeout,
                                         uchar writeTimeout) {
    FNOpts opts;
    // Fields not set below must read as zero, PortNum included: it stays 0 for an empty name or a
    // device path.
    std::memset(&opts, 0, sizeof opts);
    opts.IntfKind = linkor::intf::kSerial;
    opts.BaudRate = kBaudRate;
    opts.ReadTimeout = readTimeout;
    opts.WriteTimeout = writeTimeout;
    opts.AdapterMode = 1;
    opts.OpenPerExchange = 0;
    if (!portName.empty() && !IsDevicePath(portName)) {
        const auto number = ComPortNumber(portName);
        if (!number) return std::nullopt;
        opts.PortNum = *number;
    }
    return opts;
}

std::string InstallFilePath(const std::string& programDir) {
    // An empty result stands both for no directory given and for no file found.
    if (programDir.empty()) return {};
    const auto file =
        quillet::FindDataFile(dokar::kInstallFileName, {std::filesystem::path(programDir)});
    return file ? file->string() : std::string{};
}

ConnectResult ConnectFN(const ConnectSettings& settings, std::unique_ptr<TDokar>& connection,
                        LineSink* memo, const Sleeper& sleep) {
    connection.reset();  // frees the port before it is opened again

    if (settings.portName.empty() && !settings.link) {
        // A command object without a port (or a line of its own) opens nothing and reports no
        // error: the test would run every command into a closed port.
        ConnectResult r{ConnectStatus::NoPort, 0, "Порт ФН не указан"};
        if (memo != nullptr) memo->Line(r.message);
        return r;
    }

    auto opts = MakeConnectOptions(settings.portName, settings.readTimeout, settings.writeTimeout);
    if (!opts) {
        // A name like "COMx" used to end in a conversion error; now it is an answer.
        ConnectResult r{ConnectStatus::BadPortName, 0,
                        "Неверное имя порта: \"" + settings.portName + "\""};
        if (memo != nullptr) memo->Line(r.message);
        return r;
    }

    opts->ServiceByte = settings.serviceByte;
    const std::string_view devicePath =
        IsDevicePath(settings.portName) ? std::string_view(settings.portName) : std::string_view{};
    const std::string dataPath = InstallFilePath(settings.programDir);
    connection = settings.link ? std::make_unique<TDokar>(settings.owner, dataPath, kDokarProtocol,
                                                          &*opts, true, kDokarLanguage,
                                                          settings.link())
                               : std::make_unique<TDokar>(settings.owner, dataPath, kDokarProtocol,
                                                          &*opts, true, kDokarLanguage, devicePath);

    if (const ushort code = connection->ErrorObj.GetErrCode(); code != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Ошибка драйвера, код:%hu", code);
        ConnectResult r{ConnectStatus::DriverError, code, text};
        if (memo != nullptr) memo->Line(r.message);
        return r;
    }

    // Wakes the adapter: DTR low, high, high, low.
    TLinkor* fn = connection->GetFN();
    for (int level : {0, 1, 1, 0}) {
        fn->SetDTR(level);
        sleep(settings.waits.dtrStep);
    }
    sleep(settings.waits.settle);
    return {};
}

}  // namespace tavrel
