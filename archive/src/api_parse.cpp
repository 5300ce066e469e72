// The parse functions of the C interface (FNA_*_Parse and FNM_*_Parse).
#include <memory>
#include <mutex>
#include <optional>

#include "dokar/tlv_dictionary.h"
#include "parse_slot.h"
#include "parse_thread.h"
#include "sorrel/sorrel.h"

namespace sorrel {
namespace {

// The FNA_* and FNM_* parse functions all work on this slot, so one parse at a time exists for
// both kinds of file. It is empty, holds a parse (running or ended), or holds a refusal code.
// StartParse fills it only when it is empty, so a parse and a refusal never stand side by side.
struct ParseSlot {
    std::mutex mutex;
    std::unique_ptr<TParseThread> parse;
    // A start refused with 1 or 7 holds the slot with that state until the caller closes it,
    // as it closes any other parse.
    std::optional<std::int32_t> refused;
    InstallFileFinder finder;

    ~ParseSlot() { Close(); }
    bool Empty() const { return !parse && !refused; }
    // The abort request has to come before Join, which would otherwise wait for the parse to run
    // to its end. Does nothing more than clear the refusal when there is no parse. Callers other
    // than the destructor hold the mutex.
    void Close() {
        refused.reset();
        if (!parse) return;
        parse->RequestAbort();
        parse->Join();
        parse.reset();
    }
    std::int32_t Refuse(std::int32_t code) {
        refused = code;
        return code;
    }
};

ParseSlot& Slot() {
    static ParseSlot slot;
    return slot;
}

bool Empty(const char* s) {
    return s == nullptr || *s == '\0';
}

std::int32_t StartParse(FileKind kind, const char* srcFile, const char* textFile,
                        std::uint32_t* fileSize) {
    // Checked before the slot is touched, so bad arguments leave nothing for the caller to close.
    if (Empty(srcFile) || Empty(textFile) || fileSize == nullptr) return SORREL_BAD_ARGUMENTS;
    ParseSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.Empty()) return SORREL_SESSION_OPEN;
    // A finder set through SetInstallFileFinder takes the place of the default search. It runs
    // with the slot's mutex held, so it must not call back into the parse functions.
    auto installFile = slot.finder ? slot.finder() : dokar::FindInstallFile();
    if (!installFile) return slot.Refuse(SORREL_NO_SESSION);
    std::unique_ptr<TParseThread> parse;
    if (kind == FileKind::Archive)
        parse = std::make_unique<TParseArcThread>(*installFile);
    else
        parse = std::make_unique<TParseMcThread>(*installFile);
    if (parse->State() != SORREL_OK) return slot.Refuse(SORREL_NO_SESSION);
    if (std::int32_t result = parse->Open(srcFile, textFile, fileSize); result != SORREL_OK)
        return slot.Refuse(result);
    parse->Start();
    // The thread is already running here; moving the unique_ptr hands over ownership but leaves
    // the object at its address.
    slot.parse = std::move(parse);
    return SORREL_OK;
}

std::int32_t GetParseState(std::uint32_t* consumed) {
    ParseSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    // The empty slot is reported first: with nothing open, even a null `consumed` gives
    // SORREL_NO_SESSION.
    if (slot.Empty()) return SORREL_NO_SESSION;
    if (consumed == nullptr) return SORREL_BAD_ARGUMENTS;
    if (slot.refused) {
        *consumed = 0;
        return *slot.refused;
    }
    *consumed = slot.parse->Consumed();
    return slot.parse->State();
}

// Stops the thread but keeps the parse in the slot, so its state can still be read and CloseParse
// is still needed before another start. After a refused start there is no thread to stop, and the
// result is SORREL_OK.
std::int32_t AbortParse() {
    ParseSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    if (slot.Empty()) return SORREL_NO_SESSION;
    if (slot.parse) {
        slot.parse->RequestAbort();
        slot.parse->Join();
    }
    return SORREL_OK;
}

std::int32_t CloseParse() {
    ParseSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    if (slot.Empty()) return SORREL_NO_SESSION;
    slot.Close();
    return SORREL_OK;
}

}  // namespace

void SetInstallFileFinder(InstallFileFinder finder) {
    ParseSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    slot.finder = std::move(finder);
}

// Blocks until the parse thread has ended and leaves the parse in the slot. The mutex is held
// meanwhile, so an abort from another thread waits too. False when the slot is empty or holds only
// a refusal.
bool WaitParse() {
    ParseSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.parse) return false;
    slot.parse->Join();
    return true;
}

}  // namespace sorrel

using namespace sorrel;

extern "C" {

SORREL_API int32_t FNA_Start_Parse(const char* srcFile, const char* textFile, uint32_t* fileSize) {
    return StartParse(FileKind::Archive, srcFile, textFile, fileSize);
}
SORREL_API int32_t FNA_GetParseState(uint32_t* consumed) {
    return GetParseState(consumed);
}
SORREL_API int32_t FNA_Abort_Parse(void) {
    return AbortParse();
}
SORREL_API int32_t FNA_Close_Parse(void) {
    return CloseParse();
}

SORREL_API int32_t FNM_Start_Parse(const char* srcFile, const char* textFile, uint32_t* fileSize) {
    return StartParse(FileKind::Notification, srcFile, textFile, fileSize);
}
SORREL_API int32_t FNM_GetParseState(uint32_t* consumed) {
    return GetParseState(consumed);
}
SORREL_API int32_t FNM_Abort_Parse(void) {
    return AbortParse();
}
SORREL_API int32_t FNM_Close_Parse(void) {
    return CloseParse();
}

}  // extern "C"
