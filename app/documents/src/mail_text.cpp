// Header texts of a mail: encoded words (RFC 2047), parameters (RFC 2231) and folding.
#include "mail_text.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "quillet/codepage.h"
#include "tavrel/documents/base64.h"
#include "tavrel/documents/mail.h"

namespace tavrel::documents {
namespace mail_text {
namespace {

// An encoded word may have 75 characters. "=?windows-1251?B?" … "?=" takes 19, which leaves 56
// base64 characters, i.e. 42 bytes; "=?utf-8?B?" … "?=" takes 12, which leaves 60 characters
// (63 rounded down to whole groups), i.e. 45 bytes.
constexpr std::size_t kWordChars = 75;
constexpr std::size_t kLineChars = 78;
// A parameter section's value, so that "\tname*12*=" and the value stay within a line.
constexpr std::size_t kSectionChars = 60;

std::span<const std::uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// attribute-char of RFC 2231: what may stand in a parameter value without a %XX escape.
bool IsAttributeChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) return false;
    return std::string_view("*'%()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

std::string Percent(unsigned char u) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    return {'%', kHex[u >> 4], kHex[u & 15]};
}

}  // namespace

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool FitsCp1251(std::string_view utf8) {
    return Cp1251ToUtf8(Utf8ToCp1251(utf8)) == utf8;
}

std::string_view CharsetFor(std::string_view utf8) {
    return FitsCp1251(utf8) ? "windows-1251" : "utf-8";
}

std::string InCharset(std::string_view utf8, std::string_view charset) {
    return charset == "windows-1251" ? Utf8ToCp1251(utf8) : std::string(utf8);
}

std::string AsciiFallback(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const char c = utf8[i];
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out += (u < 0x20 || u == 0x7F || c == '"' || c == '\\') ? '_' : c;
            ++i;
        } else {
            DecodeUtf8(utf8, i);  // one character, however many bytes
            out += '_';
        }
    }
    return out;
}

std::vector<std::string> Parameter(std::string_view name, std::string_view utf8) {
    if (IsAscii(utf8) && AsciiFallback(utf8) == utf8)
        return {std::string(name) + "=\"" + std::string(utf8) + "\""};
    const std::string_view charset = CharsetFor(utf8);
    const std::string bytes = InCharset(utf8, charset);
    // The escaped value, cut only before the first byte of a character.
    std::vector<std::string> sections(1);
    for (std::size_t i = 0; i < bytes.size();) {
        std::string character;
        do {
            const char c = bytes[i];
            character +=
                IsAttributeChar(c) ? std::string(1, c) : Percent(static_cast<unsigned char>(c));
            ++i;
        } while (charset == "utf-8" && i < bytes.size() && IsContinuation(bytes[i]));
        if (sections.back().size() + character.size() > kSectionChars) sections.emplace_back();
        sections.back() += character;
    }
    const std::string prefix = std::string(charset) + "''";
    if (sections.size() == 1) return {std::string(name) + "*=" + prefix + sections[0]};
    std::vector<std::string> out;
    for (std::size_t n = 0; n < sections.size(); ++n)
        out.push_back(std::string(name) + "*" + std::to_string(n) + "*=" + (n == 0 ? prefix : "") +
                      sections[n]);
    return out;
}

std::string Fold(std::string_view head, const std::vector<std::string>& pieces) {
    std::string out(head);
    std::size_t lineLength = out.size();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0 && lineLength + 1 + pieces[i].size() > kLineChars) {
            out += "\r\n";
            lineLength = 0;
        }
        out += ' ';
        out += pieces[i];
        lineLength += 1 + pieces[i].size();
    }
    return out;
}

}  // namespace mail_text

std::vector<std::string> EncodeWords(std::string_view utf8) {
    using namespace mail_text;
    const std::string_view charset = CharsetFor(utf8);
    const std::string text = InCharset(utf8, charset);
    const std::string head = "=?" + std::string(charset) + "?B?";
    const std::size_t maxBytes = (kWordChars - head.size() - 2) / 4 * 3;
    std::vector<std::string> words;
    std::size_t pos = 0;
    do {
        const std::size_t most = std::min(maxBytes, text.size() - pos);
        std::size_t take = most;
        // A UTF-8 character stays whole within one word (broken input is cut anywhere).
        while (charset == "utf-8" && pos + take < text.size() && take > 0 &&
               IsContinuation(text[pos + take]))
            --take;
        if (take == 0) take = most;
        words.push_back(head + Base64Encode(Bytes(std::string_view(text).substr(pos, take))) +
                        "?=");
        pos += take;
    } while (pos < text.size());
    return words;
}

}  // namespace tavrel::documents
