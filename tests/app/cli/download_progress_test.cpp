// The download commands' progress as the technician sees it: redrawn in place on a terminal, one
// line per shown update in a log file or a pipe (never one line running into the next).
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "download_progress.h"

namespace {

using tavrel::cli::DownloadProgress;

std::string Contents(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));  // unterminated: a fault the tests name
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The count at the start of a progress line ("120 документов из 3000 …").
unsigned long Done(const std::string& line) {
    return std::stoul(line);
}

TEST(DownloadProgressInAFile, EachShownUpdateIsALineOfItsOwnAtMostOnePerPercent) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        DownloadProgress progress(f);  // a file: not a terminal
        for (unsigned done = 0; done <= 3000; ++done) progress.Update(done, 3000);
        progress.End();
    }
    const std::string text = Contents(f);
    std::fclose(f);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const auto lines = Lines(text);
    // The first figures, then one line for each whole percent.
    ASSERT_EQ(lines.size(), 101u) << text;
    EXPECT_EQ(lines.front().rfind("1 документов из 3000 считано, осталось - ", 0), 0u)
        << lines.front();
    EXPECT_EQ(lines.back().rfind("3000 документов из 3000 считано", 0), 0u) << lines.back();
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(Done(lines[i]), 30 * i) << lines[i];
}

TEST(DownloadProgressInAFile, FiguresHeldBackAreWrittenAtTheEnd) {
    // A download that stops within a percent: the last count is not lost from the log.
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        DownloadProgress progress(f, "уведомлений", false);
        progress.Update(1, 1000);
        progress.Update(2, 1000);
        progress.Update(7, 1000);
        progress.Update(7, 1000);  // polled again, nothing new
        progress.End();
    }
    const auto lines = Lines(Contents(f));
    std::fclose(f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("1 уведомлений из 1000", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("7 уведомлений из 1000", 0), 0u) << lines[1];
}

TEST(DownloadProgressOnATerminal, OneLineIsRedrawnInPlace) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::FILE* tty = ::fdopen(slave, "w");
    ASSERT_NE(tty, nullptr);
    {
        DownloadProgress progress(tty);  // the pty is a terminal
        for (unsigned done = 1; done <= 3; ++done) progress.Update(done, 300);
        progress.End();
    }
    std::fclose(tty);
    std::string shown;
    char buf[4096];
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) shown.append(buf, std::size_t(n));
    ::close(master);
    // Three redraws, then the line ends (the terminal turns the newline into CR LF).
    EXPECT_EQ(shown.rfind("\r1 документов из 300", 0), 0u) << shown;
    EXPECT_NE(shown.find("\r2 документов из 300"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r3 документов из 300"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\n'), shown.size() - 1) << shown;
}

}  // namespace
