// Address lists as RFC 5322 writes them, read into mailboxes whose addresses the SMTP envelope
// can carry: ASCII, the domain in IDNA (idna.h).
#include <algorithm>
#include <cctype>
#include <span>

#include "idna.h"
#include "mail_text.h"
#include "tavrel/documents/mail.h"

namespace tavrel::documents {
namespace {

struct Token {
    enum Kind { Word, Quoted, Special } kind;
    std::string text;  // a Quoted token without its quotes and escapes
    bool spaceBefore;
};

constexpr std::string_view kSpecials = "<>,;:@.";

// Splits the text into words, quoted strings and specials; comments are dropped. False with
// `problem` for an unclosed quote or comment.
bool Tokenize(std::string_view s, std::vector<Token>& out, std::string& problem) {
    bool space = false;
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == ' ' || c == '\t') {
            space = true;
            ++i;
        } else if (c == '(') {
            int depth = 0;
            do {
                if (s[i] == '\\')
                    ++i;
                else if (s[i] == '(')
                    ++depth;
                else if (s[i] == ')')
                    --depth;
                ++i;
            } while (depth > 0 && i < s.size());
            if (depth > 0) {
                problem = "не закрыта скобка комментария";
                return false;
            }
            space = true;
        } else if (c == '"') {
            std::string text;
            for (++i; i < s.size() && s[i] != '"'; ++i) {
                if (s[i] == '\\' && i + 1 < s.size()) ++i;
                text += s[i];
            }
            if (i >= s.size()) {
                problem = "не закрыта кавычка";
                return false;
            }
            ++i;
            out.push_back({Token::Quoted, std::move(text), space});
            space = false;
        } else if (c == '[') {  // an address literal, colons of IPv6 included
            const auto close = s.find(']', i);
            if (close == std::string_view::npos) {
                problem = "не закрыта квадратная скобка";
                return false;
            }
            out.push_back({Token::Word, std::string(s.substr(i, close + 1 - i)), space});
            space = false;
            i = close + 1;
        } else if (kSpecials.find(c) != std::string_view::npos) {
            out.push_back({Token::Special, std::string(1, c), space});
            space = false;
            ++i;
        } else {
            const std::size_t start = i;
            while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '(' && s[i] != '"' &&
                   kSpecials.find(s[i]) == std::string_view::npos)
                ++i;
            out.push_back({Token::Word, std::string(s.substr(start, i - start)), space});
            space = false;
        }
    }
    return true;
}

bool Is(const Token& t, char special) {
    return t.kind == Token::Special && t.text[0] == special;
}

// The tokens as text again, blanks where the writer put them.
std::string Spell(std::span<const Token> tokens, bool quote) {
    std::string out;
    for (const auto& t : tokens) {
        if (t.spaceBefore && !out.empty()) out += ' ';
        if (t.kind == Token::Quoted && quote) {
            out += '"';
            for (const char c : t.text) {
                if (c == '"' || c == '\\') out += '\\';
                out += c;
            }
            out += '"';
        } else {
            out += t.text;
        }
    }
    return out;
}

bool ToIdna(const std::string& domain, std::string& out) {
    if (mail_text::IsAscii(domain)) {
        out = domain;
        return true;
    }
    return NonAsciiDomainToIdna(domain, out);
}

bool IsDomainChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

// local-part "@" domain; false with `problem` when it is not one.
bool ReadAddrSpec(std::span<const Token> tokens, std::string& address, std::string& problem) {
    std::size_t at = tokens.size();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (Is(tokens[i], '@')) {
            if (at != tokens.size()) return false;
            at = i;
        } else if (tokens[i].kind == Token::Special && !Is(tokens[i], '.')) {
            return false;
        } else if (i > 0 && tokens[i].spaceBefore) {
            return false;
        }
    }
    if (at == 0 || at + 1 >= tokens.size()) return false;
    const std::string local = Spell(tokens.first(at), true);
    const std::string domain = Spell(tokens.subspan(at + 1), false);
    if (!mail_text::IsAscii(local)) {
        problem = "имя ящика до @ не латиницей — такое письмо почтовые серверы не обязаны принять";
        return false;
    }
    if (domain.front() == '[' && domain.back() == ']') {  // an address literal: [192.0.2.1]
        address = local + "@" + domain;
        return std::all_of(domain.begin() + 1, domain.end() - 1, [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) || c == '.' || c == ':' ||
                   c == 'I' || c == 'P' || c == 'v';
        });
    }
    std::string ascii;
    if (domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string::npos ||
        !ToIdna(domain, ascii)) {
        problem = "неверное имя домена";
        return false;
    }
    if (!std::all_of(ascii.begin(), ascii.end(), IsDomainChar)) return false;
    address = local + "@" + ascii;
    return true;
}

// One mailbox: addr-spec, or display name and <addr-spec>.
bool ReadMailbox(std::span<const Token> tokens, MailAddress& out, std::string& problem) {
    std::size_t open = tokens.size();
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (Is(tokens[i], '<')) open = i;
    if (open == tokens.size()) {
        out.displayName.clear();
        return ReadAddrSpec(tokens, out.address, problem);
    }
    if (!Is(tokens.back(), '>') || open + 1 >= tokens.size() - 1) return false;
    // '.' and '@' are let into a display name (P.P. Petrov, ivan@x.org <ivan@x.org>).
    for (std::size_t i = 0; i < open; ++i)
        if (tokens[i].kind == Token::Special && !Is(tokens[i], '.') && !Is(tokens[i], '@'))
            return false;
    out.displayName = Spell(tokens.first(open), false);
    return ReadAddrSpec(tokens.subspan(open + 1, tokens.size() - open - 2), out.address, problem);
}

bool HasControl(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

}  // namespace

bool ParseAddressList(std::string_view text, std::vector<MailAddress>& out, std::string& problem) {
    problem.clear();
    if (HasControl(text)) {
        problem = "в списке адресов есть управляющие символы или перевод строки";
        return false;
    }
    std::vector<Token> tokens;
    if (!Tokenize(text, tokens, problem)) return false;

    std::vector<MailAddress> mailboxes;
    bool inGroup = false, inAngle = false;
    std::size_t start = 0;
    // Mailboxes end at a ',' or ';' outside angle brackets; "name:" opens a group, ';' closes it.
    for (std::size_t i = 0; i <= tokens.size(); ++i) {
        const bool end = i == tokens.size();
        if (!end && Is(tokens[i], '<')) inAngle = true;
        if (!end && Is(tokens[i], '>')) inAngle = false;
        if (!end && !inAngle && Is(tokens[i], ':') && !inGroup) {
            inGroup = true;
            start = i + 1;
            continue;
        }
        if (!end && (inAngle || (!Is(tokens[i], ',') && !Is(tokens[i], ';')))) continue;
        if (!end && Is(tokens[i], ';')) inGroup = false;
        const std::span<const Token> item(tokens.data() + start, i - start);
        start = i + 1;
        if (item.empty()) continue;
        MailAddress mailbox;
        std::string why;
        if (!ReadMailbox(item, mailbox, why)) {
            problem = "\"" + Spell(item, true) + "\" — " +
                      (why.empty() ? "не адрес электронной почты" : why);
            return false;
        }
        mailboxes.push_back(std::move(mailbox));
    }
    if (mailboxes.empty()) {
        problem = "не указан ни один адрес";
        return false;
    }
    out = std::move(mailboxes);
    return true;
}

}  // namespace tavrel::documents
