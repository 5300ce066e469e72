// Whole-file helpers. File names are UTF-8 paths. Failures are reported as -1, never thrown.
// A file that is written is first written beside its target and renamed over it once complete,
// so a failed write leaves an existing target as it was and no partial file behind.
// Reentrant; nothing is locked beyond what the file system does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/types.h"

// File names cross every interface of the program as UTF-8; these convert at the edge (on
// Windows a path holds UTF-16, and its narrow forms would use the ANSI code page).
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string PathToUtf8(const std::filesystem::path& path);
// std::fopen for a path of any system (the UTF-16 name on Windows); null with errno set when the
// file cannot be opened.
std::FILE* OpenFile(const std::filesystem::path& path, const char* mode);

// Creates (or replaces) `fileName` with `count` bytes of `data`. Returns count, or -1 when the
// file cannot be written completely (or `data` is null while count > 0).
int SaveData(const uchar* data, ushort count, const std::string& fileName);

// Reads a whole file of 1 to 65535 bytes into `data`, which must be empty (else -1, so nothing of
// the caller's is overwritten); `size` receives the file size. Returns the bytes read, or -1 when
// the file cannot be opened or read, is empty or is larger than 65535 bytes (then `data` stays
// empty and `size` is 0).
int OpenData(std::vector<uchar>& data, ushort& size, const std::string& fileName);

// Copies `source` to `target` (created or replaced) in blocks of 128 KiB. Returns the bytes
// copied, or -1 when the source cannot be opened (the target is then not touched) or any read or
// write fails.
std::int64_t CopyNewFile(const std::string& source, const std::string& target);
