// GOST R 34.11-94 (test parameters): our hasher and, when available, librhash's, over the same
// buffers in the same run. Bytes per second are the figure to compare.
#include <benchmark/benchmark.h>

#include <vector>

#include "tavrel/documents/certificate.h"
#include "tavrel/documents/gost3411.h"

#ifdef TAVREL_HAVE_RHASH
#include <rhash.h>
#endif

namespace {

using namespace tavrel::documents;

std::vector<std::uint8_t> Data(std::size_t size) {
    std::vector<std::uint8_t> d(size);
    for (std::size_t i = 0; i < size; ++i) d[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return d;
}

void BM_Gost3411(benchmark::State& state) {
    const auto data = Data(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Gost3411Hash(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Gost3411)->Arg(64)->Arg(4096)->Arg(1 << 20);

// The file certificate's keyed hash: one extra compression before the message.
void BM_Gost3411Keyed(benchmark::State& state) {
    const auto data = Data(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Gost3411 h;
        h.Mix(GostBlock(kDefaultCertificateConstant));
        h.Update(data);
        benchmark::DoNotOptimize(h.Digest());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Gost3411Keyed)->Arg(4096);

#ifdef TAVREL_HAVE_RHASH
void BM_RhashGost94(benchmark::State& state) {
    rhash_library_init();
    const auto data = Data(static_cast<std::size_t>(state.range(0)));
    unsigned char digest[32];
    for (auto _ : state) {
        rhash_msg(RHASH_GOST94, data.data(), data.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RhashGost94)->Arg(64)->Arg(4096)->Arg(1 << 20);
#endif

}  // namespace
