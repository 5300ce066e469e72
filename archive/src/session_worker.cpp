#include "session_worker.h"

#include <cerrno>
#include <chrono>
#include <utility>

#include "drive_connection.h"
#include "drive_text.h"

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

TSaveThread::TSaveThread(Family family) : family_(family) {}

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
        resume_ = ResumeInfo{};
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

ResumeInfo TSaveThread::Resume() const {
    std::lock_guard lock(mutex_);
    return resume_;
}

void TSaveThread::SetResume(const ResumeInfo& resume) {
    std::lock_guard lock(mutex_);
    resume_ = resume;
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

std::optional<DriveStatus> TSaveThread::OpenDrive(const SessionParams& params,
                                                  const std::function<void()>& afterLayout) {
    connection_ = std::make_unique<DriveConnection>(params.port, params.link);
    if (!connection_->Ok()) {
        SetState(SORREL_PORT_ERROR);
        return std::nullopt;
    }
    TLinkor& fn = connection_->Drive();
    std::uint8_t layoutFirst = 0;
    char layoutText[64] = {};
    if (short rc = fn.DOKAR_6C(layoutText, &layoutFirst, &layout_); rc != 0) {
        DriveFailed(rc);
        return std::nullopt;
    }
    if (afterLayout) afterLayout();
    // The drive needs a moment after the layout queries before the status commands.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    DriveStatus status;
    uchar shiftState = 0, regsLeft = 0;
    char number[Cp866Utf8Capacity(16)] = {};
    ulong32 lastDoc = 0;
    TDateTime validTo{};
    short rc = fn.DOKAR_30(0, &status.phase, nullptr, nullptr, &shiftState, nullptr, nullptr,
                           number, &lastDoc);
    if (rc == 0)
        rc = connection_->Dokar().GetLastSessParam(&shiftState, &status.lastShift, nullptr);
    if (rc == 0) rc = fn.DOKAR_32(&validTo, &regsLeft, &status.registrations);
    if (rc != 0) {
        DriveFailed(rc);
        return std::nullopt;
    }
    status.lastDoc = lastDoc;
    fnNumber_ = TrimRight(number);
    return status;
}

std::uint32_t TSaveThread::FirstQueuedDocument() {
    ulong32 queued = 0;
    if (connection_->Drive().DOKAR_20(nullptr, nullptr, nullptr, &queued, nullptr) != 0) queued = 0;
    return queued;
}

void TSaveThread::DriveFailed(short code) {
    SetDriveErrorName(connection_->ErrorName(code));
    SetState(SORREL_DRIVE_FATAL);
}

std::int32_t TSaveThread::CheckSameDrive() {
    return connection_ && connection_->HoldsDrive(fnNumber_) ? SORREL_OK : SORREL_DRIVE_CHANGED;
}

std::int32_t TSaveThread::FirstOfShifts(std::uint32_t, std::uint32_t& first) {
    first = 1;
    return SORREL_SESSION_OPEN;
}

void SetSessionFactory(SessionFactory factory) {
    Factory() = factory ? std::move(factory) : DefaultSessionFactory();
}

std::unique_ptr<TSaveThread> CreateSessionWorker(Family family, const SessionParams& params) {
    return Factory() ? Factory()(family, params) : nullptr;
}

}  // namespace sorrel
