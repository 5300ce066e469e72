#include "store_read_job.h"

namespace tavrel::shell {

StoreReadJob::StoreReadJob(store::Location location, std::function<bool(store::Store&)> read,
                           std::function<void()> ended)
    : location_(std::move(location)), ended_(std::move(ended)) {
    thread_ = std::thread([this, read = std::move(read)] { Run(read); });
}

StoreReadJob::~StoreReadJob() {
    if (thread_.joinable()) thread_.join();
}

void StoreReadJob::Run(const std::function<bool(store::Store&)>& read) {
    auto opened = store::Store::Open(location_, error_, store::Store::Access::Read);
    if (opened) {
        ok_ = read(*opened);
        if (!ok_) error_ = opened->Error();
    } else {
        error_ = "хранилище недоступно: " + error_;
    }
    if (ended_) ended_();
}

bool StoreReadJob::Finish(std::string& error) {
    if (thread_.joinable()) thread_.join();
    error = error_;
    return ok_;
}

}  // namespace tavrel::shell
