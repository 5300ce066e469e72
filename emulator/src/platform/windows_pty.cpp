// Windows has no pseudo-terminals, so the virtual drive cannot serve a port there: Open says so
// and the download commands' --demo reports it; `test --demo` serves the drive in memory
// instead. CI reaches the drive the other way round too: it runs on Linux and Wine maps a COM
// port onto its pty (scripts/test-windows).
#include <windows.h>

#include <filesystem>
#include <thread>

#include "platform/platform.h"
#include "quillet/windows_text.h"

namespace fnemu::platform {

Pty::Pty() = default;
Pty::~Pty() {
    Close();
}

bool Pty::Open(std::string* error) {
    if (error)
        *error = "Windows has no pseudo-terminals for the virtual drive's port (test --demo runs "
                 "it inside the program)";
    return false;
}

long Pty::Read(std::uint8_t*, std::size_t, Clock::time_point) {
    return -1;
}

bool Pty::Write(std::span<const std::uint8_t>) {
    return false;
}

bool Pty::SleepUntil(Clock::time_point deadline) {
    std::this_thread::sleep_until(deadline);
    return true;
}

void Pty::Wake() {}

void Pty::Close() {}

std::string ProgramDir() {
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    if (n == 0 || n >= std::size(path)) return ".";
    const std::u8string dir = std::filesystem::path(std::wstring_view(path, n)).parent_path().u8string();
    return std::string(dir.begin(), dir.end());
}

bool FileExists(const std::string& path) {
    const DWORD a = GetFileAttributesW(quillet::windows::Widen(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

namespace {

HANDLE TerminationEvent() {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI OnConsoleEvent(DWORD) {
    SetEvent(TerminationEvent());
    return TRUE;
}

}  // namespace

// Ctrl+C and closing the console stand for SIGINT and SIGTERM.
void BlockTerminationSignals() {
    TerminationEvent();
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int WaitForTerminationSignal() {
    WaitForSingleObject(TerminationEvent(), INFINITE);
    return 2;  // SIGINT
}

}  // namespace fnemu::platform
