#include "search_words.h"

#include <algorithm>
#include <cstdint>

#include "quillet/codepage.h"
#include "sha256.h"

namespace store::detail {

namespace {

// The server refuses longer words; nobody searches for one.
constexpr std::size_t kLongestWord = 1024;

// Letters and digits; punctuation, symbols and blanks (ASCII, Latin-1's signs, the general
// punctuation and symbol blocks: «», №, dashes) separate words, and so does a byte that is not
// UTF-8.
bool InWord(char32_t c) {
    if (c == kInvalidUtf8) return false;
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;
    if (c == 0xD7 || c == 0xF7) return false;
    return !(c >= 0x2000 && c < 0x2C00) && !(c >= 0x3000 && c < 0x3040) && c != 0xFEFF;
}

char32_t Lower(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;  // А..Я
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;  // Ѐ..Џ, Ё among them
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    return c;
}

}  // namespace

void AppendSearchWords(std::string_view text, std::string& out) {
    std::size_t start = out.size();  // of the word being written
    for (std::size_t at = 0; at <= text.size();) {
        const char32_t c = at < text.size() ? DecodeUtf8(text, at) : (++at, U' ');
        if (InWord(c)) {
            char bytes[4];
            out.append(bytes, EncodeUtf8(Lower(c), bytes));
            continue;
        }
        if (out.size() == start) continue;
        if (out.size() - start > kLongestWord) out.resize(start);
        else out += ' ';
        start = out.size();
    }
}

std::vector<std::string> SearchWords(std::string_view text) {
    std::string list;
    AppendSearchWords(text, list);
    std::vector<std::string> words;
    for (std::size_t at = 0; at < list.size();) {
        std::size_t end = list.find(' ', at);
        words.emplace_back(list, at, end - at);
        at = end + 1;
    }
    return words;
}

// Words hold letters and digits only: quoting them needs no escapes.
std::string QueryTerm(Dialect dialect, std::string_view word) {
    const char quote = dialect == Dialect::Sqlite ? '"' : '\'';
    std::string term(1, quote);
    term += word;
    term += quote;
    return term;
}

namespace {
constexpr std::string_view kShapeMark = "\xEE\x80\x80";  // U+E000
}

std::string ShapeWord(std::int64_t shape) {
    return std::string(kShapeMark) + std::to_string(shape);
}

// 64 bits: two shapes of one store never meet under one word.
std::string ShapeWord(std::span<const uchar> digest) {
    return std::string(kShapeMark) + DigestHex(digest.first(std::min<std::size_t>(digest.size(), 8)));
}

}  // namespace store::detail
