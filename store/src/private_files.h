// A SQLite store holds every fiscal document and taxpayer number of a centre: its file is the
// user's alone (0600), and so is a folder made for it (0700).
#pragma once

#include <filesystem>

namespace store::detail {

// Makes the folders of `file` that are missing, each 0700; false when they cannot be made.
bool MakePrivateFolders(const std::filesystem::path& file);

// Creates `file` empty and 0600 when it is missing (SQLite gives its -wal and -shm files the
// same mode).
void CreatePrivateFile(const std::filesystem::path& file);

// Takes from the file, its -wal and -shm files and, when `folderToo`, its folder what the group
// and others may do. Failures are left to the open that follows.
void KeepPrivate(const std::filesystem::path& file, bool folderToo);

}  // namespace store::detail
