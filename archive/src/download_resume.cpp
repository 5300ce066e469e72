#include "download_resume.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "archive_file.h"
#include "quillet/codepage.h"
#include "quillet/files.h"

namespace sorrel {
namespace {

using L = dokar::ArchiveLayout;

constexpr unsigned kMaxKeptCopies = 999;

bool SameBytes(const CheckpointIdentity& a, const CheckpointIdentity& b, std::size_t at,
               std::size_t size) {
    return std::equal(a.header.begin() + long(at), a.header.begin() + long(at + size),
                      b.header.begin() + long(at));
}

// Why `earlier` is not the download `now`.
std::int32_t Difference(const CheckpointIdentity& earlier, const CheckpointIdentity& now) {
    if (!SameBytes(earlier, now, L::kFnNumber, L::kFnNumberSize)) return SORREL_RESUME_OTHER_DRIVE;
    // The same drive, but it has written documents, shifts or a registration since.
    if (earlier.lastDoc != now.lastDoc || !SameBytes(earlier, now, L::kRegNumber, L::kRegNumberSize) ||
        !SameBytes(earlier, now, L::kFormatVersion, 1) || !SameBytes(earlier, now, L::kShifts, 4))
        return SORREL_RESUME_DRIVE_CHANGED;
    return SORREL_RESUME_OTHER_REQUEST;
}

// Renames `partial` to the first free "<partial>.N"; the new name, or nothing with `error` set.
std::optional<std::filesystem::path> PutAside(const std::filesystem::path& partial, int& error) {
    for (unsigned n = 1; n <= kMaxKeptCopies; ++n) {
        std::filesystem::path kept = partial;
        kept += "." + std::to_string(n);
        std::error_code ec;
        if (std::filesystem::exists(kept, ec) || ec) continue;
        std::filesystem::rename(partial, kept, ec);
        if (!ec) return kept;
        error = ec.value() != 0 ? ec.value() : EIO;
        return std::nullopt;
    }
    error = EEXIST;
    return std::nullopt;
}

void CopyText(char* field, std::size_t size, std::string_view text) {
    Utf8CopyBounded(text, field, size);
}

}  // namespace

ResumeStart PlanResume(const std::filesystem::path& path, const CheckpointIdentity& now) {
    ResumeStart start;
    const std::filesystem::path partial = PartialPath(path), checkpointPath = CheckpointPath(path);
    std::error_code ec;
    // An empty partial file is one whose download stopped before its header: nothing to keep.
    const bool hasPartial = std::filesystem::exists(partial, ec) &&
                            !(std::filesystem::is_regular_file(partial, ec) &&
                              std::filesystem::file_size(partial, ec) == 0 &&
                              std::filesystem::remove(partial, ec));
    const std::optional<Checkpoint> checkpoint = ReadCheckpoint(checkpointPath);
    if (!hasPartial) {
        // A checkpoint whose file was removed has nothing to continue and nothing to keep.
        std::filesystem::remove(checkpointPath, ec);
        return start;
    }

    std::int32_t outcome = SORREL_RESUME_DAMAGED;
    if (checkpoint && checkpoint->identity != now)
        outcome = Difference(checkpoint->identity, now);
    else if (checkpoint && PartialMatches(partial, *checkpoint))
        outcome = SORREL_RESUME_CONTINUED;
    start.info.Outcome = std::uint32_t(outcome);

    if (outcome == SORREL_RESUME_CONTINUED) {
        // The checkpoint stays: until the download writes its next one, it still tells the
        // beginning of the partial file.
        start.from = checkpoint->progress;
        start.info.FromDocument = now.first + checkpoint->progress.nextStep - 1;
        start.info.LastDocument = now.first + now.count - 1;
        return start;
    }
    std::filesystem::remove(checkpointPath, ec);
    if (outcome == SORREL_RESUME_OTHER_DRIVE) {
        const auto header = DecodeHeader(FileKind::Archive, checkpoint->identity.header);
        CopyText(start.info.OtherDrive, sizeof start.info.OtherDrive, header->fnNumber);
    }
    if (const auto kept = PutAside(partial, start.error))
        CopyText(start.info.KeptAs, sizeof start.info.KeptAs, PathToUtf8(*kept));
    return start;
}

std::string ResumeText(const ResumeInfo& info) {
    if (info.Outcome == SORREL_RESUME_NONE) return {};
    if (info.Outcome == SORREL_RESUME_CONTINUED)
        return "продолжаю с документа " + std::to_string(info.FromDocument) + " из " +
               std::to_string(info.LastDocument);
    std::string why;
    switch (info.Outcome) {
        case SORREL_RESUME_OTHER_DRIVE:
            why = std::string("относится к другому ФН - ") + info.OtherDrive;
            break;
        case SORREL_RESUME_DRIVE_CHANGED:
            why = "сделана до новых документов ФН";
            break;
        case SORREL_RESUME_OTHER_REQUEST:
            why = "начата с другими параметрами";
            break;
        default:
            why = "не прошла проверку";
            break;
    }
    return "Незавершенная выгрузка " + why + ": она не продолжается, выгрузка начата заново, " +
           "прежний файл сохранен как " + info.KeptAs;
}

}  // namespace sorrel
