// The MIME message of a mailed report.
//
// With text and attachments (the report dialog's case):
//   multipart/mixed; its preamble is the text as encoded words (readers that know MIME skip it),
//   then the text part (text/plain, base64) and one part per attachment
//   ("application/octet-stream;", base64, the file name as an RFC 2231 parameter).
// Text only: a text/plain message with the base64 text as its body.
// Attachments only: multipart/mixed with the attachment parts.
// Everything is 7-bit (base64 bodies, encoded headers) and labelled so.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <random>

#include "mail_text.h"
#include "tavrel/documents/base64.h"
#include "tavrel/documents/mail.h"

namespace tavrel::documents {
namespace {

using mail_text::Fold;

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kBoundary = "=_tavrel_report_part";

std::span<const std::uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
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

// "<128 random bits in hex@the sender's domain>": unique without telling anything about the
// workstation.
std::string MessageId(const std::string& senderAddress) {
    std::random_device random;
    std::string id = "<";
    char hex[9];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(random()));
        id += hex;
    }
    return id + ".tavrel" + senderAddress.substr(senderAddress.rfind('@')) + ">";
}

bool IsAtext(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-/=?^_`{|}~ ").find(c) != std::string_view::npos;
}

// A display name as header pieces: plain words, a quoted string, or encoded words.
std::vector<std::string> NamePieces(const std::string& name) {
    if (name.empty()) return {};
    if (!mail_text::IsAscii(name)) return EncodeWords(name);
    if (std::all_of(name.begin(), name.end(), IsAtext)) {
        // Word by word, so that a long name can be folded.
        std::vector<std::string> words;
        for (std::size_t start = 0; start < name.size();) {
            const auto blank = std::min(name.find(' ', start), name.size());
            if (blank > start) words.push_back(name.substr(start, blank - start));
            start = blank + 1;
        }
        return words;
    }
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return {quoted + "\""};
}

// "To:" with every mailbox, folded between words so that no line grows long.
std::string ToHeader(const std::vector<MailAddress>& recipients) {
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        const auto& r = recipients[i];
        const auto name = NamePieces(r.displayName);
        pieces.insert(pieces.end(), name.begin(), name.end());
        std::string address = name.empty() ? r.address : "<" + r.address + ">";
        if (i + 1 < recipients.size()) address += ',';
        pieces.push_back(std::move(address));
    }
    return Fold("To:", pieces);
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

// Old readers take the name from Content-Type, so it carries the ASCII fallback; the
// disposition carries the true name (one form per header: two of one name are a defect).
void AppendAttachmentPart(std::string& out, const MailAttachment& attachment) {
    const std::string& name = attachment.fileName;
    out += "Content-Type: application/octet-stream;\r\n\tname=\"" + mail_text::AsciiFallback(name) +
           "\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment;\r\n\t" +
           Join(mail_text::Parameter("filename", name), ";\r\n\t") + "\r\n\r\n";
    out += Base64EncodeLines(attachment.content);
}

bool Refuse(std::string* problem, std::string why) {
    if (problem) *problem = std::move(why);
    return false;
}

}  // namespace

bool ComposeMail(const MailMessage& message, std::span<const MailAttachment> attachments,
                 std::chrono::system_clock::time_point date, std::string& out,
                 std::string* problem) {
    const bool utf8Text = EqualsNoCase(message.charset, "utf-8");
    if (!utf8Text && !EqualsNoCase(message.charset, "windows-1251"))
        return Refuse(problem, "Неизвестная кодировка письма \"" + message.charset + "\".");
    if (message.senderAddress.empty())
        return Refuse(problem, "Не указан адрес отправителя письма.");
    if (message.senderName.empty() || message.subject.empty())
        return Refuse(problem, "Не указаны имя отправителя или тема письма.");
    if (!IsSafeHeaderText(message.senderName) || !IsSafeHeaderText(message.subject))
        return Refuse(problem, "В имени отправителя или теме письма есть управляющие символы.");
    std::vector<MailAddress> senders, recipients;
    std::string why;
    if (message.senderAddress.find_first_of("<>,;\"") != std::string::npos ||
        !ParseAddressList(message.senderAddress, senders, why) || senders.size() != 1)
        return Refuse(problem, "Неверный адрес отправителя письма \"" + message.senderAddress +
                                   "\"" + (why.empty() ? "." : ": " + why + "."));
    if (!ParseAddressList(message.recipients, recipients, why))
        return Refuse(problem, "Неверный адрес получателя письма: " + why + ".");
    const std::string& sender = senders[0].address;

    const bool hasText = !message.bodyLines.empty();
    const bool multipart = !attachments.empty();
    const std::string text = BodyText(message.bodyLines);
    // The text part keeps the charset asked for while that charset holds the text.
    const bool inCp1251 = !utf8Text && mail_text::FitsCp1251(text);
    const std::string charset = utf8Text || inCp1251 ? message.charset : "utf-8";
    const std::string encodedText = inCp1251 ? mail_text::InCharset(text, "windows-1251") : text;

    std::vector<std::string> from = NamePieces(message.senderName);
    from.push_back("<" + sender + ">");
    std::string m;
    m += "Date: " + FormatDate(date) + "\r\n";
    m += Fold("From:", from) + "\r\n";
    m += ToHeader(recipients) + "\r\n";
    m += Fold("Subject:", EncodeWords(message.subject)) + "\r\n";
    m += "Message-ID: " + MessageId(sender) + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    if (!multipart) {
        if (hasText) {
            AppendTextPart(m, charset, encodedText);
        } else {
            m += "Content-Type: text/plain; charset=" + charset + "\r\n";
            m += "Content-Transfer-Encoding: 7bit\r\n\r\n";
        }
        out = std::move(m);
        return true;
    }

    const std::string delimiter = "--" + std::string(kBoundary);
    m += "Content-Type: multipart/mixed; charset=" + charset + ";\r\n\tboundary=\"" +
         std::string(kBoundary) + "\"\r\n";
    m += "Content-Transfer-Encoding: 7bit\r\n\r\n";
    if (hasText) {
        m += Join(EncodeWords(text), kCrLf) + "\r\n";
        m += delimiter + "\r\n";
        AppendTextPart(m, charset, encodedText);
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
