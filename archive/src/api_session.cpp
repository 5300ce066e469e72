// The download session functions of the C interface (FNA_* and FNM_* sessions).
#include <cstring>
#include <memory>
#include <mutex>

#include "download_resume.h"
#include "messages.h"
#include "port_name.h"
#include "quillet/codepage.h"
#include "session_worker.h"
#include "sorrel/sorrel.h"

namespace sorrel {
namespace {

constexpr std::size_t kMaxFileName = 255;
constexpr std::uint16_t kErrorExReserve = 10;  // room FNA_GetErrorEx keeps for "  ..." and NUL
constexpr char kEllipsis[] = "  ...";

// The one session of the process. Destroyed when the library is unloaded; a session the host
// left open is aborted and joined then.
struct SessionSlot {
    // Each session function that touches `worker` holds this until it returns, so those functions
    // run one at a time. Close() does not lock: CloseSession calls it with the mutex already held,
    // and std::mutex is not recursive.
    std::mutex mutex;
    std::unique_ptr<TSaveThread> worker;

    ~SessionSlot() { Close(); }
    // The order matters: the abort request comes before Join(), so that the wait does not last for
    // the rest of a download, and the worker is destroyed only after the join. Does nothing on an
    // empty slot, so the destructor can call it unconditionally.
    void Close() {
        if (!worker) return;
        worker->RequestAbort();
        worker->Join();
        worker.reset();
    }
};

// A local static is constructed once, on the first call, even when several threads make that call
// together.
SessionSlot& Slot() {
    static SessionSlot slot;
    return slot;
}

bool Empty(const char* s) {
    return s == nullptr || *s == '\0';
}

// Fills the slot and returns the new worker's state. A worker that reports an error state still
// occupies the slot and must be closed before another open succeeds; only a null worker leaves the
// slot empty.
std::int32_t OpenSession(Family family, const char* port, const char* appText, SessionInfo* info,
                         McInfo* mcInfo) {
    if (Empty(port) || Empty(appText) || info == nullptr) return SORREL_BAD_ARGUMENTS;
    auto normalized = NormalizePort(port);
    if (!normalized) return SORREL_BAD_ARGUMENTS;
    SessionSlot& slot = Slot();
    // Held from the test of the slot until the worker is stored; otherwise two simultaneous opens
    // could both find the slot empty.
    std::lock_guard lock(slot.mutex);
    if (slot.worker) return SORREL_SESSION_OPEN;
    SessionParams params;
    params.port = *normalized;
    params.appText = appText;
    auto worker = CreateSessionWorker(family, params);
    if (!worker) return SORREL_NO_SESSION;
    *info = worker->Info();
    if (mcInfo != nullptr) *mcInfo = worker->Mc();
    // Read before the move below, which leaves `worker` null.
    std::int32_t state = worker->State();
    slot.worker = std::move(worker);
    return state;
}

std::int32_t CloseSession() {
    SessionSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.worker) return SORREL_NO_SESSION;
    slot.Close();
    return SORREL_OK;
}

// Reports only whether the download could start: of the states seen right after Start(), a file
// error and the lack of data are passed on and the others become SORREL_OK. Later results are
// fetched through GetState.
std::int32_t StartDownload(Family family, DownloadRequest request) {
    SessionSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    TSaveThread* worker = slot.worker.get();
    if (worker == nullptr) return SORREL_NO_SESSION;
    // A worker runs once; and a session downloads only what its family opened it for.
    if (worker->Running() || worker->Started() || worker->GetFamily() != family)
        return SORREL_SESSION_OPEN;
    // Only the count is compared: with LastDocNumber 100, a count of 100 passes and 101 is
    // refused, whatever `first` is.
    if (family == Family::Archive && request.count > worker->Info().LastDocNumber)
        return SORREL_BAD_ARGUMENTS;
    // The session may have been opened long before, so the drive is compared again just before the
    // worker starts.
    if (worker->CheckSameDrive() != SORREL_OK) return SORREL_DRIVE_CHANGED;
    worker->Start(std::move(request));
    std::int32_t state = worker->State();
    return state == SORREL_FILE_ERROR || state == SORREL_NO_MORE_DATA ? state : SORREL_OK;
}

std::int32_t StartArchive(std::uint32_t first, std::uint32_t count, const char* fileName,
                          bool errorRecords, bool resumable = false, bool full = false) {
    // Document numbers start at 1, so 0 is refused. The name limit counts bytes, not characters.
    if (first == 0 || Empty(fileName) || std::strlen(fileName) > kMaxFileName)
        return SORREL_BAD_ARGUMENTS;
    return StartDownload(Family::Archive, {first, count, errorRecords, resumable, full, fileName});
}

// Waits for the worker with the mutex held, so other session calls block until it has stopped. The
// worker stays in the slot, where its state, error log and resume data can still be read until the
// session is closed.
std::int32_t AbortDownload() {
    SessionSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.worker) return SORREL_NO_SESSION;
    slot.worker->RequestAbort();
    slot.worker->Join();
    return SORREL_OK;
}

std::int32_t GetState(std::uint32_t* progress) {
    SessionSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.worker) return SORREL_NO_SESSION;
    if (progress == nullptr) return SORREL_BAD_ARGUMENTS;
    *progress = slot.worker->Progress();
    return slot.worker->State();
}

// Returns the state whether or not there is a message for it; without one, `buf` is left as it
// was.
std::int32_t GetLastError(MessageColumn column, char* buf, std::uint16_t size) {
    if (buf == nullptr || size == 0) return SORREL_BAD_ARGUMENTS;
    SessionSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.worker) return SORREL_NO_SESSION;
    std::int32_t state = slot.worker->State();
    auto text =
        StateMessage(column, state, slot.worker->DriveErrorName(), slot.worker->FileError());
    if (text) Utf8CopyBounded(*text, buf, size);
    return state;
}

}  // namespace
}  // namespace sorrel

using namespace sorrel;

extern "C" {

SORREL_API int32_t FNA_Open_Session(const char* port, const char* appText, SessionInfo* info) {
    return OpenSession(Family::Archive, port, appText, info, nullptr);
}

SORREL_API int32_t FNA_Close_Session(void) {
    return CloseSession();
}

SORREL_API int32_t FNA_Start_Downloading(uint32_t first, uint32_t count, const char* fileName) {
    return StartArchive(first, count, fileName, false);
}

SORREL_API int32_t FNA_Start_DownloadingEx(uint32_t first, uint32_t count, const char* fileName) {
    return StartArchive(first, count, fileName, true);
}

SORREL_API int32_t FNA_Start_Resumable(uint32_t first, uint32_t count, const char* fileName,
                                       uint32_t options) {
    constexpr uint32_t kKnown = SORREL_OPTION_ERROR_RECORDS | SORREL_OPTION_FULL_DOCUMENTS;
    // Unknown option bits are refused rather than ignored.
    if ((options & ~kKnown) != 0) return SORREL_BAD_ARGUMENTS;
    return StartArchive(first, count, fileName, options & SORREL_OPTION_ERROR_RECORDS, true,
                        options & SORREL_OPTION_FULL_DOCUMENTS);
}

// Works only between opening an archive session and starting its download.
SORREL_API int32_t FNA_FirstOfShifts(uint32_t shifts, uint32_t* first) {
    if (shifts == 0 || first == nullptr) return SORREL_BAD_ARGUMENTS;
    SessionSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    TSaveThread* worker = slot.worker.get();
    if (worker == nullptr) return SORREL_NO_SESSION;
    if (worker->Running() || worker->Started() || worker->GetFamily() != Family::Archive)
        return SORREL_SESSION_OPEN;
    return worker->FirstOfShifts(shifts, *first);
}

// `text` is optional: when it is null, only `info` is filled and `size` is ignored.
SORREL_API int32_t FNA_GetResume(ResumeInfo* info, char* text, uint16_t size) {
    if (info == nullptr || (text != nullptr && size == 0)) return SORREL_BAD_ARGUMENTS;
    SessionSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.worker) return SORREL_NO_SESSION;
    *info = slot.worker->Resume();
    if (text != nullptr) Utf8CopyBounded(ResumeText(*info), text, size);
    return SORREL_OK;
}

SORREL_API int32_t FNA_Abort_Downloading(void) {
    return AbortDownload();
}

SORREL_API int32_t FNA_GetState(uint32_t* progress) {
    return GetState(progress);
}

SORREL_API int32_t FNA_GetLastError(char* buf, uint16_t size) {
    return GetLastError(MessageColumn::Archive, buf, size);
}

// 1 means an open session with an empty error log. 0 means either logged errors or no session at
// all.
SORREL_API int32_t FNA_GetErrResult(void) {
    SessionSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    return slot.worker && slot.worker->ErrorLog().empty() ? 1 : 0;
}

SORREL_API int32_t FNA_GetErrorEx(char* buf, uint16_t size) {
    // The log is cut to size - 10 bytes: a smaller buffer has no room for it.
    if (buf == nullptr || size <= kErrorExReserve) return SORREL_BAD_ARGUMENTS;
    SessionSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.worker) return SORREL_NO_SESSION;
    std::string log = slot.worker->ErrorLog();
    // With size 100, room is 90: the copy may use 91 bytes including its NUL. For a longer log the
    // six bytes of kEllipsis, its own NUL included, then go in from buf + written, ending within
    // the reserve.
    std::size_t room = size - kErrorExReserve;
    std::size_t written = Utf8CopyBounded(log, buf, room + 1);
    if (log.size() > room) std::memcpy(buf + written, kEllipsis, sizeof kEllipsis);
    return SORREL_OK;
}

SORREL_API int32_t FNM_Open_Session(const char* port, const char* appText, SessionInfo* info,
                                    McInfo* mcInfo) {
    return OpenSession(Family::Notification, port, appText, info, mcInfo);
}

SORREL_API int32_t FNM_Close_Session(void) {
    return CloseSession();
}

SORREL_API int32_t FNM_Start_Downloading(const char* fileName) {
    if (Empty(fileName) || std::strlen(fileName) > kMaxFileName) return SORREL_BAD_ARGUMENTS;
    // The zeros stand for an unused range: StartDownload checks the count for archive sessions
    // only.
    return StartDownload(Family::Notification, {0, 0, false, false, false, fileName});
}

SORREL_API int32_t FNM_Abort_Downloading(void) {
    return AbortDownload();
}

SORREL_API int32_t FNM_GetState(uint32_t* progress) {
    return GetState(progress);
}

SORREL_API int32_t FNM_GetLastError(char* buf, uint16_t size) {
    return GetLastError(MessageColumn::Notification, buf, size);
}

}  // extern "C"
