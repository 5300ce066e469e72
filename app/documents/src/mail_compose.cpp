// The MIME message of a mailed report.
//
// With text and attachments (the report dialog's case):
//   multipart/mixed; its preamble is the text as encoded words (readers that know MIME skip it),
//   then the text part (text/plain, base64) and one part per attachment
//   ("application/octet-stream;", base64, the file name as an encoded word).
// Text only: a text/plain message with the base64 text as its body.
// Attachments only: multipart/mixed with the attachment parts.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "quillet/codepage.h"
#include "tavrel/documents/base64.h"
#include "tavrel/documents/mail.h"

namespace tavrel::documents {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kBoundary = "=_tavrel_report_part";
// An encoded word may have 75 characters; its frame "=?windows-1251?B?" … "?=" takes 19, which
// leaves 56 base64 characters, i.e. 42 bytes of text.
constexpr std::size_t kWordBytes = 42;

std::span<const std::uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string EncodeWord(std::string_view cp1251) {
    return "=?windows-1251?B?" + Base64Encode(Bytes(cp1251)) + "?=";
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Printable ASCII and UTF-8 only: no line break can smuggle a header in.
bool IsSafeHeaderText(std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

std::string Trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

// RFC 5322 date in UTC: "Wed, 16 Dec 2026 08:30:00 +0000".
std::string FormatDate(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                         "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto day = floor<days>(when);
    const year_month_day ymd{day};
    const hh_mm_ss hms{floor<seconds>(when - day)};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %u %s %d %02d:%02d:%02d +0000",
                  kDays[weekday{day}.c_encoding()], static_cast<unsigned>(ymd.day()),
                  kMonths[static_cast<unsigned>(ymd.month()) - 1], static_cast<int>(ymd.year()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return buf;
}

// The items of a comma-separated recipient list, trimmed, empty ones dropped.
std::vector<std::string> SplitRecipients(std::string_view recipients) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= recipients.size()) {
        const auto comma = std::min(recipients.find(',', start), recipients.size());
        std::string item = Trimmed(recipients.substr(start, comma - start));
        if (!item.empty()) items.push_back(std::move(item));
        start = comma + 1;
    }
    return items;
}

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One recipient as written, with a non-ASCII display name ("Петров <p@x.org>") turned into
// encoded words; raw 8-bit text is not allowed in a header.
std::string RecipientText(const std::string& item) {
    const auto open = item.rfind('<');
    if (IsAscii(item) || open == std::string::npos || open == 0) return item;
    std::string name = Trimmed(std::string_view(item).substr(0, open));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    return Join(EncodeWords(name), " ") + " " + item.substr(open);
}

// "To:" with the addresses as given, folded between them so that no line grows long.
std::string ToHeader(std::string_view recipients) {
    std::string out = "To:";
    std::size_t lineLength = out.size();
    bool first = true;
    for (const auto& recipient : SplitRecipients(recipients)) {
        const std::string item = RecipientText(recipient);
        if (!first) out += ',';
        if (!first && lineLength + item.size() + 2 > 78) {
            out += kCrLf;
            lineLength = 0;
        }
        out += ' ';
        out += item;
        lineLength += item.size() + 2;
        first = false;
    }
    return out;
}

std::string BodyText(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += kCrLf;
    }
    return text;
}

void AppendTextPart(std::string& out, std::string_view charset, std::string_view encodedText) {
    out += "Content-Type: text/plain; charset=";
    out += charset;
    out += kCrLf;
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    out += Base64EncodeLines(Bytes(encodedText));
}

void AppendAttachmentPart(std::string& out, const MailAttachment& attachment) {
    const std::string name = EncodeWord(Utf8ToCp1251(attachment.fileName));
    out += "Content-Type: application/octet-stream;\r\n\tname=\"" + name + "\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment;\r\n\tfilename=\"" + name + "\"\r\n\r\n";
    out += Base64EncodeLines(attachment.content);
}

}  // namespace

std::vector<std::string> EncodeWords(std::string_view utf8) {
    const std::string text = Utf8ToCp1251(utf8);
    std::vector<std::string> words;
    std::size_t pos = 0;
    do {
        const std::size_t take = std::min(kWordBytes, text.size() - pos);
        words.push_back(EncodeWord(std::string_view(text).substr(pos, take)));
        pos += take;
    } while (pos < text.size());
    return words;
}

std::vector<std::string> RecipientAddresses(std::string_view recipients) {
    std::vector<std::string> out;
    for (auto& item : SplitRecipients(recipients)) {
        const auto open = item.rfind('<');
        const auto close = item.rfind('>');
        if (open != std::string::npos && close != std::string::npos && open < close)
            item = Trimmed(std::string_view(item).substr(open + 1, close - open - 1));
        if (!item.empty()) out.push_back(std::move(item));
    }
    return out;
}

bool ComposeMail(const MailMessage& message, std::span<const MailAttachment> attachments,
                 std::chrono::system_clock::time_point date, std::string& out) {
    const bool utf8Text = EqualsNoCase(message.charset, "utf-8");
    if (!utf8Text && !EqualsNoCase(message.charset, "windows-1251")) return false;
    if (message.senderAddress.empty() || message.senderName.empty() || message.subject.empty() ||
        RecipientAddresses(message.recipients).empty())
        return false;
    if (!IsSafeHeaderText(message.senderAddress) || !IsSafeHeaderText(message.recipients) ||
        message.senderAddress.find_first_of("<>, ") != std::string::npos)
        return false;

    const bool hasText = !message.bodyLines.empty();
    const bool multipart = !attachments.empty();
    const std::string text = BodyText(message.bodyLines);
    const std::string encodedText = utf8Text ? text : Utf8ToCp1251(text);

    std::string m;
    m += "Date: " + FormatDate(date) + "\r\n";
    m += "From: " + Join(EncodeWords(message.senderName), "\r\n ") + " <" + message.senderAddress +
         ">\r\n";
    m += ToHeader(message.recipients) + "\r\n";
    m += "Subject: " + Join(EncodeWords(message.subject), "\r\n ") + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    if (!multipart) {
        if (hasText) {
            AppendTextPart(m, message.charset, encodedText);
        } else {
            m += "Content-Type: text/plain; charset=" + message.charset + "\r\n";
            m += "Content-Transfer-Encoding: 8bit\r\n\r\n";
        }
        out = std::move(m);
        return true;
    }

    const std::string delimiter = "--" + std::string(kBoundary);
    m += "Content-Type: multipart/mixed; charset=" + message.charset + ";\r\n\tboundary=\"" +
         std::string(kBoundary) + "\"\r\n";
    m += "Content-Transfer-Encoding: 8bit\r\n\r\n";
    if (hasText) {
        m += Join(EncodeWords(text), kCrLf) + "\r\n";
        m += delimiter + "\r\n";
        AppendTextPart(m, message.charset, encodedText);
    }
    bool firstPart = !hasText;
    for (const auto& attachment : attachments) {
        // The line break before a delimiter belongs to the delimiter.
        if (!firstPart) m += kCrLf;
        firstPart = false;
        m += delimiter + "\r\n";
        AppendAttachmentPart(m, attachment);
    }
    m += "\r\n" + delimiter + "--\r\n";
    out = std::move(m);
    return true;
}

}  // namespace tavrel::documents
