// `tavrel-cli test --demo`: the summary block after the protocol (or before it), coloured only
// on a terminal and never with NO_COLOR set.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fnemu/virtual_drive.h"
#include "verdict_scenarios.h"

namespace {

struct Output {
    std::string text;
    int status = -1;
};

// Runs tavrel-cli with stdout on a pipe, or on a pseudo-terminal; stderr is dropped.
Output RunCli(const std::vector<std::string>& args, bool terminal, const char* noColor) {
    Output out;
    int reader = -1, writer = -1;
    if (terminal) {
        reader = posix_openpt(O_RDWR | O_NOCTTY);
        if (reader < 0 || grantpt(reader) != 0 || unlockpt(reader) != 0) return out;
        writer = open(ptsname(reader), O_RDWR | O_NOCTTY);
    } else {
        int fds[2];
        if (pipe(fds) != 0) return out;
        reader = fds[0], writer = fds[1];
    }
    if (writer < 0) return out;
    const pid_t child = fork();
    if (child == 0) {
        dup2(writer, STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        if (noColor != nullptr)
            setenv("NO_COLOR", noColor, 1);
        else
            unsetenv("NO_COLOR");
        std::vector<char*> argv{const_cast<char*>(TAVREL_CLI)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TAVREL_CLI, argv.data());
        _exit(127);
    }
    close(writer);
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0) {
            out.text.append(buffer, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;  // end of the pipe, or EIO once the terminal's last writer has gone
    }
    close(reader);
    waitpid(child, &out.status, 0);
    return out;
}

class CliSummary : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(TAVREL_CLI)) GTEST_SKIP() << "tavrel-cli is not built";
    }
};

TEST_F(CliSummary, BlockFollowsTheProtocolOrComesFirst) {
    const Output after = RunCli({"test", "--demo"}, false, nullptr);
    ASSERT_TRUE(WIFEXITED(after.status) && WEXITSTATUS(after.status) == 0) << after.text;
    const auto block = after.text.find("\n== Итог теста ==\n");
    ASSERT_NE(block, std::string::npos) << after.text;
    EXPECT_LT(after.text.find("Отчет о состоянии ФН"), block);
    EXPECT_NE(after.text.find("ФН 9999078900012345 · Фискальный режим · ФФД 1.2", block),
              std::string::npos);
    EXPECT_NE(after.text.find("  Регистрации:       [#########-] осталось 28 из 30", block),
              std::string::npos)
        << after.text.substr(block);
    EXPECT_EQ(after.text.find('\033'), std::string::npos);

    const Output first = RunCli({"test", "--demo", "--summary-first"}, false, nullptr);
    EXPECT_EQ(first.text.rfind("== Итог теста ==\n", 0), 0u) << first.text.substr(0, 200);
    EXPECT_GT(first.text.find("Отчет о состоянии ФН"), first.text.find("Документы для ОФД"));
}

TEST_F(CliSummary, ColoursOnlyOnATerminalWithoutNoColor) {
    // The demo drive has expired: healthy, with remarks.
    const Output terminal = RunCli({"test", "--demo"}, true, nullptr);
    EXPECT_NE(terminal.text.find("\033[1;33m▲ Исправен, есть замечания\033[0m"), std::string::npos)
        << terminal.text.substr(terminal.text.find("== Итог") == std::string::npos
                                    ? 0
                                    : terminal.text.find("== Итог"));
    const Output asked = RunCli({"test", "--demo"}, true, "1");
    EXPECT_NE(asked.text.find("▲ Исправен, есть замечания"), std::string::npos);
    EXPECT_EQ(asked.text.find('\033'), std::string::npos);
}

// The verdict of each kind of drive, as the window's card gives it (the same table): the line
// after the block's title, then each reason with the sign of its weight.
class CliVerdict : public CliSummary,
                   public ::testing::WithParamInterface<verdict_scenarios::Case> {};

TEST_P(CliVerdict, SummaryGivesTheVerdictAndItsReasons) {
    const verdict_scenarios::Case& c = GetParam();
    fnemu::DriveOptions options;
    options.zeroDelay = true;
    fnemu::VirtualDrive drive(verdict_scenarios::Make(c), options);
    std::string error;
    ASSERT_TRUE(drive.Start(&error)) << error;
    const Output out = RunCli({"test", "--port", drive.PortPath()}, false, nullptr);
    const int expected = c.verdict == tavrel::Verdict::NoLink ? 3 : 0;
    ASSERT_TRUE(WIFEXITED(out.status) && WEXITSTATUS(out.status) == expected) << out.text;

    const auto block = out.text.find("== Итог теста ==\n");
    ASSERT_NE(block, std::string::npos) << out.text;
    std::vector<std::string> lines;
    for (std::size_t at = block; at < out.text.size();) {
        const std::size_t end = out.text.find('\n', at);
        lines.push_back(out.text.substr(at, end - at));
        at = end == std::string::npos ? out.text.size() : end + 1;
    }
    ASSERT_GT(lines.size(), 2u);
    const char* sign = c.verdict == tavrel::Verdict::Healthy   ? "✔ "
                       : c.verdict == tavrel::Verdict::Remarks ? "▲ "
                       : c.verdict == tavrel::Verdict::Faulty  ? "✖ "
                                                               : "⊘ ";
    EXPECT_EQ(lines[1], sign + std::string(c.title));
    std::vector<std::string> reasons;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const bool fault = lines[i].starts_with("  ✖ "), remark = lines[i].starts_with("  ▲ ");
        if (!fault && !remark) break;
        reasons.push_back(lines[i].substr(std::string("  ✖ ").size()));
    }
    std::string shown;
    for (const std::string& r : reasons) shown += r + "\n";
    EXPECT_TRUE(verdict_scenarios::ReasonsMatch(reasons, c)) << shown;
}

INSTANTIATE_TEST_SUITE_P(Drives, CliVerdict, ::testing::ValuesIn(verdict_scenarios::Cases()),
                         [](const auto& info) {
                             std::string name;
                             for (char ch : std::string(info.param.what))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace
