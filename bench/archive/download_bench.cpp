// Archive download speed against the virtual drive on a real pty, through the C interface.
//
// - DownloadRaw_Wire/<baud>/<adapter> and DownloadDirect_Wire/<baud>/<adapter>: the drive paces
//   its bytes at the line rate and hands them to the host as the USB adapter model does (none;
//   FTDI with a 16 ms or 1 ms latency timer; CDC ACM). Efficiency is the line time of every byte
//   that crossed the line, both ways, over the time the download would take on a real line: the
//   virtual line does not pace the host's commands, so their line time is added to the measured
//   time (otherwise a download could seem faster than its own wire). The drive's counters split
//   that time: the line (its answers crossing it), the adapter (answers held back after their
//   last byte crossed), and the host (everything else: the host's work, the pty, the commands,
//   which the virtual line does not pace). Raw reading downloads a 600-document archive: at
//   115200 a drive of layout 112 (256-byte page reads, no speed change), at 921600 one that tells
//   its start pages (1024-byte reads, line raised to 921600). Direct reading reads the last 100
//   documents of the same archive on a drive of layout 105, on a line at the given speed.
// - DownloadDirect/DownloadRaw at zero delay on the 250,000-document archive: documents per
//   second (direct reading of the first 20,000 documents: a whole run takes minutes; raw reading
//   of the whole archive, which is how raw reading works) and the process's peak resident size.
// - DownloadRaw_Resume_Wire, DownloadDirect_Resume_Wire (paced, 115200) and DownloadRaw_Resume
//   (zero delay, 250,000 documents): a download cut off part of the way, run again into the same
//   file; overhead_s is the resumed run's time beyond the missing documents' share of the
//   uninterrupted run's wire time (its whole time at zero delay).
// - DownloadFull_Wire/115200/ftdi1: the raw-reading download of DownloadRaw_Wire/115200/ftdi1
//   with whole documents; exchanges and milliseconds per document (ms_per_doc: the measured time
//   and the commands' line time; DownloadRaw_Wire reports the same for the plain download).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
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
    Download(fnemu::Scenario scenario, fnemu::DriveOptions options) {
        sorrel::SetSessionFactory([this](sorrel::Family, const sorrel::SessionParams& params) {
            auto worker = sorrel::MakeArchiveWorker(params);
            worker_ = worker.get();
            return worker;
        });
        drive_ = std::make_unique<fnemu::VirtualDrive>(std::move(scenario), options);
        std::string error;
        ok_ = drive_->Start(&error) &&
              FNA_Open_Session(drive_->PortPath().c_str(), "bench", &info_) == SORREL_OK;
    }
    ~Download() {
        FNA_Close_Session();
        sorrel::SetSessionFactory(nullptr);
        // A complete download leaves only its file; one that stopped leaves its partial file and
        // checkpoint for the next Download, which resumes them.
        std::filesystem::remove(file_);
    }
    bool Ok() const { return ok_; }
    const SessionInfo& Info() const { return info_; }
    fnemu::VirtualDrive& Drive() { return *drive_; }

    // Downloads and returns the final state; `seconds` := the time from start to end.
    // `options` (SORREL_OPTION_*) make the download resumable.
    int32_t Run(uint32_t first, uint32_t count, double& seconds, bool resumable = false,
                uint32_t options = 0) {
        drive_->ClearLog();
        drive_->ResetCounters();
        const auto start = std::chrono::steady_clock::now();
        const int32_t started = resumable || options != 0
                                    ? FNA_Start_Resumable(first, count, file_.c_str(), options)
                                    : FNA_Start_Downloading(first, count, file_.c_str());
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

struct Adapter {
    const char* name;
    fnemu::AdapterSpec spec;
};
const Adapter kAdapters[] = {{"none", {fnemu::AdapterKind::None, 16}},
                             {"ftdi16", {fnemu::AdapterKind::Ftdi, 16}},
                             {"ftdi1", {fnemu::AdapterKind::Ftdi, 1}},
                             {"cdc", {fnemu::AdapterKind::Cdc, 16}}};

// The 2000-document archive cut to 600 documents: the whole matrix runs in about a minute.
fnemu::Scenario WireArchive() {
    fnemu::Scenario s =
        Load(std::string(TAVREL_SOURCE_DIR) + "/tests/archive/scenarios/archive_2000.json");
    s.generator->documents = 600;
    s.lastDocument = 600;
    return s;
}

constexpr std::uint32_t kDirectDocuments = 100;

// One download on the paced line per iteration; the counters are totals over the iterations.
void RunOnTheWire(benchmark::State& state, fnemu::Scenario s, fnemu::DriveOptions options,
                  uint32_t first, uint32_t downloadOptions = 0) {
    double seconds = 0, commands = 0, wire = 0, line = 0, adapter = 0, docs = 0, exchanges = 0;
    for (auto _ : state) {
        // A session downloads once: every run opens its own.
        Download d(s, options);
        double t = 0;
        if (!d.Ok() || d.Run(first, s.lastDocument - first + 1, t, false, downloadOptions) !=
                           SORREL_NO_MORE_DATA) {
            state.SkipWithError("download failed");
            return;
        }
        state.SetIterationTime(t);
        const fnemu::LineCounters c = d.Drive().Counters();
        using Seconds = std::chrono::duration<double>;
        seconds += t;
        commands += Seconds(c.wireIn).count();
        wire += Seconds(c.wireIn + c.wireOut).count();
        line += Seconds(c.wireOut).count();
        adapter += Seconds(c.adapterHold).count();
        docs += s.lastDocument - first + 1;
        exchanges += double(d.Drive().ReceivedCommands().size());
    }
    state.counters["efficiency"] = wire / (seconds + commands);
    state.counters["docs_per_s"] = docs / seconds;
    state.counters["exchanges_per_doc"] = exchanges / docs;
    state.counters["line_ms_per_doc"] = 1e3 * line / docs;
    state.counters["adapter_ms_per_doc"] = 1e3 * adapter / docs;
    state.counters["host_ms_per_doc"] = 1e3 * (seconds - line - adapter) / docs;
    // What a document costs on a real line: the measured time and the commands' line time.
    state.counters["ms_per_doc"] = 1e3 * (seconds + commands) / docs;
}

void DownloadRaw_Wire(benchmark::State& state, std::uint32_t baud, fnemu::AdapterSpec adapter) {
    fnemu::Scenario s = WireArchive();
    if (baud < 921600) s.startPagesProbe = false;  // layout 112: 256-byte reads, no speed change
    fnemu::DriveOptions options;  // 115200 until the download raises the line
    options.adapter = adapter;
    RunOnTheWire(state, std::move(s), options, 1);
}

void DownloadDirect_Wire(benchmark::State& state, std::uint32_t baud,
                         fnemu::AdapterSpec adapter) {
    fnemu::Scenario s = WireArchive();
    s.layout = 105;
    s.startPagesProbe = false;
    fnemu::DriveOptions options;
    options.baud = baud;
    options.adapter = adapter;
    const uint32_t first = s.lastDocument - kDirectDocuments + 1;
    RunOnTheWire(state, std::move(s), options, first);
}

// Whole documents (SORREL_OPTION_FULL_DOCUMENTS) on the drive of DownloadRaw_Wire at 115200 (layout
// 112): the raw pages, and each document's TLV with 0x45 and one 0x46 per field.
void DownloadFull_Wire(benchmark::State& state, fnemu::AdapterSpec adapter) {
    fnemu::Scenario s = WireArchive();
    s.startPagesProbe = false;
    fnemu::DriveOptions options;
    options.adapter = adapter;
    RunOnTheWire(state, std::move(s), options, 1, SORREL_OPTION_FULL_DOCUMENTS);
}

// The line speeds and adapters side by side, in one run.
const bool kWireRegistered = [] {
    for (std::uint32_t baud : {115200u, 921600u})
        for (const Adapter& a : kAdapters) {
            const std::string suffix = "/" + std::to_string(baud) + "/" + a.name;
            benchmark::RegisterBenchmark(("DownloadRaw_Wire" + suffix).c_str(), DownloadRaw_Wire,
                                         baud, a.spec)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(1);
            benchmark::RegisterBenchmark(("DownloadDirect_Wire" + suffix).c_str(),
                                         DownloadDirect_Wire, baud, a.spec)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(1);
        }
    benchmark::RegisterBenchmark("DownloadFull_Wire/115200/ftdi1", DownloadFull_Wire,
                                 fnemu::AdapterSpec{fnemu::AdapterKind::Ftdi, 1})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(1);
    return true;
}();

void RunZeroDelay(benchmark::State& state, const fnemu::Scenario& s, uint32_t first,
                  uint32_t count) {
    double seconds = 0, docs = 0;
    for (auto _ : state) {
        fnemu::DriveOptions options;
        options.zeroDelay = true;
        Download d(s, options);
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

// A download cut off at `cutAt` (0..1) of its memory reads, then run again into the same file:
// the resumed run's time against the missing documents' share of the uninterrupted download's
// wire time (on the paced line) or of its whole time (at zero delay, where the line costs
// nothing). overhead_s is what the resume costs beyond that: checking the checkpoint and the
// partial file, and taking up the reader's buffer again.
void RunResume(benchmark::State& state, const fnemu::Scenario& s, fnemu::DriveOptions options,
               double cutAt) {
    const std::uint32_t last = s.lastDocument;
    for (auto _ : state) {
        double full = 0, base = 0;
        std::uint8_t readCode = 0;  // the command that reads the documents, and how often
        std::uint32_t reads = 0;
        {
            Download d(s, options);
            if (!d.Ok() || d.Run(1, last, full, true) != SORREL_NO_MORE_DATA) {
                state.SkipWithError("uninterrupted download failed");
                return;
            }
            const fnemu::LineCounters c = d.Drive().Counters();
            using Seconds = std::chrono::duration<double>;
            base = options.zeroDelay ? full : Seconds(c.wireIn + c.wireOut).count();
            const auto frames = d.Drive().ReceivedCommands();
            for (const std::uint8_t code : {0x40, 0x63, 0xA6}) {
                const auto n = std::uint32_t(std::count_if(
                    frames.begin(), frames.end(), [&](const auto& f) { return f.code == code; }));
                if (n > reads) readCode = code, reads = n;
            }
        }
        fnemu::Scenario cut = s;
        fnemu::FaultRule rule;
        rule.kind = fnemu::FaultKind::CutLine;
        rule.command = readCode;
        rule.skip = std::uint32_t(cutAt * double(reads));
        cut.faults.push_back(rule);
        {
            Download d(cut, options);
            double t = 0;
            if (!d.Ok() || d.Run(1, last, t, true) != SORREL_DRIVE_FATAL) {
                state.SkipWithError("the cut download did not stop");
                return;
            }
        }
        Download d(s, options);
        double t = 0;
        ResumeInfo resume{};
        if (!d.Ok() || d.Run(1, last, t, true) != SORREL_NO_MORE_DATA ||
            FNA_GetResume(&resume, nullptr, 0) != SORREL_OK ||
            resume.Outcome != SORREL_RESUME_CONTINUED) {
            state.SkipWithError("the download did not resume");
            return;
        }
        state.SetIterationTime(t);
        const double missing = double(last - resume.FromDocument + 1);
        const double missingTime = base * missing / double(last);
        state.counters["missing_docs"] = missing;
        state.counters["missing_wire_s"] = missingTime;
        state.counters["resume_s"] = t;
        state.counters["overhead_s"] = t - missingTime;
    }
}

void DownloadRaw_Resume_Wire(benchmark::State& state) {
    fnemu::Scenario s = WireArchive();
    s.startPagesProbe = false;  // layout 112: 256-byte reads at 115200
    RunResume(state, s, fnemu::DriveOptions{}, 0.75);
}
BENCHMARK(DownloadRaw_Resume_Wire)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void DownloadDirect_Resume_Wire(benchmark::State& state) {
    fnemu::Scenario s = WireArchive();
    s.layout = 105;
    s.startPagesProbe = false;
    s.generator->documents = 200;
    s.lastDocument = 200;
    RunResume(state, s, fnemu::DriveOptions{}, 0.75);
}
BENCHMARK(DownloadDirect_Resume_Wire)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The 250,000-document archive cut near its end: the resume checks the whole partial file.
void DownloadRaw_Resume(benchmark::State& state) {
    fnemu::DriveOptions options;
    options.zeroDelay = true;
    RunResume(state,
              Load(std::string(TAVREL_SOURCE_DIR) + "/emulator/scenarios/archive_250k.json"),
              options, 0.99);
}
BENCHMARK(DownloadRaw_Resume)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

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
