// One export of the archive store's documents into a file, in a worker thread with a connection
// of its own (a Store serves one thread at a time), so the window stays usable meanwhile.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "store/store.h"
#include "tavrel/store_search.h"

namespace tavrel::shell {

class ArchiveExportJob {
public:
    // Starts at once; `ended` is called on the worker thread as its last step.
    ArchiveExportJob(store::Location location, store::DocumentQuery query,
                     keeping::ExportFormat format, std::filesystem::path file,
                     std::function<void()> ended);
    // Stops a running export (its partial file is removed) and waits for the thread.
    ~ArchiveExportJob();
    ArchiveExportJob(const ArchiveExportJob&) = delete;
    ArchiveExportJob& operator=(const ArchiveExportJob&) = delete;

    void Stop() { stop_ = true; }
    // Documents written so far.
    std::size_t Count() const { return count_; }
    // Waits for the thread; whether the file was written, else why not.
    bool Finish(std::string& error);

private:
    void Run(const store::Location& location, const store::DocumentQuery& query,
             keeping::ExportFormat format, const std::filesystem::path& file);

    std::atomic<std::size_t> count_{0};
    std::atomic<bool> stop_{false};
    bool ok_ = false;    // written by the thread, read after join
    std::string error_;  // the same
    std::function<void()> ended_;
    std::thread thread_;
};

}  // namespace tavrel::shell
