// Bytes as hexadecimal text and back, and the line formatters of the hexadecimal dumps.
//
// Functions that write into a caller's buffer take its capacity (bytes including the terminator)
// and never write past it; overloads for character arrays supply the capacity themselves. Text
// that does not fit is cut (never inside a UTF-8 character); the results stay as documented.
// All functions are reentrant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "quillet/types.h"

// Every byte as two upper-case hex digits and a blank: 01 0A FF gives "01 0A FF " (note the
// trailing blank). A count of 0 or less, or null bytes, gives "".
std::string BufferToString(const uchar* bytes, std::int32_t count);
// The same without separators: "010AFF".
std::string BufferToStr(const uchar* bytes, std::int32_t count);

// Reads hex pairs from `text` after removing every control character and white space
// (" 0a\t1B e" reads as "0a1Be"); writes at most `maxCount` bytes and returns how many. A pair that
// does not start with a hex digit gives 0; a pair whose second character is not one gives its
// first digit; an odd last character is ignored.
std::int32_t StringToBuffer(uchar* out, std::int32_t maxCount, const char* text);

// Reads hex pairs from `text` after trimming it (characters up to the blank at both ends) and
// removing every blank; an odd last character forms a pair alone ("0A 1B E" gives 0A 1B 0E).
// A pair that does not start with a hex digit gives 0. Writes (length + 1) / 2 bytes, cut to
// `out.size()`, and returns the count written; an empty `out` gives 0.
std::int32_t StringToBuffer(std::span<uchar> out, std::string_view text);

// One line of a hex dump: bytes [line * perLine, +perLine) of `data`.
// - address: the line's first offset printed with "%04o", "%04u" or "%04x" for radix 8, 10, 16
//   (left unchanged for any other radix);
// - bytes: every byte with "%03o ", "%03u " or "%02x ", trailing blanks removed (empty for any
//   other radix);
// - chars: every byte itself, or '.' for a control character, converted from code page 866 to
//   UTF-8 (so up to 3 bytes per data byte).
// Returns false, with empty bytes and chars, when the line starts at or beyond the end of the data
// (also for empty data, perLine <= 0 or a negative line).
bool GetDumpLines(const uchar* data, ulong32 length, std::int16_t perLine, ushort radix,
                  std::int16_t line, char* address, std::size_t addressCapacity, char* bytes,
                  std::size_t bytesCapacity, char* chars, std::size_t charsCapacity);

template <std::size_t A, std::size_t B, std::size_t C>
bool GetDumpLines(const uchar* data, ulong32 length, std::int16_t perLine, ushort radix,
                  std::int16_t line, char (&address)[A], char (&bytes)[B], char (&chars)[C]) {
    return GetDumpLines(data, length, perLine, radix, line, address, A, bytes, B, chars, C);
}

// The bytes text of GetDumpLines alone, without its last blank ("0a 1b").
bool GetFormatLines(const uchar* data, ulong32 length, std::int16_t perLine, ushort radix,
                    std::int16_t line, char* out, std::size_t capacity);

template <std::size_t N>
bool GetFormatLines(const uchar* data, ulong32 length, std::int16_t perLine, ushort radix,
                    std::int16_t line, char (&out)[N]) {
    return GetFormatLines(data, length, perLine, radix, line, out, N);
}

// One line of `text` cut into groups of `groupLength` characters, `groupsPerLine` groups per line,
// separated by blanks: "1234567890", 4, 2 gives line 0 "1234 5678" (true). When the text ends
// before the line is complete the result is false and `out` keeps the groups so far, each followed
// by a blank (line 1: "90 "). False with an empty `out` for a null text or non-positive sizes.
bool GetFormatLinesStr(const char* text, std::int16_t groupLength, std::int16_t groupsPerLine,
                       std::int16_t line, char* out, std::size_t capacity);

template <std::size_t N>
bool GetFormatLinesStr(const char* text, std::int16_t groupLength, std::int16_t groupsPerLine,
                       std::int16_t line, char (&out)[N]) {
    return GetFormatLinesStr(text, groupLength, groupsPerLine, line, out, N);
}
