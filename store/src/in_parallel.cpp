/*
 * Shares the range out through one atomic counter: each thread claims the next block until none is
 * left, so faster threads take more blocks.
 */
#include "in_parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace store::detail {

namespace {
constexpr unsigned kMostThreads = 8;
}

void InParallel(std::size_t n, std::size_t block, std::size_t perThread,
                const std::function<void(std::size_t from, std::size_t to)>& work) {
    std::atomic<std::size_t> next{0};
    const auto take = [&] {
        for (std::size_t from; (from = next.fetch_add(block)) < n;)
            work(from, std::min(from + block, n));
    };
    // With n = 1000 and perThread = 300, at most three threads run.
    const std::size_t threads = std::clamp<std::size_t>(
        std::min<std::size_t>(n / std::max<std::size_t>(perThread, 1),
                              std::max(1u, std::thread::hardware_concurrency())),
        1, kMostThreads);
    // Joined on leaving scope, before the counter they use is destroyed.
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(take);
    take();
}

}  // namespace store::detail
