// Ctrl-C during a download: the first interrupt stops the download as an abort does, between
// documents, so that it ends with its file whole and its checkpoint written (run again, it
// continues); a second interrupt ends the program at once, as it always did.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace tavrel::cli {

class AbortOnInterrupt {
public:
    // `abort` is called once, from a thread of this object's own, at the first interrupt.
    explicit AbortOnInterrupt(std::int32_t (*abort)());
    ~AbortOnInterrupt();
    AbortOnInterrupt(const AbortOnInterrupt&) = delete;
    AbortOnInterrupt& operator=(const AbortOnInterrupt&) = delete;

private:
    std::atomic<bool> done_{false};
    std::thread watcher_;
};

}  // namespace tavrel::cli
