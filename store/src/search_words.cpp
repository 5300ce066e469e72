#include "search_words.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <cstdint>

#include "quillet/codepage.h"
#include "sha256.h"
#include "store/store.h"

namespace store::detail {

namespace {

// The server refuses longer words; nobody searches for one.
constexpr std::size_t kLongestWord = 1024;

enum class Sign { Word, Mark, Separator };

// Letters, digits and private-use characters (as SQLite's FTS5 counts them) make words; a
// combining mark (the stress of "че́к") is dropped within one; everything else separates words:
// punctuation and symbols of every block (full-width "！", small "﹐", "№"), blanks, controls
// and a byte that is not UTF-8.
Sign Classify(char32_t c) {
    if (c < 0x80)
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                   ? Sign::Word
                   : Sign::Separator;
    if (c >= 0x400 && c < 0x460) return Sign::Word;  // the Cyrillic letters of Russian and more
    if (c == kInvalidUtf8) return Sign::Separator;
    switch (u_charType(UChar32(c))) {
        case U_UPPERCASE_LETTER:
        case U_LOWERCASE_LETTER:
        case U_TITLECASE_LETTER:
        case U_MODIFIER_LETTER:
        case U_OTHER_LETTER:
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER:
        case U_PRIVATE_USE_CHAR:
            return Sign::Word;
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_COMBINING_SPACING_MARK:
            return Sign::Mark;
        default:
            return Sign::Separator;
    }
}

// A Latin letter with its diacritics taken off ("é" is "e"), as SQLite's FTS5 takes them off.
char32_t WithoutDiacritics(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    static const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    if (nfd == nullptr) return c;
    UChar decomposed[8];
    status = U_ZERO_ERROR;
    const int32_t length = unorm2_getDecomposition(nfd, UChar32(c), decomposed, 8, &status);
    if (U_FAILURE(status) || length < 2 || decomposed[0] >= 0x80) return c;
    return decomposed[0];
}

// Lower case; ё is е (people type either); Latin letters without diacritics; full-width Latin
// letters and digits as ASCII ones.
char32_t Fold(char32_t c, bool legacy) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;  // А..Я
    if (c >= 0x400 && c <= 0x40F) c += 0x50;          // Ѐ..Џ, Ё among them
    if (c >= 0x430 && c < 0x460) {
        if (!legacy && (c == 0x451 || c == 0x450)) return 0x435;  // ё, ѐ
        return c;
    }
    if (!legacy) {
        if (c >= 0xFF10 && c <= 0xFF19) return c - 0xFF10 + '0';
        if (c >= 0xFF21 && c <= 0xFF3A) return c - 0xFF21 + 'a';
        if (c >= 0xFF41 && c <= 0xFF5A) return c - 0xFF41 + 'a';
    }
    c = char32_t(u_tolower(UChar32(c)));
    if ((c >= 0xC0 && c < 0x250) || (c >= 0x1E00 && c < 0x1F00)) c = WithoutDiacritics(c);
    return c;
}

void AppendWords(std::string_view text, std::string& out, bool legacy) {
    std::size_t start = out.size();  // of the word being written
    for (std::size_t at = 0; at <= text.size();) {
        const char32_t c = at < text.size() ? DecodeUtf8(text, at) : (++at, U' ');
        const Sign sign = Classify(c);
        if (sign == Sign::Mark) continue;
        if (sign == Sign::Word) {
            char bytes[4];
            out.append(bytes, EncodeUtf8(Fold(c, legacy), bytes));
            continue;
        }
        if (out.size() == start) continue;
        if (out.size() - start > kLongestWord) out.resize(start);
        else out += ' ';
        start = out.size();
    }
}

std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < list.size();) {
        std::size_t end = list.find(' ', at);
        words.emplace_back(list, at, end - at);
        at = end + 1;
    }
    return words;
}

}  // namespace

void AppendSearchWords(std::string_view text, std::string& out) {
    AppendWords(text, out, false);
}

std::vector<std::string> SearchWords(std::string_view text) {
    std::string list;
    AppendSearchWords(text, list);
    return Split(list);
}

std::vector<std::string> LegacySearchWords(std::string_view text) {
    std::string list;
    AppendWords(text, list, true);
    return Split(list);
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

namespace store {

std::size_t SearchWordCount(std::string_view text) {
    return detail::SearchWords(text).size();
}

std::string TooManyWords(std::size_t count) {
    return "в поиске не больше " + std::to_string(kMaxSearchWords) + " слов, а дано " +
           std::to_string(count);
}

}  // namespace store
