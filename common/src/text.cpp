#include "quillet/text.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "quillet/codepage.h"

namespace {

bool IsTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool IsBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}
bool IsControl(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
}
// White space other than the blank (\t\n\v\f\r) consists of control characters.
bool IsControlOrSpace(char c) {
    return IsControl(c) || c == ' ';
}
bool IsNotAlnum(char c) {
    return !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}
bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Trims [text, text + len) in place; returns the new length.
std::size_t TrimRange(char* text, std::size_t len) {
    std::size_t first = 0;
    while (first < len && IsTrimmed(text[first])) ++first;
    while (len > first && IsTrimmed(text[len - 1])) --len;
    std::memmove(text, text + first, len - first);
    return len - first;
}

template <class Edit>
char* EditCString(char* text, Edit edit) {
    if (text == nullptr) return text;
    const std::size_t len = edit(text, std::strlen(text));
    text[len] = '\0';
    return text;
}

template <class Edit>
std::string& EditString(std::string& text, Edit edit) {
    text.resize(edit(text.data(), text.size()));
    return text;
}

std::size_t TrimAll(char* text, std::size_t len) {
    len = TrimRange(text, len);
    return std::remove_if(text, text + len, IsBlankOrTab) - text;
}
std::size_t TrimAllEx(char* text, std::size_t len) {
    len = TrimRange(text, len);
    return std::remove_if(text, text + len, IsControlOrSpace) - text;
}
std::size_t TrimAllExEx(char* text, std::size_t len) {
    return std::remove_if(text, text + len, IsNotAlnum) - text;
}
// One '#' per character: a Cyrillic letter is two bytes of UTF-8 but one character of the
// drive's code page, and the masked text keeps the drive's length.
std::size_t MaskOutside(char* text, std::size_t len) {
    const std::string_view all(text, len);
    std::size_t out = 0;
    for (std::size_t i = 0; i < len;) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) > 127) {
            DecodeUtf8(all, i);
            text[out++] = '#';
        } else {
            text[out++] = IsControl(c) ? '#' : c;
            ++i;
        }
    }
    return out;
}

bool IsDelimiter(char c, const char* delimiters) {
    return c != '\0' && delimiters != nullptr && std::strchr(delimiters, c) != nullptr;
}

// Length of the run of non-delimiters starting at `p`.
std::size_t RunLength(const char* p, const char* delimiters) {
    std::size_t n = 0;
    while (p[n] != '\0' && !IsDelimiter(p[n], delimiters)) ++n;
    return n;
}

// A bounded record of delimiter characters; stops storing when full.
class DelimiterRecord {
public:
    DelimiterRecord(char* dst, std::size_t capacity) : dst_(dst), capacity_(capacity) {}
    void Restart() { used_ = 0; }
    void Add(char c) {
        if (dst_ != nullptr && used_ + 1 < capacity_) dst_[used_++] = c;
    }
    void Terminate() {
        if (dst_ != nullptr && capacity_ > 0) dst_[used_] = '\0';
    }

private:
    char* dst_;
    std::size_t capacity_;
    std::size_t used_ = 0;
};

// Reads one token at `pos` (which moves on). Returns false when the text ends before a token.
bool ReadToken(const char*& pos, const char* delimiters, char quote, DelimiterRecord& record,
               std::string& token) {
    token.clear();
    bool inQuotes = false;
    for (;;) {
        if (*pos == '\0') return false;
        const std::size_t run = RunLength(pos, delimiters);
        const char end = pos[run];
        if (inQuotes) {
            token.append(pos, run);
            pos += run;
            if (end == '\0') return true;  // an unclosed quote runs to the end
            token += end;
            ++pos;
            if (end == quote) return true;
        } else if (quote != '\0' && end == quote) {
            token.append(pos, run + 1);
            pos += run + 1;
            inQuotes = true;
        } else if (run == 0) {
            record.Add(end);
            ++pos;
        } else {
            token.assign(pos, run);
            pos += run;
            return true;
        }
    }
}

}  // namespace

char* trim(char* text) {
    return EditCString(text, TrimRange);
}
char* trim_all(char* text) {
    return EditCString(text, TrimAll);
}
char* trim_all_ex(char* text) {
    return EditCString(text, TrimAllEx);
}
char* trim_all_exex(char* text) {
    return EditCString(text, TrimAllExEx);
}
char* strch(char* text) {
    return EditCString(text, MaskOutside);
}

std::string& trim(std::string& text) {
    return EditString(text, TrimRange);
}
std::string& trim_all(std::string& text) {
    return EditString(text, TrimAll);
}
std::string& trim_all_ex(std::string& text) {
    return EditString(text, TrimAllEx);
}
std::string& trim_all_exex(std::string& text) {
    return EditString(text, TrimAllExEx);
}
std::string& strch(std::string& text) {
    return EditString(text, MaskOutside);
}

char* NStr(char* token, std::size_t tokenCapacity, const char* text, const char* delimiters,
           char* delimRecord, std::size_t recordCapacity, std::int32_t index, char skip,
           char quote) {
    if (token == nullptr || tokenCapacity == 0) return nullptr;
    token[0] = '\0';
    DelimiterRecord record(delimRecord, recordCapacity);
    record.Terminate();
    if (text == nullptr || index < 0) return nullptr;
    const char* pos = text;
    std::string current;
    for (std::int32_t wanted = index;; --wanted) {
        record.Restart();
        const bool found = ReadToken(pos, delimiters, quote, record, current);
        record.Terminate();
        if (!found) return nullptr;
        if (skip != '\0' && current.size() == 1 && current[0] == skip) ++wanted;
        if (wanted == 0) break;
    }
    CopyBounded(current, token, tokenCapacity);
    return token;
}

char* NStr1(char* token, std::size_t tokenCapacity, const char*& cursor, const char* delimiters,
            char* delimRecord, std::size_t recordCapacity) {
    DelimiterRecord record(delimRecord, recordCapacity);
    record.Terminate();
    if (token == nullptr || tokenCapacity == 0 || cursor == nullptr) return nullptr;
    token[0] = '\0';
    const char* p = cursor;
    while (IsDelimiter(*p, delimiters)) record.Add(*p++);
    record.Terminate();
    cursor = p;
    if (*p == '\0') return nullptr;
    const std::size_t run = RunLength(p, delimiters);
    CopyBounded(std::string_view(p, run), token, tokenCapacity);
    cursor = p[run] == '\0' ? nullptr : p + run + 1;
    return token;
}

void cn_to_ascii(const uchar* bcd, uchar count, char* out, std::size_t capacity) {
    if (bcd == nullptr || out == nullptr) return;
    const std::size_t pairs = std::min<std::size_t>(count, capacity / 2);
    for (std::size_t i = 0; i < pairs; ++i) {
        for (const int nibble : {bcd[i] >> 4, bcd[i] & 0x0F}) {
            *out++ = nibble == 0xF ? ' ' : static_cast<char>('0' + nibble);
        }
    }
}

void SetDefault(std::span<uchar, 256> table) {
    std::iota(table.begin(), table.end(), uchar{0});
}

std::size_t CopyBounded(std::string_view text, char* dst, std::size_t capacity) {
    if (dst == nullptr || capacity == 0) return 0;
    std::size_t n = std::min(text.size(), capacity - 1);
    if (n < text.size() && IsContinuation(text[n])) {
        // The cut falls inside a character: drop it whole, back to its lead byte (at most three
        // bytes back). Bytes that are not valid UTF-8 are cut where they are.
        std::size_t k = n;
        while (k > 0 && n - k < 3) {
            --k;
            if (!IsContinuation(text[k])) break;
        }
        if (static_cast<unsigned char>(text[k]) >= 0xC0) n = k;
    }
    text.copy(dst, n);
    dst[n] = '\0';
    return n;
}
