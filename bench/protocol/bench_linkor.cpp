// Exchanges per second through TLinkor and the serial transport, against a drive on a
// pseudo-terminal that answers at once (an echoing peer thread of this program).
//
// Counters: exchanges/s, answer bytes/s, process CPU per exchange (both sides of the pty: the
// exchange and the peer thread), and heap allocations per exchange (must be 0).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "linkor/TLinkor.h"
#include "linkor/frame_build.h"

// Every heap allocation of the process is counted.
namespace {
std::atomic<long> g_allocations{0};
}

// The replacement operators pair malloc with free themselves; g++ cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// An answer frame of `frameBytes` bytes in all (at least 6).
std::vector<uchar> AnswerFrame(std::size_t frameBytes) {
    std::vector<uchar> data(frameBytes - 6);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = uchar(i);
    return linkor::frame::Build(0x00, data);
}

bool ReadExact(int fd, uchar* buf, std::size_t n) {
    while (n > 0) {
        const ssize_t k = read(fd, buf, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        buf += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// Reads each command frame and answers it at once, until the line hangs up.
void Peer(int master, std::vector<uchar> answer) {
    uchar frame[16384];
    for (;;) {
        if (!ReadExact(master, frame, 3)) return;
        const std::size_t rest = (frame[1] | (frame[2] << 8)) + 2u;
        if (rest > sizeof frame - 3 || !ReadExact(master, frame + 3, rest)) return;
        for (std::size_t put = 0; put < answer.size();) {
            const ssize_t k = write(master, answer.data() + put, answer.size() - put);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) return;
            put += static_cast<std::size_t>(k);
        }
    }
}

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_Exchange(benchmark::State& state) {
    const std::size_t frameBytes = static_cast<std::size_t>(state.range(0));
    termios raw{};
    cfmakeraw(&raw);
    int master = -1, slave = -1;
    char name[128] = {};
    if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
        state.SkipWithError("openpty failed");
        return;
    }
    FNOpts opts{};
    opts.IntfKind = 1;
    opts.BaudRate = 115200;
    opts.ReadTimeout = 5;
    opts.WriteTimeout = 1;
    auto lnk = std::make_unique<TLinkor>(nullptr, &opts, 0, name);
    close(slave);  // the link holds the slave side now
    if (lnk->GetMistrel() != 0) {
        state.SkipWithError("port not opened");
        close(master);
        return;
    }
    const std::vector<uchar> answer = AnswerFrame(frameBytes);
    std::thread peer(Peer, master, answer);

    long failures = 0;
    const long allocationsBefore = g_allocations.load();
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        lnk->CommandBegin(0x04, 0x30);
        lnk->CommandFinish();
        if (lnk->CommandExec() != 0) ++failures;
    }
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const long allocations = g_allocations.load() - allocationsBefore;

    lnk.reset();  // hangs up the line, which ends the peer
    peer.join();
    close(master);

    const double n = double(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(answer.size()));
    state.counters["answer_bytes"] = double(answer.size());
    state.counters["cpu_us_per_exchange"] = cpu * 1e6 / n;
    state.counters["allocs_per_exchange"] = double(allocations) / n;
    state.counters["failures"] = double(failures);
}

// Answer frames of 6 bytes (no data) and of 1024 bytes.
BENCHMARK(BM_Exchange)->Arg(6)->Arg(1024)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
