// POSIX terminal handling for ReadSecretLine: echo is switched off only for the one line and
// restored whatever happens.
#include "secret_input.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace tavrel::cli {
namespace {

class EchoOff {
public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;  // the Enter key still ends the line visibly
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

}  // namespace

std::optional<std::string> ReadSecretLine(std::string_view prompt) {
    if (!::isatty(STDIN_FILENO)) return ReadInputLine();
    std::fprintf(stderr, "%.*s", int(prompt.size()), prompt.data());
    std::fflush(stderr);
    EchoOff quiet;
    return ReadInputLine();
}

}  // namespace tavrel::cli
