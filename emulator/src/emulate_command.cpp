#include "fnemu/emulate_command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fnemu/virtual_drive.h"
#include "platform/platform.h"
#include "quillet/messages.h"

namespace fnemu {
namespace {

void PrintUsage(std::FILE* out, std::string_view program) {
    std::fprintf(
        out,
        quillet::Tr(
            "Usage: %.*s %.*s\n"
            "\n"
            "Starts the virtual fiscal drive on a pseudo-terminal, prints the port path on\n"
            "the first line and serves until interrupted (SIGINT, SIGTERM).\n"
            "\n"
            "  --scenario S.json  the drive to play (default: %s)\n"
            "  --baud N           emulated line speed in bit/s (default 115200)\n"
            "  --zero-delay       no line-speed pacing and no processing delay\n"
            "  --delay MS         processing delay before every answer (default 0)\n"
            "  --adapter KIND     the USB serial adapter between drive and host, in place of\n"
            "                     the scenario's: none; ftdi (latency timer 16 ms) or\n"
            "                     ftdi:MS (1-255 ms); cdc (a CDC ACM device, 1 ms frames)\n"),
        int(program.size()), program.data(), int(kEmulateSynopsis.size()), kEmulateSynopsis.data(),
        DefaultScenarioPath().c_str());
}

bool ParseNumber(const char* text, std::uint32_t max, std::uint32_t& out) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno || end == text || *end || v > max) return false;
    out = std::uint32_t(v);
    return true;
}

std::string Printed(const char* format, unsigned value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string AdapterText(const AdapterSpec& a) {
    switch (a.kind) {
        case AdapterKind::Ftdi:
            return Printed(quillet::Tr(", FTDI adapter (latency timer %u ms)"), a.latencyMs);
        case AdapterKind::Cdc:
            return quillet::Tr(", CDC ACM adapter");
        case AdapterKind::None:
            break;
    }
    return "";
}

}  // namespace

int RunEmulateCommand(std::span<char*> args, std::string_view program) {
    std::string scenarioPath;
    DriveOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        const bool hasValue = i + 1 < args.size();
        std::uint32_t n = 0;
        if (a == "--help" || a == "-h") {
            PrintUsage(stdout, program);
            return 0;
        } else if (a == "--scenario" && hasValue) {
            scenarioPath = args[++i];
        } else if (a == "--baud" && hasValue && ParseNumber(args[i + 1], 4000000, n) && n >= 300) {
            options.baud = n;
            ++i;
        } else if (a == "--delay" && hasValue && ParseNumber(args[i + 1], 600000, n)) {
            options.processingDelay = std::chrono::milliseconds(n);
            ++i;
        } else if (a == "--adapter" && hasValue && ParseAdapter(args[i + 1])) {
            options.adapter = ParseAdapter(args[++i]);
        } else if (a == "--zero-delay") {
            options.zeroDelay = true;
        } else {
            std::fprintf(stderr, quillet::Tr("%.*s: bad option '%.*s'\n\n"), int(program.size()),
                         program.data(), int(a.size()), a.data());
            PrintUsage(stderr, program);
            return 2;
        }
    }
    if (scenarioPath.empty()) scenarioPath = DefaultScenarioPath();
    std::string error;
    auto scenario = LoadScenarioFile(scenarioPath, &error);
    if (!scenario) {
        std::fprintf(stderr, "%.*s: %s\n", int(program.size()), program.data(), error.c_str());
        return 1;
    }
    // The signals must be blocked before the serving thread starts, so only sigwait sees them.
    platform::BlockTerminationSignals();
    const std::string adapter =
        AdapterText(options.adapter ? *options.adapter : scenario->line.adapter);
    VirtualDrive drive(std::move(*scenario), options);
    if (!drive.Start(&error)) {
        std::fprintf(stderr, quillet::Tr("%.*s: cannot open a pseudo-terminal: %s\n"),
                     int(program.size()), program.data(), error.c_str());
        return 1;
    }
    std::printf("%s\n", drive.PortPath().c_str());
    std::fflush(stdout);
    std::fprintf(stderr,
                 quillet::Tr("Virtual fiscal drive on %s (%s), %u bit/s%s%s. Ctrl+C stops it.\n"),
                 drive.PortPath().c_str(), scenarioPath.c_str(), unsigned(options.baud),
                 options.zeroDelay ? quillet::Tr(", no delays") : "", adapter.c_str());
    platform::WaitForTerminationSignal();
    drive.Stop();
    return 0;
}

}  // namespace fnemu
