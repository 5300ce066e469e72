// The fnemu program: port path on the first line, serving until SIGTERM, clear failures.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "host_link.h"

namespace fnemu {
namespace {

const std::string kProgram = std::string(TAVREL_BINARY_DIR) + "/bin/fnemu";

struct Child {
    pid_t pid = -1;
    std::FILE* out = nullptr;
};

Child Spawn(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv = {const_cast<char*>(kProgram.c_str())};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(kProgram.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    return {pid, fdopen(fds[0], "r")};
}

int Wait(Child& c) {
    int status = 0;
    waitpid(c.pid, &status, 0);
    if (c.out) std::fclose(c.out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Program, PrintsThePortServesAndStopsOnSigterm) {
    Child c =
        Spawn({"--scenario", std::string(TAVREL_SOURCE_DIR) + "/emulator/scenarios/default.json",
               "--zero-delay"});
    ASSERT_GT(c.pid, 0);
    char line[256] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, c.out));
    std::string path(line);
    path.erase(path.find_last_not_of("\r\n") + 1);
    EXPECT_EQ(path.rfind("/dev/", 0), 0u) << path;
    {
        test::HostLink host(path);
        ASSERT_TRUE(host.ok());
        auto a = host.Exchange(0x31);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->code, 0);
    }
    kill(c.pid, SIGTERM);
    EXPECT_EQ(Wait(c), 0);
}

TEST(Program, FailuresAndUsage) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"--bogus"}, 2},
        {{"--baud", "fast"}, 2},
        {{"--adapter", "usb"}, 2},
        {{"--adapter", "ftdi:0"}, 2},
        {{"--adapter", "ftdi:300"}, 2},
        {{"--scenario", "/nonexistent/s.json"}, 1},
        {{"--help"}, 0},
    };
    for (const auto& k : cases) {
        Child c = Spawn(k.args);
        ASSERT_GT(c.pid, 0);
        EXPECT_EQ(Wait(c), k.status) << k.args[0];
    }
}

}  // namespace
}  // namespace fnemu
