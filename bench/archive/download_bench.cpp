// Archive download speed against the virtual drive on a real pty, through the C interface.
//
// - DownloadRaw_Wire/<baud>: the drive paces its bytes at the line rate; efficiency is the ideal
//   time of the bytes the download moved (10 bit times each: every command frame, and every
//   answer frame counted at its smallest size except the page reads, which are counted whole)
//   over the time the download took. 115200: a drive of layout 112 (256-byte page reads, no
//   speed change); 921600: a drive that tells its start pages (1024-byte reads, line raised to
//   921600).
// - DownloadDirect/DownloadRaw at zero delay on the 250,000-document archive: documents per
//   second (direct reading of the first 20,000 documents: a whole run takes minutes; raw reading
//   of the whole archive, which is how raw reading works) and the process's peak resident size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "fnemu/scenario.h"
#include "fnemu/virtual_drive.h"
#include "session_worker.h"
#include "sorrel/sorrel.h"
#include "workers.h"

namespace {

constexpr std::size_t kFrame = 6;  // start byte, length, code, CRC

double PeakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

fnemu::Scenario Load(const std::string& path) {
    std::string error;
    auto s = fnemu::LoadScenarioFile(path, &error);
    return s ? *s : fnemu::Scenario{};
}

std::filesystem::path TempFile() {
    static const unsigned run = std::random_device{}();
    return std::filesystem::temp_directory_path() /
           ("bench_download_" + std::to_string(run) + ".fnc");
}

// One download session on a drive; the worker is kept to wait for its end.
class Download {
public:
    Download(fnemu::Scenario scenario, bool zeroDelay) {
        sorrel::SetSessionFactory([this](sorrel::Family, const sorrel::SessionParams& params) {
            auto worker = sorrel::MakeArchiveWorker(params);
            worker_ = worker.get();
            return worker;
        });
        fnemu::DriveOptions options;
        options.zeroDelay = zeroDelay;
        drive_ = std::make_unique<fnemu::VirtualDrive>(std::move(scenario), options);
        std::string error;
        ok_ = drive_->Start(&error) &&
              FNA_Open_Session(drive_->PortPath().c_str(), "bench", &info_) == SORREL_OK;
    }
    ~Download() {
        FNA_Close_Session();
        sorrel::SetSessionFactory(nullptr);
        std::filesystem::remove(file_);
    }
    bool Ok() const { return ok_; }
    const SessionInfo& Info() const { return info_; }
    fnemu::VirtualDrive& Drive() { return *drive_; }

    // Downloads and returns the final state; `seconds` := the time from start to end.
    int32_t Run(uint32_t first, uint32_t count, double& seconds) {
        drive_->ClearLog();
        const auto start = std::chrono::steady_clock::now();
        const int32_t started = FNA_Start_Downloading(first, count, file_.c_str());
        if (started != SORREL_OK && started != SORREL_NO_MORE_DATA) return started;
        worker_->Join();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        uint32_t progress = 0;
        return FNA_GetState(&progress);
    }

private:
    std::unique_ptr<fnemu::VirtualDrive> drive_;
    sorrel::TSaveThread* worker_ = nullptr;
    SessionInfo info_{};
    bool ok_ = false;
    std::filesystem::path file_ = TempFile();
};

// Bytes on the wire of the commands the drive received: frames exactly, answers at their frame
// size plus the page bytes of page reads (a lower bound for the rest).
double WireBytes(const fnemu::VirtualDrive& drive) {
    double bytes = 0;
    for (const auto& c : drive.ReceivedCommands()) {
        bytes += double(kFrame + c.data.size()) + kFrame;
        if (c.code == 0x63) bytes += 256;
        if (c.code == 0xA6) bytes += 1024;
    }
    return bytes;
}

void DownloadRaw_Wire(benchmark::State& state) {
    const auto baud = std::uint32_t(state.range(0));
    fnemu::Scenario s =
        Load(std::string(TAVREL_SOURCE_DIR) + "/tests/archive/scenarios/archive_2000.json");
    if (baud < 921600) s.startPagesProbe = false;  // layout 112: 256-byte reads, no speed change
    double seconds = 0, ideal = 0, total = 0;
    for (auto _ : state) {
        // A session downloads once: every run opens its own.
        Download d(s, /*zeroDelay=*/false);
        double t = 0;
        if (!d.Ok() || d.Run(1, d.Info().LastDocNumber, t) != SORREL_NO_MORE_DATA) {
            state.SkipWithError("download failed");
            return;
        }
        state.SetIterationTime(t);
        seconds += t;
        ideal += WireBytes(d.Drive()) * 10.0 / baud;
        total += d.Info().LastDocNumber;
    }
    state.counters["efficiency"] = ideal / seconds;
    state.counters["docs_per_s"] = total / seconds;
}
BENCHMARK(DownloadRaw_Wire)
    ->Arg(115200)
    ->Arg(921600)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void RunZeroDelay(benchmark::State& state, const fnemu::Scenario& s, uint32_t first,
                  uint32_t count) {
    double seconds = 0, docs = 0;
    for (auto _ : state) {
        Download d(s, /*zeroDelay=*/true);
        double t = 0;
        if (!d.Ok() || d.Run(first, count, t) != SORREL_NO_MORE_DATA) {
            state.SkipWithError("download failed");
            return;
        }
        state.SetIterationTime(t);
        seconds += t;
        docs += double(d.Info().LastDocNumber - first + 1);
    }
    state.counters["docs_per_s"] = docs / seconds;
    state.counters["documents"] = docs / double(state.iterations());
    state.counters["peak_rss_MB"] = PeakResidentMb();
}

void DownloadDirect(benchmark::State& state) {
    fnemu::Scenario s =
        Load(std::string(TAVREL_SOURCE_DIR) + "/emulator/scenarios/archive_250k.json");
    s.layout = 105;
    s.startPagesProbe = false;
    const auto count = uint32_t(state.range(0));
    // Direct reading stops at the count: the last `count` documents are read.
    const uint32_t first = s.lastDocument - count + 1;
    RunZeroDelay(state, s, first, count);
}
BENCHMARK(DownloadDirect)->Arg(20000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void DownloadRaw(benchmark::State& state) {
    fnemu::Scenario s =
        Load(std::string(TAVREL_SOURCE_DIR) + "/emulator/scenarios/archive_250k.json");
    RunZeroDelay(state, s, 1, 250000);
}
BENCHMARK(DownloadRaw)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
