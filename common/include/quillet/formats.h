// Fiscal document format (ФФД) version names and the reader of marking-code files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Display name of a format version code: 0 "Все", 1 "1.0", 3 "1.1", 4 "1.2"; "" for any other.
std::string getFFDName(std::int32_t code);

// Version code of a display name (exact comparison): "1.1" gives 3; -1 for any other text.
int getFFD(const std::string& name);

// Reads one marking code from a text file whose lines have equal length, each line holding a
// prefix of `prefixLength` characters followed by the code. Returns the code, or "0" when nothing
// can be read.
// - codeLength: the code's length; 0 means "learn it": in line mode the first line is read and
//   the variable receives its length less the prefix and the line end. The learned value stays
//   valid for later calls (it is not lowered again).
// - lineMode: the file has line ends. Lines are located by the first line's length as stored
//   (with "\n" or "\r\n"). Without line mode the code length must be given, and line k is taken
//   to start at k * (codeLength + 1).
// - selector: -1 the next line from the current position (from the start again after the last
//   line), -2 a random line, k >= 0 line k (from 0).
// - fileSize: the file's size in bytes, which gives the number of lines for the random pick.
// The fifth letter of the name is the Cyrillic capital Es (U+0421).
std::string GetMСode(std::FILE* file, bool lineMode, bool unused, std::int32_t prefixLength,
                     std::int32_t selector, std::int32_t& codeLength, std::int32_t fileSize);
