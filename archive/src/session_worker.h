// The download worker behind a Sorrel session: the seam where the archive and notification
// download threads plug in. The C interface (api_session.cpp) only talks to this class.
//
// A worker is made by the session factory when a session opens; its constructor connects to the
// drive and reads what the download needs, leaving 0, 4, 6 (or 10 for notifications) in the
// state and the drive data in Info()/Mc(). Start() runs Execute() once on a thread of its own;
// the caller polls State() and Progress(); RequestAbort() asks Execute to stop between
// documents; Join() waits for it. The owner joins before destroying a worker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "linkor/FNOpts.h"
#include "sorrel/sorrel.h"

namespace sorrel {

class DriveConnection;

enum class Family { Archive, Notification };

// What a session is opened with.
struct SessionParams {
    std::string port;     // "COMn" (upper case) or a device path
    std::string appText;  // application name and version, UTF-8
    // Another way to the drive than the serial port (an FTDI adapter through its vendor
    // library); not reachable through the C interface, which always names a serial port.
    std::optional<FNOpts> link;
};

// What a download is started with (archive sessions use all of it, notifications the file name).
struct DownloadRequest {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool errorRecords = false;  // FNA_Start_DownloadingEx
    bool resumable = false;     // FNA_Start_Resumable: keeps a checkpoint, continues one
    bool fullDocuments = false; // SORREL_OPTION_FULL_DOCUMENTS: each document's whole TLV
    std::string fileName;       // at most 255 bytes
};

// What the opening of every download reads from the drive.
struct DriveStatus {
    std::uint8_t phase = 0;          // life phase
    std::uint16_t lastShift = 0;     // number of the last shift
    std::uint8_t registrations = 0;  // registrations made
    std::uint32_t lastDoc = 0;       // number of the last document
};

class TSaveThread {
public:
    explicit TSaveThread(Family family);
    virtual ~TSaveThread();
    TSaveThread(const TSaveThread&) = delete;
    TSaveThread& operator=(const TSaveThread&) = delete;

    Family GetFamily() const { return family_; }
    const SessionInfo& Info() const { return info_; }
    const McInfo& Mc() const { return mc_; }

    std::int32_t State() const { return state_.load(); }
    std::uint32_t Progress() const { return progress_.load(); }
    bool Running() const { return running_.load(); }
    bool Started() const { return thread_.joinable() || finished_; }

    // Checks, from the caller's thread before the start, that the drive connected now is the
    // one the session opened: 0, or SORREL_DRIVE_CHANGED.
    virtual std::int32_t CheckSameDrive();
    // Archive sessions, from the caller's thread before the start: `first` := the first
    // document of the drive's last `shifts` shifts (1 when it has no more). 0, 6 when the drive
    // could not be read (the session's state stays), or the session's own failed state; 2 for
    // a notification session.
    virtual std::int32_t FirstOfShifts(std::uint32_t shifts, std::uint32_t& first);

    // Runs the download once with `request`; returns when the worker has signalled that it is
    // under way (SignalUnderWay) or has ended, so that an early failure shows in State().
    void Start(DownloadRequest request);
    void RequestAbort() { abort_.store(true); }
    // Waits for the worker's thread to end (no-op when it never started).
    void Join();

    // The accumulated per-document error messages (each followed by LF CR).
    std::string ErrorLog() const;
    // For the state messages: the name of the drive error behind state 6 (empty for none) and
    // the operating system's error number behind state 7.
    std::string DriveErrorName() const;
    std::uint32_t FileError() const { return fileError_.load(); }
    // How a resumable download began (all zero for the others); set before the start returns.
    ResumeInfo Resume() const;

protected:
    // The download; runs on the worker thread. Reads request_.
    virtual void Execute() = 0;

    // Tells Start that the file exists and the first step ran (or failed).
    void SignalUnderWay();
    bool AbortRequested() const { return abort_.load(); }
    void ClearAbort() { abort_.store(false); }
    void SetState(std::int32_t state) { state_.store(state); }
    void SetProgress(std::uint32_t progress) { progress_.store(progress); }
    void SetFileError(std::uint32_t error) { fileError_.store(error); }
    void SetDriveErrorName(std::string name);
    void SetResume(const ResumeInfo& resume);
    // State 7, keeping the system's error number for the message (EIO when it gave none).
    void FileFailed(int error);
    // Appends `message` and LF CR while the log is shorter than 1024 characters; drops it
    // otherwise.
    void AppendLog(std::string_view message);
    void ClearLog();

    // The opening step both downloads share: connects to the drive of `params` (state 4 when the
    // link does not open), asks for the archive layout code (state 6 when that fails), runs
    // `afterLayout` (the archive asks for its pages there), gives the drive a moment, then reads
    // the life phase, drive number, last document, last shift and registrations made (state 6
    // when any fails). Nothing when the opening failed.
    std::optional<DriveStatus> OpenDrive(const SessionParams& params,
                                         const std::function<void()>& afterLayout = {});
    // The first document waiting for the operator's confirmation; 0 when it cannot be read.
    std::uint32_t FirstQueuedDocument();
    // State 6 naming the drive error `code` (no name for 0: the archive's structure).
    void DriveFailed(short code);
    DriveConnection& Connection() { return *connection_; }
    std::uint8_t LayoutCode() const { return layout_; }
    const std::string& FnNumber() const { return fnNumber_; }

    SessionInfo info_{};  // filled by the constructor of the derived worker
    McInfo mc_{};
    DownloadRequest request_;
    std::uint8_t layout_ = 0;  // archive layout code (OpenDrive; the archive may raise it)

private:
    void Run();

    const Family family_;
    std::atomic<std::int32_t> state_{0};
    std::atomic<std::uint32_t> progress_{0};
    std::atomic<bool> abort_{false};
    std::atomic<bool> running_{false};
    std::atomic<std::uint32_t> fileError_{0};
    bool finished_ = false;  // caller's thread only: Join has reaped the thread

    mutable std::mutex mutex_;  // guards the texts, the resume outcome and the under-way signal
    std::condition_variable underWayChanged_;
    bool underWay_ = false;
    std::string errorLog_;
    std::size_t logCharacters_ = 0;  // characters of errorLog_
    std::string driveErrorName_;
    ResumeInfo resume_{};

    std::unique_ptr<DriveConnection> connection_;  // OpenDrive; none in scripted workers
    std::string fnNumber_;                         // 16 characters, trailing blanks removed

    std::thread thread_;
};

// Makes the worker of a new session; null when it cannot be made.
using SessionFactory =
    std::function<std::unique_ptr<TSaveThread>(Family family, const SessionParams& params)>;

// The factory that sessions use. The download workers install theirs; tests install fakes.
// Not to be changed while a session is being opened.
void SetSessionFactory(SessionFactory factory);
std::unique_ptr<TSaveThread> CreateSessionWorker(Family family, const SessionParams& params);

// The factory of this build (worker_factory.cpp).
SessionFactory DefaultSessionFactory();

}  // namespace sorrel
