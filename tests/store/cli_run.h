// The command-line tool run from the store tests: its output and exit status, with settings of
// its own when a test gives it a folder for them.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace store_testing {

inline std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Runs the command line tool; its stdout (and stderr when `merge`) and exit status. `home`, when
// not empty: a folder of its own for the settings (home/config) and the data (home/data, where
// the default store is); `folder`: where it runs; `environment`: "NAME=value …" for it.
struct Ran {
    int status = -1;
    std::string out;
};
inline Ran Cli(const std::string& arguments, bool merge = false,
               const std::filesystem::path& home = {}, const std::filesystem::path& folder = {},
               const std::string& environment = {}) {
    // A technician's locale: the messages are checked in their Russian words.
    std::string command = (folder.empty() ? "" : "cd " + Quote(folder.string()) + " && ") +
                          "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=ru_RU.UTF-8 " +
                          (environment.empty() ? "" : environment + " ") +
                          (home.empty() ? "" : "XDG_CONFIG_HOME=" + Quote((home / "config").string()) +
                                                   " XDG_DATA_HOME=" + Quote((home / "data").string()) + " ") +
                          Quote(TAVREL_CLI) + " " + arguments + (merge ? " 2>&1" : " 2>/dev/null");
    Ran ran;
    std::FILE* pipe = popen(command.c_str(), "r");
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) ran.out.append(buf, n);
    int status = pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

}  // namespace store_testing
