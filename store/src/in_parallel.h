// Work over many independent items on a few threads: the fleet's pages split and its lines
// unpacked, where one thread would leave the machine's other cores idle.
#pragma once
#include <cstddef>
#include <functional>

namespace store::detail {

// Calls `work(from, to)` for blocks of [0, n), `block` items each, taken in turn by up to eight
// threads, the caller's among them; one thread for each `perThread` items at most. Each item is
// in one block only: `work` may write what belongs to its items without a lock.
void InParallel(std::size_t n, std::size_t block, std::size_t perThread,
                const std::function<void(std::size_t from, std::size_t to)>& work);

}  // namespace store::detail
