// One read of the archive store in a worker thread with a connection of its own (a Store serves
// one thread at a time, and a store across the network may take its time), so that the window
// never waits for it.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "store/store.h"

namespace tavrel::shell {

class StoreReadJob {
public:
    // Starts at once: opens the store at `location` for reading and runs `read` on it, which
    // returns false when the store failed. `ended` is called on the worker thread as its last
    // step. What `read` writes belongs to the caller after Finish.
    StoreReadJob(store::Location location, std::function<bool(store::Store&)> read,
                 std::function<void()> ended);
    // Waits for the thread.
    ~StoreReadJob();
    StoreReadJob(const StoreReadJob&) = delete;
    StoreReadJob& operator=(const StoreReadJob&) = delete;

    // The store read.
    const store::Location& Location() const { return location_; }
    // Waits for the thread; whether the read succeeded, else why not.
    bool Finish(std::string& error);

private:
    void Run(const std::function<bool(store::Store&)>& read);

    store::Location location_;
    bool ok_ = false;    // written by the thread, read after join
    std::string error_;  // the same
    std::function<void()> ended_;
    std::thread thread_;
};

}  // namespace tavrel::shell
