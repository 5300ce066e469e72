// FTDI transports through the fake D2XX driver, which answers at once (zero USB latency): the
// cost of the transports themselves, and the USB round trips each answer byte needs, from
// which the time on real hardware follows (round trips x the adapter's USB turnaround, about
// 1 ms at the 16 ms latency timer with send-immediate, 125 us at best on a high-speed chip).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "fake_ftd2xx/control.h"
#include "fnemu/virtual_drive.h"
#include "linkor/TLinkor.h"
#include "linkor/frame_build.h"

namespace {

struct Fake {
    Fake() {
        setenv("TAVREL_FTD2XX", FAKE_FTD2XX_PATH, 1);
        lib = dlopen(FAKE_FTD2XX_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!lib) std::abort();
        reinterpret_cast<fake_ftd2xx_reset_fn>(dlsym(lib, "fake_ftd2xx_reset"))();
        setAnswer =
            reinterpret_cast<fake_ftd2xx_set_answer_fn>(dlsym(lib, "fake_ftd2xx_set_answer"));
        setDrive = reinterpret_cast<fake_ftd2xx_set_drive_fn>(dlsym(lib, "fake_ftd2xx_set_drive"));
        counters = reinterpret_cast<fake_ftd2xx_counters_fn>(dlsym(lib, "fake_ftd2xx_counters"));
    }
    ~Fake() { dlclose(lib); }
    FakeCounters Now() const {
        FakeCounters c{};
        counters(&c);
        return c;
    }
    void* lib;
    fake_ftd2xx_set_answer_fn setAnswer;
    fake_ftd2xx_set_drive_fn setDrive;
    fake_ftd2xx_counters_fn counters;
};

// An answer frame with `dataLen` data bytes and a valid CRC.
std::vector<uchar> Answer(std::size_t dataLen) {
    std::vector<uchar> data(dataLen);
    for (std::size_t i = 0; i < dataLen; ++i) data[i] = static_cast<uchar>(i);
    return linkor::frame::Build(0x00, data);
}

std::unique_ptr<TLinkor> Link(uchar kind) {
    FNOpts opts{};
    opts.IntfKind = kind;
    opts.ReadTimeout = 1;
    opts.WriteTimeout = 1;
    opts.BaudRate = 115200;
    opts.AdapterMode = 1;
    return std::make_unique<TLinkor>(nullptr, &opts, 0);
}

// One 0x30 command (6 bytes) answered with range(0) data bytes; per-byte USB cost reported.
void Exchange(benchmark::State& state, uchar kind) {
    Fake fake;
    const auto answer = Answer(static_cast<std::size_t>(state.range(0)));
    fake.setAnswer(answer.data(), answer.size());
    auto lnk = Link(kind);
    if (lnk->GetMistrel() != 0) {
        state.SkipWithError("the fake adapter did not open");
        return;
    }
    lnk->CommandBegin(0x04, 0x30);
    lnk->CommandFinish();
    const FakeCounters before = fake.Now();
    for (auto _ : state) {
        if (lnk->CommandExec() != 0) state.SkipWithError("exchange failed");
    }
    const FakeCounters after = fake.Now();
    const double n = static_cast<double>(state.iterations());
    const double bytes = static_cast<double>(answer.size() + lnk->GetCommandLen());
    state.counters["frames/s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["usb_writes/byte"] =
        static_cast<double>(after.writes - before.writes) / n / bytes;
    state.counters["usb_reads/byte"] = static_cast<double>(after.reads - before.reads) / n / bytes;
    state.SetBytesProcessed(static_cast<std::int64_t>(n * bytes));
}

void BM_I2cExchange(benchmark::State& state) {
    Exchange(state, 5);
}
void BM_UartExchange(benchmark::State& state) {
    Exchange(state, 21);
}
BENCHMARK(BM_I2cExchange)
    ->Arg(30)
    ->Arg(1024)
    ->Arg(30708)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UartExchange)
    ->Arg(30)
    ->Arg(1024)
    ->Arg(30708)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The status command through the fake to the virtual drive on a pty (zero delay).
void BM_I2cStatusVirtualDrive(benchmark::State& state) {
    std::string error;
    auto scenario = fnemu::LoadScenarioFile(fnemu::DefaultScenarioPath(), &error);
    fnemu::DriveOptions options;
    options.zeroDelay = true;
    if (!scenario) {
        state.SkipWithError(error.c_str());
        return;
    }
    fnemu::VirtualDrive drive(*scenario, options);
    if (!drive.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Fake fake;
    fake.setDrive(drive.PortPath().c_str());
    auto lnk = Link(5);
    for (auto _ : state) {
        lnk->CommandBegin(0x04, 0x30);
        lnk->CommandFinish();
        if (lnk->CommandExec() != 0) state.SkipWithError("exchange failed");
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_I2cStatusVirtualDrive)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
