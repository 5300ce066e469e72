// In-place trimming, two tokenizers and a few byte-to-character helpers for 8-bit text (UTF-8 in
// this program; the functions work byte by byte and never look at the locale).
//
// Functions that write into a caller's buffer take the buffer's capacity (bytes including the
// terminator) and never write past it; an overload for character arrays supplies the capacity
// itself, so `char tok[32]; NStr(tok, text, ",", nullptr, 2, 0, 0)` keeps the classic call shape.
// Text that does not fit is cut, never in the middle of a UTF-8 character. All are reentrant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "quillet/types.h"

// ---- Trimming (in place; each returns its argument; a null text is returned as it is) ----------

// Removes leading and trailing blanks, tabs and line feeds (carriage returns stay).
// "\n\tab d \t" gives "ab d"; a text of blanks becomes empty.
char* trim(char* text);
// trim, then removes every blank and tab: "\n\tab d \t" gives "abd".
char* trim_all(char* text);
// trim, then removes every control character and white space (ASCII sense; bytes above 127 stay).
char* trim_all_ex(char* text);
// Keeps only ASCII letters and digits (no trim first; bytes above 127 are removed).
char* trim_all_exex(char* text);
// Replaces every character outside ASCII (one '#' for the whole UTF-8 sequence; a broken
// byte counts as one) and every control character by '#'.
char* strch(char* text);

// The same for std::string.
std::string& trim(std::string& text);
std::string& trim_all(std::string& text);
std::string& trim_all_ex(std::string& text);
std::string& trim_all_exex(std::string& text);
std::string& strch(std::string& text);

// ---- Tokenizers ----------------------------------------------------------------------------

// Returns the token number `index` (from 0) of `text`, tokens being separated by any character of
// `delimiters`, or null when there is no such token (also for a null or empty text). The token is
// copied into `token`; when `delimRecord` is given it receives the delimiter characters that stood
// directly before the returned token ("a,,b", ",", index 1 gives "b" with the record ",,").
// A token that is exactly the `skip` character is not counted (skip 0 never matches).
// With a nonzero `quote` that is also one of the delimiters, a token may hold delimiters between
// quotes: "\"a,b\",c" with delimiters ",\"" and quote '"' gives "\"a,b\"" (quotes kept) and "c";
// an unclosed quote runs to the end of the text.
// Null when `token` is null or its capacity 0.
char* NStr(char* token, std::size_t tokenCapacity, const char* text, const char* delimiters,
           char* delimRecord, std::size_t recordCapacity, std::int32_t index, char skip,
           char quote);

template <std::size_t T, std::size_t R>
char* NStr(char (&token)[T], const char* text, const char* delimiters, char (&delimRecord)[R],
           std::int32_t index, char skip, char quote) {
    return NStr(token, T, text, delimiters, delimRecord, R, index, skip, quote);
}
template <std::size_t T>
char* NStr(char (&token)[T], const char* text, const char* delimiters, std::nullptr_t,
           std::int32_t index, char skip, char quote) {
    return NStr(token, T, text, delimiters, nullptr, 0, index, skip, quote);
}

// Sequential tokenizer: skips the delimiters at `cursor` (recording them in `delimRecord` when
// given), copies the following run of other characters into `token` and moves `cursor` past the
// delimiter that ended it, or sets it to null at the end of the text. Returns `token`, or null
// when `cursor` is null or only delimiters are left. "a;b" gives "a", "b", then null.
char* NStr1(char* token, std::size_t tokenCapacity, const char*& cursor, const char* delimiters,
            char* delimRecord, std::size_t recordCapacity);

template <std::size_t T, std::size_t R>
char* NStr1(char (&token)[T], const char*& cursor, const char* delimiters, char (&delimRecord)[R]) {
    return NStr1(token, T, cursor, delimiters, delimRecord, R);
}
template <std::size_t T>
char* NStr1(char (&token)[T], const char*& cursor, const char* delimiters, std::nullptr_t) {
    return NStr1(token, T, cursor, delimiters, nullptr, 0);
}

// ---- Bytes and characters -------------------------------------------------------------------

// Writes two characters per BCD byte, the high nibble first: 0xF gives a blank, any other nibble
// the character '0' + nibble (so A..E give ':'..'>'). Writes no terminator. Only whole pairs that
// fit in `capacity` are written.
void cn_to_ascii(const uchar* bcd, uchar count, char* out, std::size_t capacity);

template <std::size_t N>
void cn_to_ascii(const uchar* bcd, uchar count, char (&out)[N]) {
    cn_to_ascii(bcd, count, out, N);
}

// Fills a 256-byte translation table with the identity 0, 1, ..., 255.
void SetDefault(std::span<uchar, 256> table);

// Copies text into a buffer: at most capacity - 1 bytes and a terminator (nothing when capacity
// is 0); a cut never falls inside a UTF-8 character. Other bytes are copied unchanged. Returns
// the bytes copied without the terminator.
std::size_t CopyBounded(std::string_view text, char* dst, std::size_t capacity);
