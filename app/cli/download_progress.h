// The progress line of a download command (archive, notifications): how many items are done
// of how many, and an estimate of the seconds left from the pace so far.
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

// Keeps one progress line up to date on a terminal stream (carriage return, no newline until
// End). The estimate runs from the moment of construction.
class DownloadProgress {
public:
    explicit DownloadProgress(std::FILE* out, const char* noun = "документов");
    // Shows `done` of `total`; nothing is shown while done is 0.
    void Update(std::uint64_t done, std::uint64_t total);
    // Ends the line, when one was shown.
    void End();
    // Time since construction.
    std::chrono::seconds Elapsed() const;

private:
    std::FILE* out_;
    const char* noun_;
    std::chrono::steady_clock::time_point start_;
    std::size_t shownWidth_ = 0;
};

}  // namespace tavrel::cli
