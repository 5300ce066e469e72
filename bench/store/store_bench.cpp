// The archive store's speed: importing a 250,000-document archive (documents/s, peak memory),
// looking one document up by (drive, number) in a store of 5,000,000 documents, a text search
// over 1,000,000 documents, and the JSON Lines export (MB/s).
//
// The large stores take long to build on a small machine: they are built once and kept in the
// temporary folder (tavrel-bench-store-N.sqlite), so later runs measure at once. SQLite always;
// PostgreSQL too when TAVREL_BENCH_PG holds a libpq connection string of an empty database.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>

#include "archive_fixture.h"
#include "dokar/tlv_dictionary.h"
#include "store/export.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;

double PeakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// An archive of documents first..first+count-1, kept in the temporary folder.
fs::path ArchiveOf(ulong32 first, ulong32 count) {
    fs::path path = fs::temp_directory_path() /
                    ("tavrel-bench-archive-" + std::to_string(first) + "-" + std::to_string(count) + ".fnc");
    if (fs::exists(path)) return path;
    fs::path partial = path.string() + ".partial";
    sorrel::ArchiveFileWriter writer(partial, sorrel::FileKind::Archive);
    writer.WriteHeader(sorrel::testing::ArchiveHeader(path.filename().string(), count));
    for (ulong32 n = first; n < first + count; ++n) writer.Append(sorrel::testing::Document(n));
    writer.Finish();
    fs::rename(partial, path);
    return path;
}

std::unique_ptr<store::Store> Open(const store::Location& location) {
    std::string error;
    auto db = store::Store::Open(location, error);
    if (!db) std::fprintf(stderr, "bench_store: %s\n", error.c_str());
    return db;
}

// A SQLite store of `documents` documents (in archives of 250,000), built once.
fs::path StoreOf(ulong32 documents) {
    fs::path path = fs::temp_directory_path() / ("tavrel-bench-store-" + std::to_string(documents) + ".sqlite");
    if (fs::exists(path)) return path;
    fs::path partial = path.string() + ".partial";
    fs::remove(partial);
    {
        auto db = Open({store::Location::Engine::Sqlite, partial.string(), {}});
        constexpr ulong32 kPart = 250000;
        for (ulong32 first = 1; first <= documents; first += kPart) {
            fs::path archive = ArchiveOf(first, std::min(kPart, documents - first + 1));
            store::ImportResult result;
            db->AddFile(archive, result);
            fs::remove(archive);
        }
    }
    fs::rename(partial, path);
    fs::remove(partial.string() + "-wal");
    fs::remove(partial.string() + "-shm");
    return path;
}

void Import(benchmark::State& state, store::Location::Engine engine) {
    const char* pg = std::getenv("TAVREL_BENCH_PG");
    if (engine == store::Location::Engine::Postgres && pg == nullptr) {
        state.SkipWithError("TAVREL_BENCH_PG is not set");
        return;
    }
    const ulong32 count = ulong32(state.range(0));
    fs::path archive = ArchiveOf(1, count);
    fs::path file = fs::temp_directory_path() / "tavrel-bench-import.sqlite";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(file);
        fs::remove(file.string() + "-wal");
        auto db = Open(engine == store::Location::Engine::Sqlite
                           ? store::Location{engine, file.string(), {}}
                           : store::Location{engine, pg, {}});
        state.ResumeTiming();
        store::ImportResult result;
        if (!db || !db->AddFile(archive, result) || result.documentsNew + result.documentsKnown != count) {
            state.SkipWithError("import failed");
            return;
        }
    }
    state.counters["docs_per_s"] = benchmark::Counter(double(count) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = PeakResidentMb();
    fs::remove(file);
}

void ImportSqlite(benchmark::State& state) {
    Import(state, store::Location::Engine::Sqlite);
}
void ImportPostgres(benchmark::State& state) {
    Import(state, store::Location::Engine::Postgres);
}
BENCHMARK(ImportSqlite)->Arg(250000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ImportPostgres)->Arg(250000)->Iterations(1)->Unit(benchmark::kMillisecond);

void Lookup(benchmark::State& state) {
    auto db = Open({store::Location::Engine::Sqlite, StoreOf(ulong32(state.range(0))).string(), {}});
    std::vector<uchar> record;
    std::uint32_t number = 1;
    const std::string fn = sorrel::testing::kFn;
    for (auto _ : state) {
        number = number * 1103515245u + 12345u;
        if (!db->Document(fn, 1 + number % std::uint32_t(state.range(0)), record)) {
            state.SkipWithError("document missing");
            return;
        }
        benchmark::DoNotOptimize(record.data());
    }
}
BENCHMARK(Lookup)->Arg(5000000)->Unit(benchmark::kMicrosecond);

void TextSearch(benchmark::State& state) {
    auto db = Open({store::Location::Engine::Sqlite, StoreOf(ulong32(state.range(0))).string(), {}});
    store::DocumentQuery query;
    // One fiscal sign's word: a word that a single document holds.
    std::uint32_t n = 1;
    std::vector<store::DocumentRow> rows;
    for (auto _ : state) {
        n = n * 1103515245u + 12345u;
        query.text = std::to_string(1000000 + 1 + n % std::uint32_t(state.range(0)));
        if (!db->Find(query, rows) || rows.empty()) {
            state.SkipWithError("search failed");
            return;
        }
    }
}
BENCHMARK(TextSearch)->Arg(1000000)->Unit(benchmark::kMillisecond);

void ExportJsonl(benchmark::State& state) {
    auto db = Open({store::Location::Engine::Sqlite, StoreOf(ulong32(state.range(0))).string(), {}});
    const auto& dictionary = dokar::DefaultTagDictionary();
    store::DocumentQuery query;
    query.fn = sorrel::testing::kFn;
    std::string buffer;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        db->ForEach(query, [&](const store::DocumentRow& row, std::span<const uchar> record) {
            store::AppendDocumentJson(buffer, row.fn, row.facts, record, dictionary);
            if (buffer.size() > (1 << 16)) {
                bytes += buffer.size();
                buffer.clear();
            }
            return true;
        });
        bytes += buffer.size();
        buffer.clear();
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(ExportJsonl)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
