#include "session_worker.h"

#include <cerrno>
#include <utility>

namespace sorrel {

namespace {

constexpr std::size_t kLogLimit = 1024;  // characters, not bytes: the messages are Russian

// Characters of UTF-8 text: every byte that does not continue a character.
std::size_t Characters(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

SessionFactory& Factory() {
    static SessionFactory factory = DefaultSessionFactory();
    return factory;
}

}  // namespace

TSaveThread::~TSaveThread() {
    // The owner joins first (Execute belongs to the derived object); this only keeps a forgotten
    // thread from terminating the process.
    RequestAbort();
    Join();
}

void TSaveThread::Start(DownloadRequest request) {
    request_ = std::move(request);
    {
        std::lock_guard lock(mutex_);
        underWay_ = false;
    }
    running_.store(true);
    thread_ = std::thread(&TSaveThread::Run, this);
    std::unique_lock lock(mutex_);
    underWayChanged_.wait(lock, [this] { return underWay_; });
}

void TSaveThread::Run() {
    Execute();
    running_.store(false);
    SignalUnderWay();
}

void TSaveThread::SignalUnderWay() {
    {
        std::lock_guard lock(mutex_);
        underWay_ = true;
    }
    underWayChanged_.notify_all();
}

void TSaveThread::Join() {
    if (thread_.joinable()) {
        thread_.join();
        finished_ = true;
    }
}

std::string TSaveThread::ErrorLog() const {
    std::lock_guard lock(mutex_);
    return errorLog_;
}

std::string TSaveThread::DriveErrorName() const {
    std::lock_guard lock(mutex_);
    return driveErrorName_;
}

void TSaveThread::SetDriveErrorName(std::string name) {
    std::lock_guard lock(mutex_);
    driveErrorName_ = std::move(name);
}

void TSaveThread::FileFailed(int error) {
    SetFileError(std::uint32_t(error != 0 ? error : EIO));
    SetState(SORREL_FILE_ERROR);
}

void TSaveThread::AppendLog(std::string_view message) {
    std::lock_guard lock(mutex_);
    if (logCharacters_ >= kLogLimit) return;
    errorLog_ += message;
    errorLog_ += "\n\r";
    logCharacters_ += Characters(message) + 2;
}

void TSaveThread::ClearLog() {
    std::lock_guard lock(mutex_);
    errorLog_.clear();
    logCharacters_ = 0;
}

void SetSessionFactory(SessionFactory factory) {
    Factory() = factory ? std::move(factory) : DefaultSessionFactory();
}

std::unique_ptr<TSaveThread> CreateSessionWorker(Family family, const SessionParams& params) {
    return Factory() ? Factory()(family, params) : nullptr;
}

}  // namespace sorrel
