// How a resumable archive download begins: it continues an earlier download into the same file
// when that one's checkpoint and partial file check out and are of this very download, and
// otherwise puts the earlier partial file aside under a free name and starts afresh.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "download_checkpoint.h"
#include "sorrel/sorrel.h"

namespace sorrel {

struct ResumeStart {
    ResumeInfo info{};                       // the outcome, as FNA_GetResume tells it
    std::optional<CheckpointProgress> from;  // continue from here; nothing: start afresh
    int error = 0;  // the system error when an earlier partial file could not be put aside
};

// Decides for the archive file `path` and the download `now`. A refused checkpoint is removed
// and its partial file renamed to the first free "<partial>.1", "<partial>.2", …
ResumeStart PlanResume(const std::filesystem::path& path, const CheckpointIdentity& now);

// The outcome in words for the technician (UTF-8); empty for SORREL_RESUME_NONE.
std::string ResumeText(const ResumeInfo& info);

}  // namespace sorrel
