#include "download_progress.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <thread>

#include "console.h"
#include "quillet/messages.h"
#include "sorrel/sorrel.h"

namespace tavrel::cli {

std::uint64_t EstimateSecondsLeft(double elapsedSeconds, std::uint64_t done, std::uint64_t left) {
    if (done == 0) return 0;
    double elapsed = std::round(elapsedSeconds * 100.0) / 100.0;
    if (!(elapsed >= 1.0)) elapsed = 1.0;  // also for NaN
    const double estimate = double(left) * elapsed / double(done);
    return estimate > 0 ? std::uint64_t(estimate) : 0;
}

std::string ProgressText(std::uint64_t done, std::uint64_t total, std::uint64_t secondsLeft,
                         const char* noun) {
    return std::to_string(done) + " " + noun + " из " + std::to_string(total) +
           " считано, осталось - " + std::to_string(secondsLeft) + " секунд";
}

std::string FormatDuration(std::chrono::seconds duration) {
    const long long total = duration.count() < 0 ? 0 : duration.count();
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
    return text;
}

DownloadProgress::DownloadProgress(std::FILE* out, const char* noun)
    : DownloadProgress(out, noun, IsTerminal(out)) {}

DownloadProgress::DownloadProgress(std::FILE* out, const char* noun, bool terminal)
    : out_(out), noun_(noun), terminal_(terminal), start_(Clock::now()) {}

namespace {
std::uint64_t WholePercent(std::uint64_t done, std::uint64_t total) {
    return total == 0 ? 0 : std::min<std::uint64_t>(done, total) * 100 / total;
}
}  // namespace

bool DownloadProgress::LineIsDue(std::uint64_t done, std::uint64_t total,
                                 Clock::time_point now) const {
    if (lineDone_ == 0) return true;  // the first figures
    if (done == lineDone_) return false;
    return WholePercent(done, total) != linePercent_ || done >= total ||
           now - lineAt_ >= std::chrono::seconds(1);
}

void DownloadProgress::WriteLine(const std::string& text) {
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
    heldBack_.clear();
}

void DownloadProgress::Update(std::uint64_t done, std::uint64_t total) {
    if (done == 0) return;
    const Clock::time_point now = Clock::now();
    const std::chrono::duration<double> elapsed = now - start_;
    const std::uint64_t left = total > done ? total - done : 0;
    const std::string text =
        ProgressText(done, total, EstimateSecondsLeft(elapsed.count(), done, left), noun_);
    if (!terminal_) {
        if (!LineIsDue(done, total, now)) {
            if (done != lineDone_) heldBack_ = text;
            return;
        }
        WriteLine(text);
        lineDone_ = done;
        linePercent_ = WholePercent(done, total);
        lineAt_ = now;
        return;
    }
    // Blank out the rest of a longer line shown before.
    const int pad = shownWidth_ > text.size() ? int(shownWidth_ - text.size()) : 0;
    std::fprintf(out_, "\r%s%*s", text.c_str(), pad, "");
    std::fflush(out_);
    shownWidth_ = text.size();
}

void DownloadProgress::End() {
    if (!terminal_) {
        if (!heldBack_.empty()) WriteLine(heldBack_);
        return;
    }
    if (shownWidth_ == 0) return;
    std::fputc('\n', out_);
    shownWidth_ = 0;
}

std::chrono::seconds DownloadProgress::Elapsed() const {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                            start_);
}

bool OutputIsFree(const char* command, const std::string& path, const char* advice) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) return true;
    std::fprintf(stderr, quillet::Tr("tavrel-cli %s: %s exists; %s\n"), command, path.c_str(),
                 quillet::Tr(advice));
    return false;
}

void PrintPartialFile(std::FILE* out, const std::string& path, const char* what) {
    const std::string partial = path + SORREL_PARTIAL_SUFFIX;
    std::error_code ec;
    if (std::filesystem::exists(partial, ec))
        std::fprintf(out, quillet::Tr("%s are kept in the file %s\n"), quillet::Tr(what),
                     partial.c_str());
}

std::int32_t WatchDownload(const DownloadWatch& watch, std::uint32_t& last) {
    DownloadProgress progress(stderr, watch.noun);
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> failedSince;
    std::uint32_t failedAt = 0;
    std::int32_t state = SORREL_OK;
    while (true) {
        state = watch.getState(&last);
        const std::uint32_t written = last >= watch.first ? last - watch.first + 1 : 0;
        if (watch.count != 0)
            progress.Update(written, watch.count > written ? watch.count : written);
        const bool settling = state == SORREL_DRIVE_FATAL && watch.settle.count() > 0;
        if (state != SORREL_OK && !settling) break;
        if (settling) {
            if (!failedSince || last != failedAt) failedSince = Clock::now(), failedAt = last;
            if (Clock::now() - *failedSince >= watch.settle) break;
        } else {
            failedSince.reset();
        }
        std::this_thread::sleep_for(watch.poll);
    }
    progress.End();
    return state;
}

}  // namespace tavrel::cli
