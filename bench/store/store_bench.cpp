// The archive store's speed: importing a 250,000-document archive into SQLite and PostgreSQL
// (documents/s, peak memory), one document by (drive, number) among 5,000,000, a text search for
// a word over 1,000,000 documents, and the JSON Lines export (MB/s).
//
// The large stores take minutes to build on a small machine: they are built once, through the
// store's own import, into the cache folder (TAVREL_BENCH_CACHE, else ~/.cache/tavrel/bench;
// remove it after changing the store or the documents) and reused by later runs. Two runs at once
// wait for each other there instead of building twice. Everything else lives in a private folder.
//
// PostgreSQL: TAVREL_BENCH_PG may name a server (a libpq connection string without the database;
// each import gets a fresh database on it). Without it the benchmark starts its own server with
// tests/store/postgres_server.sh in a temporary folder and stops it at the end; without
// PostgreSQL's programs the PostgreSQL import is reported as skipped.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "archive_fixture.h"
#include "bench_folders.h"
#include "dokar/tlv_dictionary.h"
#include "store/export.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;
using namespace store_bench;

double PeakResidentMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// An archive of documents first..first+count-1 of the test drive, written to `path`.
void WriteArchive(const fs::path& path, ulong32 first, ulong32 count) {
    fs::path partial = path.string() + ".partial";
    sorrel::ArchiveFileWriter writer(partial, sorrel::FileKind::Archive);
    writer.WriteHeader(sorrel::testing::ArchiveHeader(path.filename().string(), count));
    for (ulong32 n = first; n < first + count; ++n) writer.Append(sorrel::testing::Document(n));
    writer.Finish();
    fs::rename(partial, path);
}

// The archive of the import benchmarks, kept in the cache.
fs::path ImportArchive(ulong32 count) {
    fs::path path = Cache() / ("archive-" + std::to_string(count) + ".fnc");
    CacheLock lock;
    if (!fs::exists(path)) WriteArchive(path, 1, count);
    return path;
}

std::unique_ptr<store::Store> Open(const store::Location& location) {
    std::string error;
    auto db = store::Store::Open(location, error);
    if (!db) std::fprintf(stderr, "bench_store: %s\n", error.c_str());
    return db;
}

// A SQLite store of `documents` documents of one drive, imported in archives of 250,000.
fs::path StoreOf(ulong32 documents) {
    // Named by the schema it was built with: a store built by an older program is not measured.
    fs::path path = Cache() / ("store-" + std::to_string(documents) + "-schema3.sqlite");
    CacheLock lock;
    if (fs::exists(path)) return path;
    fs::path partial = Private() / path.filename();
    {
        auto db = Open({store::Location::Engine::Sqlite, partial.string(), {}});
        if (!db) return {};
        constexpr ulong32 kPart = 250000;
        for (ulong32 first = 1; first <= documents; first += kPart) {
            std::fprintf(stderr, "bench_store: building %s: documents from %u\n",
                         path.filename().c_str(), first);
            fs::path archive = Private() / "part.fnc";
            WriteArchive(archive, first, std::min(kPart, documents - first + 1));
            store::ImportResult result;
            bool ok = db->AddFile(archive, result);
            fs::remove(archive);
            if (!ok || result.outcome != store::ImportResult::Outcome::Added) {
                std::fprintf(stderr, "bench_store: %s\n", db->Error().c_str());
                return {};
            }
        }
    }
    // Closed: the write-ahead log is folded into the file. The copy goes in under its final name
    // only when whole.
    fs::path copying = path.string() + ".partial";
    fs::copy_file(partial, copying, fs::copy_options::overwrite_existing);
    fs::rename(copying, path);
    fs::remove(partial);
    return path;
}

void Import(benchmark::State& state, store::Location::Engine engine) {
    const ulong32 count = ulong32(state.range(0));
    std::string why;
    if (engine == store::Location::Engine::Postgres && Postgres().Info(why).empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    fs::path archive = ImportArchive(count);
    fs::path file = Private() / "import.sqlite";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(file);
        fs::remove(file.string() + "-wal");
        fs::remove(file.string() + "-shm");
        store::Location location{engine, file.string(), {}};
        if (engine == store::Location::Engine::Postgres) location.target = Postgres().FreshDatabase();
        auto db = Open(location);
        state.ResumeTiming();
        store::ImportResult result;
        if (!db || !db->AddFile(archive, result) || result.documentsNew != count) {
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
BENCHMARK(ImportSqlite)->Arg(250000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ImportPostgres)->Arg(250000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

std::unique_ptr<store::Store> CachedStore(benchmark::State& state, ulong32 documents) {
    fs::path path = StoreOf(documents);
    auto db = path.empty() ? nullptr : Open({store::Location::Engine::Sqlite, path.string(), {}});
    if (!db) state.SkipWithError("the store could not be built");
    return db;
}

void Lookup(benchmark::State& state) {
    const auto documents = std::uint32_t(state.range(0));
    auto db = CachedStore(state, documents);
    if (!db) return;
    std::vector<uchar> record;
    std::uint32_t number = 1;
    const std::string fn = sorrel::testing::kFn;
    for (auto _ : state) {
        number = number * 1103515245u + 12345u;
        if (!db->Document(fn, 1 + number % documents, record)) {
            state.SkipWithError("document missing");
            return;
        }
        benchmark::DoNotOptimize(record.data());
    }
}
BENCHMARK(Lookup)->Arg(5000000)->Unit(benchmark::kMicrosecond);

void TextSearch(benchmark::State& state) {
    const auto documents = std::uint32_t(state.range(0));
    auto db = CachedStore(state, documents);
    if (!db) return;
    store::DocumentQuery query;
    // A fiscal sign: a word that one document holds (or two: the sums of the last receipts run
    // into the fiscal signs' numbers).
    std::uint32_t n = 1;
    std::vector<store::DocumentRow> rows;
    for (auto _ : state) {
        n = n * 1103515245u + 12345u;
        query.text = std::to_string(1000000 + 1 + n % documents);
        if (!db->Find(query, rows) || rows.empty() || rows.size() > 2) {
            state.SkipWithError("search failed");
            return;
        }
    }
}
BENCHMARK(TextSearch)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The first `documents` documents of the 1,000,000-document store, as `store export` writes them.
void ExportJsonl(benchmark::State& state) {
    auto db = CachedStore(state, 1000000);
    if (!db) return;
    const auto& dictionary = dokar::DefaultTagDictionary();
    store::DocumentQuery query;
    query.fn = sorrel::testing::kFn;
    query.limit = std::size_t(state.range(0));
    std::string buffer;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        bool ok = db->ForEach(query, [&](const store::DocumentRow& row, std::span<const uchar> record) {
            store::AppendDocumentJson(buffer, row.fn, row.facts, record, dictionary);
            if (buffer.size() > (1 << 16)) {
                bytes += buffer.size();
                buffer.clear();
            }
            return true;
        });
        if (!ok) {
            state.SkipWithError("export failed");
            return;
        }
        bytes += buffer.size();
        buffer.clear();
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(ExportJsonl)->Arg(200000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The private folder goes at exit, after the server has stopped (made later, destroyed earlier).
struct Cleanup {
    ~Cleanup() {
        std::error_code ec;
        fs::remove_all(Private(), ec);
    }
} cleanup;

}  // namespace
