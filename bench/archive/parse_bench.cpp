// Parse speed of Sorrel: a generated archive rendered to a text file through the C interface,
// in MB of archive per second (wall time, and processor time of the process). The peak resident
// size shows that memory stays flat as the archive grows (the parse streams record by record).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>

#include "archive_fixture.h"
#include "parse_slot.h"
#include "sorrel/sorrel.h"

namespace {

using namespace sorrel::testing;

double PeakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Processor seconds of the whole process (the parse thread does the work; the caller waits).
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void ParseArchive(benchmark::State& state) {
    sorrel::SetInstallFileFinder([] {
        return std::optional(std::filesystem::path(TAVREL_SOURCE_DIR) /
                             "companions/dokar/data/FN_install.xml");
    });
    std::filesystem::path source = TempFile("bench.fnc");
    std::filesystem::path text = TempFile("bench.txt");
    std::uint64_t size = WriteArchive(source, ulong32(state.range(0)));
    double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        uint32_t fileSize = 0;
        if (FNA_Start_Parse(source.c_str(), text.c_str(), &fileSize) != SORREL_OK) {
            state.SkipWithError("parse did not start");
            break;
        }
        sorrel::WaitParse();
        FNA_Close_Parse();
    }
    double cpu = ProcessCpuSeconds() - cpuBefore;
    state.SetBytesProcessed(std::int64_t(state.iterations() * size));
    // Wall time suffers on a busy machine; the processor time tells the parse's own speed.
    if (cpu > 0) state.counters["cpu_MB_per_s"] = double(state.iterations() * size) / cpu / 1e6;
    state.counters["archive_MB"] = double(size) / (1024.0 * 1024.0);
    state.counters["text_MB"] = double(std::filesystem::file_size(text)) / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = PeakResidentMb();
    std::filesystem::remove(source);
    std::filesystem::remove(text);
}

BENCHMARK(ParseArchive)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
