#include "interrupt.h"

#include <chrono>
#include <csignal>

namespace tavrel::cli {
namespace {

// A lock-free atomic is what a signal handler may touch.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
    interrupted.store(true);
    std::signal(SIGINT, SIG_DFL);  // the next one ends the program
}

}  // namespace

AbortOnInterrupt::AbortOnInterrupt(std::int32_t (*abort)()) {
    interrupted.store(false);
    std::signal(SIGINT, OnInterrupt);
    // The library's abort waits for the worker and takes its lock: not for a signal handler.
    watcher_ = std::thread([this, abort] {
        while (!done_.load()) {
            if (interrupted.load()) {
                abort();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
}

AbortOnInterrupt::~AbortOnInterrupt() {
    done_.store(true);
    watcher_.join();
    std::signal(SIGINT, SIG_DFL);
}

}  // namespace tavrel::cli
