// Windows console handling for ReadSecretLine: echo is switched off only for the one line and
// restored whatever happens; the line is read as UTF-16 from the console, so Cyrillic passwords
// arrive whole.
#include <windows.h>

#include <cstdio>
#include <string>

#include "quillet/windows_text.h"
#include "secret_input.h"

namespace tavrel::cli {
namespace {

class EchoOff {
public:
    explicit EchoOff(HANDLE in) : in_(in) {
        if (!GetConsoleMode(in_, &saved_)) return;
        active_ = SetConsoleMode(in_, (saved_ & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT) != 0;
    }
    ~EchoOff() {
        if (active_) SetConsoleMode(in_, saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    HANDLE in_;
    DWORD saved_ = 0;
    bool active_ = false;
};

}  // namespace

std::optional<std::string> ReadSecretLine(std::string_view prompt) {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) return ReadInputLine();
    std::fprintf(stderr, "%.*s", int(prompt.size()), prompt.data());
    std::fflush(stderr);
    std::wstring line;
    {
        EchoOff quiet(in);
        wchar_t buf[256];
        for (;;) {
            DWORD got = 0;
            if (!ReadConsoleW(in, buf, DWORD(std::size(buf)), &got, nullptr)) return std::nullopt;
            if (got == 0) break;
            line.append(buf, got);
            if (line.find(L'\n') != std::wstring::npos) break;
            if (line.size() > kMaxSecret) return std::nullopt;
        }
    }
    std::fputc('\n', stderr);  // the Enter key was not echoed
    line = line.substr(0, line.find_first_of(L"\r\n"));
    std::string utf8 = quillet::windows::Narrow(line);
    if (utf8.size() > kMaxSecret) return std::nullopt;
    return utf8;
}

}  // namespace tavrel::cli
