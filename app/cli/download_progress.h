// The tail of a download command (archive, notifications): the progress line while the session
// runs (how many items are done of how many, and an estimate of the seconds left from the pace
// so far), the wait for its end, and the file it must not overwrite.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tavrel::cli {

// Seconds left for `left` items when `done` took `elapsedSeconds`: the elapsed time is rounded
// to hundredths and counts as at least one second; 0 while nothing is done.
// 30 done of 300 after 10 s: 270 * 10 / 30 = 90.
std::uint64_t EstimateSecondsLeft(double elapsedSeconds, std::uint64_t done, std::uint64_t left);

// "30 документов из 300 считано, осталось - 90 секунд"; `noun` names the items in the
// genitive plural ("документов", "уведомлений").
std::string ProgressText(std::uint64_t done, std::uint64_t total, std::uint64_t secondsLeft,
                         const char* noun = "документов");

// A duration as HH:MM:SS (hours not wrapped at 24).
std::string FormatDuration(std::chrono::seconds duration);

// The progress of a download on a stream. On a terminal one line is kept up to date (carriage
// return, no newline until End); written to a file or a pipe (a log, a CI job) each update that
// is shown is a line of its own, at most one for each whole percent and otherwise one a second,
// and End writes the last figures when they were held back. The estimate runs from the moment
// of construction.
class DownloadProgress {
public:
    // The stream's kind decides the form (IsTerminal).
    explicit DownloadProgress(std::FILE* out, const char* noun = "документов");
    DownloadProgress(std::FILE* out, const char* noun, bool terminal);
    // Shows `done` of `total`; nothing is shown while done is 0.
    void Update(std::uint64_t done, std::uint64_t total);
    // Ends the line, when one was shown.
    void End();
    // Time since construction.
    std::chrono::seconds Elapsed() const;

private:
    using Clock = std::chrono::steady_clock;
    bool LineIsDue(std::uint64_t done, std::uint64_t total, Clock::time_point now) const;
    void WriteLine(const std::string& text);

    std::FILE* out_;
    const char* noun_;
    bool terminal_;
    Clock::time_point start_;
    std::size_t shownWidth_ = 0;  // terminal: the width of the line shown
    // Lines: what the last line said, and the figures held back since.
    std::uint64_t lineDone_ = 0;
    std::uint64_t linePercent_ = 0;
    Clock::time_point lineAt_{};
    std::string heldBack_;
};

// How a download command watches its session.
struct DownloadWatch {
    std::int32_t (*getState)(std::uint32_t* progress);  // FNA_GetState or FNM_GetState
    const char* noun;                                   // the items, in the genitive plural
    std::uint32_t first = 0;  // number of the first item; the progress is the last one written
    std::uint32_t count = 0;  // items expected; 0: no progress line
    // The archive download resets its state at every document, so a drive failure on one
    // document shows as 6 for a moment: 6 ends the watch only after this long without progress
    // (0: at once, like every other state but 0).
    std::chrono::milliseconds settle{0};
    std::chrono::milliseconds poll{100};
};

// True when nothing is called `path` yet; otherwise says on stderr that `command` will not
// replace it, and why (`advice`).
bool OutputIsFree(const char* command, const std::string& path, const char* advice);

// Tells on `out` where a download that did not complete left what it read (`what`), when it
// left anything: the partial file of `path`.
void PrintPartialFile(std::FILE* out, const std::string& path, const char* what);

// Polls until the download has ended, keeping a progress line on stderr; the final state, and
// in `last` the last progress seen.
std::int32_t WatchDownload(const DownloadWatch& watch, std::uint32_t& last);

}  // namespace tavrel::cli
