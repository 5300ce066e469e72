// Conversions between UTF-8, the text of the whole program, and the two 8-bit code pages that
// outside formats still use: 866 in the drive's text fields and archive file headers, Windows-1251
// where a mail or certificate format names it.
//
// Common rules:
// - A conversion stops at the first NUL byte of its input, so a NUL-padded fixed-width field may be
//   passed whole: Cp866ToUtf8(std::string_view(field, sizeof field), out, sizeof out).
// - A character the target code page lacks becomes '?'; so does every byte of invalid UTF-8 input
//   and the one byte (0x98) that Windows-1251 leaves undefined.
// - Buffer forms write at most `capacity` bytes including the terminating NUL (nothing at all when
//   capacity is 0), always terminate when capacity > 0, never split a UTF-8 character, and return
//   the number of bytes written without the terminator. Output that does not fit is dropped.
// All functions are reentrant.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Bytes that a text of `chars` code page 866 characters may take in UTF-8 with its terminator: a
// Cyrillic letter takes two bytes, a box-drawing sign three.
constexpr std::size_t Cp866Utf8Capacity(std::size_t chars) {
    return 3 * chars + 1;
}

std::size_t Cp866ToUtf8(std::string_view src, char* dst, std::size_t capacity);
std::string Cp866ToUtf8(std::string_view src);

std::size_t Utf8ToCp866(std::string_view src, char* dst, std::size_t capacity);
std::string Utf8ToCp866(std::string_view src);

std::size_t Cp1251ToUtf8(std::string_view src, char* dst, std::size_t capacity);
std::string Cp1251ToUtf8(std::string_view src);

std::size_t Utf8ToCp1251(std::string_view src, char* dst, std::size_t capacity);
std::string Utf8ToCp1251(std::string_view src);

// One UTF-8 character at s[i] (i < s.size()); i moves past it. Overlong forms, surrogates, values
// above U+10FFFF and cut or broken sequences give kInvalidUtf8 and move i by one byte only.
inline constexpr char32_t kInvalidUtf8 = 0xFFFFFFFF;
char32_t DecodeUtf8(std::string_view s, std::size_t& i);
// Writes the UTF-8 form of `cp` (a valid code point) to out, which has room for 4 bytes; returns
// the bytes written.
std::size_t EncodeUtf8(char32_t cp, char* out);

// Copies UTF-8 text (up to its first NUL) into a buffer under the same rules as the buffer forms
// above: bounded, terminated, never ending in the middle of a character, invalid bytes as '?'.
// Returns the bytes written.
std::size_t Utf8CopyBounded(std::string_view src, char* dst, std::size_t capacity);

// `text` with every invalid byte replaced by U+FFFD: valid UTF-8 for a database that checks it (a
// file name from a Windows share may be in 1251).
std::string ValidUtf8(std::string_view text);
// The same, and every control character (C0, DEL, C1: the start of a terminal's escape
// sequences) replaced by U+FFFD too: text from a file or a user that is safe to print.
std::string PrintableUtf8(std::string_view text);
