/*
 * Narrows file modes through std::filesystem so that only the owner keeps access. Folders are made
 * first, then the empty file, whose mode is set by the same narrowing that serves files already
 * there.
 */
#include "private_files.h"

#include <fstream>
#include <vector>

namespace store::detail {

namespace {

namespace fs = std::filesystem;

void TakeAwayOthers(const fs::path& path, fs::perms keep) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    // Changing permissions follows a link and would alter its target, so links are left alone, as
    // are missing files.
    if (ec || !fs::exists(status) || fs::is_symlink(status)) return;
    // Only removes bits: 0644 becomes 0600, while 0400 stays as it is.
    if ((status.permissions() & ~keep) != fs::perms::none)
        fs::permissions(path, status.permissions() & keep, fs::perm_options::replace, ec);
}

}  // namespace

bool MakePrivateFolders(const fs::path& file) {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path folder = file.parent_path(); !folder.empty() && !fs::exists(folder, ec);
         folder = folder.parent_path()) {
        missing.push_back(folder);
        // A root is its own parent; without this the loop would not end.
        if (folder == folder.parent_path()) break;
    }
    // Collected innermost first, so made in reverse: each parent before its child.
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        // Creation also reports false for a folder that has appeared meanwhile, which is accepted.
        if (!fs::create_directory(*at, ec) && !fs::is_directory(*at, ec)) return false;
        fs::permissions(*at, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    return true;
}

void CreatePrivateFile(const fs::path& file) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec))) return;
    // Made empty and closed at once: nothing is in it before its mode is the user's.
    std::ofstream{file, std::ios::binary | std::ios::app};
    KeepPrivate(file, false);
}

void KeepPrivate(const fs::path& file, bool folderToo) {
    constexpr auto kFile = fs::perms::owner_read | fs::perms::owner_write;
    TakeAwayOthers(file, kFile);
    for (const char* suffix : {"-wal", "-shm"}) TakeAwayOthers(fs::path(file) += suffix, kFile);
    if (folderToo && file.has_parent_path()) TakeAwayOthers(file.parent_path(), fs::perms::owner_all);
}

}  // namespace store::detail
