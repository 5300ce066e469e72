// The virtual drive's start cost with a 250,000-document archive, and how closely its line
// follows the configured speed over a 100 KB transfer at 115200 bit/s.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "fnemu/virtual_drive.h"
#include "quillet/checksum.h"

namespace {

using Clock = std::chrono::steady_clock;

long ResidentKiB() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

fnemu::Scenario Load(const std::string& name) {
    std::string error;
    auto s = fnemu::LoadScenarioFile(std::string(TAVREL_SOURCE_DIR) + "/emulator/scenarios/" + name,
                                     &error);
    if (!s) throw std::runtime_error(error);
    return *s;
}

// Scenario loaded, drive constructed (archive layout computed) and the pty opened.
void BM_Start250k(benchmark::State& state) {
    long grown = 0;
    for (auto _ : state) {
        const long before = ResidentKiB();
        fnemu::VirtualDrive drive(Load("archive_250k.json"));
        std::string error;
        if (!drive.Start(&error)) state.SkipWithError(error.c_str());
        grown = std::max(grown, ResidentKiB() - before);  // the first run shows it
        state.PauseTiming();
        drive.Stop();
        state.ResumeTiming();
    }
    state.counters["resident_growth_KiB"] = double(grown);
}
BENCHMARK(BM_Start250k)->Unit(benchmark::kMillisecond)->Iterations(3);

std::vector<std::uint8_t> Frame(std::uint8_t code, std::uint32_t arg) {
    std::vector<std::uint8_t> f = {0x04, 5, 0, code};
    for (int i = 0; i < 4; ++i) f.push_back(std::uint8_t(arg >> (8 * i)));
    const ushort crc = CalcCS16(f.data() + 1, ushort(f.size() - 1));
    f.push_back(std::uint8_t(crc));
    f.push_back(std::uint8_t(crc >> 8));
    return f;
}

// Reads one whole answer frame; its size, 0 on a timeout.
std::size_t ReadFrame(int fd) {
    std::vector<std::uint8_t> buf;
    std::size_t want = 3;
    while (buf.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) return 0;
        std::uint8_t chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return 0;
        buf.insert(buf.end(), chunk, chunk + n);
        if (buf.size() >= 3) want = std::size_t(buf[1] | (buf[2] << 8)) + 5;
    }
    return buf.size();
}

// 100 raw memory pages of 1024 bytes (about 103 KB with the frames) at 115200 bit/s.
void BM_LineSpeed115200(benchmark::State& state) {
    fnemu::DriveOptions options;
    options.baud = 115200;
    fnemu::VirtualDrive drive(Load("default.json"), options);
    std::string error;
    if (!drive.Start(&error)) return state.SkipWithError(error.c_str());
    const int fd = open(drive.PortPath().c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    double rate = 0;
    for (auto _ : state) {
        std::size_t bytes = 0;
        const auto start = Clock::now();
        for (std::uint32_t page = 0x200; bytes < 100 * 1024; page += 4) {
            const auto f = Frame(0xA6, page);
            if (write(fd, f.data(), f.size()) != ssize_t(f.size()))
                return state.SkipWithError("write");
            const std::size_t n = ReadFrame(fd);
            if (!n) return state.SkipWithError("no answer");
            bytes += n;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        rate = bytes / seconds;
        state.SetIterationTime(seconds);
        state.SetBytesProcessed(state.bytes_processed() + std::int64_t(bytes));
    }
    const double configured = 115200 / 10.0;  // bytes per second: start, 8 data and stop bits
    state.counters["line_bytes_per_s"] = rate;
    state.counters["deviation_percent"] = 100.0 * (rate - configured) / configured;
    close(fd);
}
BENCHMARK(BM_LineSpeed115200)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
