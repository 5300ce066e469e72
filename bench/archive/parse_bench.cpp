// Parse speed of Sorrel: a generated archive rendered to a text file through the C interface,
// in MB of archive per second (wall time, and processor time of the process). The peak resident
// size shows that memory stays flat as the archive grows (the parse streams record by record).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>

#include "archive_fixture.h"
#include "parse_slot.h"
#include "sorrel/sorrel.h"
#include "tlv_build.h"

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

// A receipt of format 1.2 as registers form it: a weighed item, a marked item with agent and
// supplier, the buyer, industry and operational fields, a place of settlement on two lines.
std::vector<uchar> RealReceipt(ulong32 n) {
    using namespace tlvb;
    auto item = [](bool marked, std::uint64_t price) {
        Bytes i;
        for (const Bytes& f :
             {U(1214, 4, 1), U(1212, marked ? 33 : 1, 1),
              S(1030, marked ? "Сигареты Ява" : "Огурцы"), M(1079, price),
              marked ? Q(1023, 0, 1) : Field(1023, {0x03, 0xEE, 0x00, 0x00}),
              U(2108, marked ? 0 : 11, 1), U(1199, 1, 1), M(1200, price / 6), M(1043, price)})
            i.insert(i.end(), f.begin(), f.end());
        if (marked)
            for (const Bytes& f :
                 {St(1163, {S(1305, "0104601234567890215Ju1m1S")}), U(2106, 0x0F, 1),
                  U(1222, 0x40, 1), St(1224, {S(1171, "+74951234567"), S(1225, "ООО Поставщик")}),
                  S(1226, "7709876543  ")})
                i.insert(i.end(), f.begin(), f.end());
        return Field(1059, i);
    };
    Bytes body;
    for (const Bytes& f : {U(1040, n, 4),
                           U(1012, 1797416100 + n * 60, 4),
                           S(1041, kFn),
                           Sign(1077, 1000000 + n),
                           U(1209, 4, 1),
                           S(1048, "ООО Ромашка"),
                           S(1018, "7701234567  "),
                           S(1021, "Кассир Иванова"),
                           S(1009, "г. Москва, ул. Ленина, д. 1"),
                           S(1187, "Магазин Ромашка\r\nзал 2"),
                           U(1042, n % 300, 4),
                           U(1038, n / 300 + 1, 4),
                           U(1054, 1, 1),
                           U(1055, 1, 1),
                           item(false, 3546),
                           item(true, 18900),
                           item(false, 9990),
                           M(1020, 32436),
                           M(1031, 2436),
                           M(1081, 30000),
                           M(1102, 5406),
                           S(1008, "buyer@example.com"),
                           St(1084, {S(1085, "Бонусы"), S(1086, "120")}),
                           St(1270, {U(1271, 1, 1), S(1272, "0000-1"), U(1273, 1797416100, 4)}),
                           U(2107, 0, 1)})
        body.insert(body.end(), f.begin(), f.end());
    return Field(3, body);
}

std::uint64_t WriteReceipts(const std::filesystem::path& path, ulong32 count) {
    sorrel::ArchiveFileWriter writer(path, sorrel::FileKind::Archive);
    writer.WriteHeader(ArchiveHeader(path.filename().string(), count));
    for (ulong32 n = 1; n <= count; ++n) writer.Append(RealReceipt(n));
    writer.Finish();
    return writer.Size();
}

template <std::uint64_t (*Write)(const std::filesystem::path&, ulong32)>
void Parse(benchmark::State& state) {
    sorrel::SetInstallFileFinder([] {
        return std::optional(std::filesystem::path(TAVREL_SOURCE_DIR) /
                             "companions/dokar/data/FN_install.xml");
    });
    std::filesystem::path source = TempFile("bench.fnc");
    std::filesystem::path text = TempFile("bench.txt");
    std::uint64_t size = Write(source, ulong32(state.range(0)));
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

void ParseArchive(benchmark::State& state) {
    Parse<WriteArchive>(state);
}

void ParseReceipts(benchmark::State& state) {
    Parse<WriteReceipts>(state);
}

BENCHMARK(ParseArchive)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Receipts with their items, as real registers form them (about 700 bytes each).
BENCHMARK(ParseReceipts)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
