#include "archive_export_job.h"

namespace tavrel::shell {

ArchiveExportJob::ArchiveExportJob(store::Location location, store::DocumentQuery query,
                                   keeping::ExportFormat format, std::filesystem::path file,
                                   std::function<void()> ended)
    : ended_(std::move(ended)) {
    thread_ = std::thread([this, location = std::move(location), query = std::move(query), format,
                           file = std::move(file)] { Run(location, query, format, file); });
}

ArchiveExportJob::~ArchiveExportJob() {
    Stop();
    if (thread_.joinable()) thread_.join();
}

void ArchiveExportJob::Run(const store::Location& location, const store::DocumentQuery& query,
                           keeping::ExportFormat format, const std::filesystem::path& file) {
    auto opened = store::Store::Open(location, error_);
    if (opened) {
        std::size_t count = 0;
        ok_ = keeping::ExportDocuments(*opened, query, format, file, count, error_,
                                       [this](std::size_t done) {
                                           count_ = done;
                                           return !stop_;
                                       });
    } else {
        error_ = "хранилище недоступно: " + error_;
    }
    if (ended_) ended_();
}

bool ArchiveExportJob::Finish(std::string& error) {
    if (thread_.joinable()) thread_.join();
    error = error_;
    return ok_;
}

}  // namespace tavrel::shell
