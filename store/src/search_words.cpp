#include "search_words.h"

#include <cstdint>

namespace store::detail {

namespace {

// The server refuses longer words; nobody searches for one.
constexpr std::size_t kLongestWord = 1024;

// One UTF-8 character at `at`: its code point and length (a broken byte counts as one character
// that separates words).
char32_t Decode(std::string_view s, std::size_t at, std::size_t& length) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
    unsigned char c = b(0);
    auto tail = [&](std::size_t n) {
        if (at + n >= s.size()) return false;
        for (std::size_t i = 1; i <= n; ++i)
            if ((b(i) & 0xC0) != 0x80) return false;
        return true;
    };
    if (c < 0x80) return length = 1, c;
    if ((c & 0xE0) == 0xC0 && tail(1)) return length = 2, char32_t((c & 0x1F) << 6 | (b(1) & 0x3F));
    if ((c & 0xF0) == 0xE0 && tail(2))
        return length = 3, char32_t((c & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F));
    if ((c & 0xF8) == 0xF0 && tail(3))
        return length = 4, char32_t((c & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 |
                                    (b(3) & 0x3F));
    length = 1;
    return U' ';
}

// Letters and digits; punctuation, symbols and blanks (ASCII, Latin-1's signs, the general
// punctuation and symbol blocks: «», №, dashes) separate words.
bool InWord(char32_t c) {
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

void Encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

void AppendSearchWords(std::string_view text, std::string& out) {
    std::size_t start = out.size();  // of the word being written
    for (std::size_t at = 0, length = 0; at <= text.size(); at += length) {
        char32_t c = at < text.size() ? Decode(text, at, length) : (length = 1, U' ');
        if (InWord(c)) {
            Encode(Lower(c), out);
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
std::string PostgresQuery(std::string_view text) {
    std::string query;
    for (const std::string& word : SearchWords(text)) {
        if (!query.empty()) query += " & ";
        query += '\'' + word + '\'';
    }
    return query;
}

std::string FtsTerm(std::string_view word) {
    return '"' + std::string(word) + '"';
}

std::string ShapeWord(std::int64_t shape) {
    return "\xEE\x80\x80" + std::to_string(shape);  // U+E000
}

}  // namespace store::detail
