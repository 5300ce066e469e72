// Mailing a saved report: the MIME message and its delivery over SMTP.
//
// Texts are UTF-8. Header texts (sender name, subject, display names) travel as encoded words
// "=?windows-1251?B?…?=" over their Windows-1251 bytes, or "=?utf-8?B?…?=" when Windows-1251
// cannot hold one of their characters; the attachment's file name as an RFC 2231 parameter with
// an ASCII fallback; the message text as a base64 text part in the character set the caller
// names (windows-1251 or utf-8; utf-8 when Windows-1251 cannot hold the text).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::documents {

struct MailServer {
    // On: implicit TLS from the first byte (SMTPS, usually port 465). Off: plain SMTP on the given
    // port, which must be upgraded with STARTTLS before the login: a server that does not offer
    // it (or a man in the middle that strips the offer) is refused, and neither the password nor
    // the message ever goes out in clear. There is no way to allow clear text.
    bool useTls = true;
    std::string host;  // name or address; an IPv6 address with or without brackets
    std::int32_t port = 0;
    std::string userName;
    std::string password;
    // PEM file of the certificate authorities to trust instead of the system's roots (a private
    // CA, tests). Empty: the system's trusted roots. Verification itself cannot be switched off:
    // the server's certificate and host name are always checked, with TLS 1.2 or later.
    std::string caFile;
    long connectTimeoutSeconds = 30;
    long timeoutSeconds = 300;  // the whole exchange
    // Longest silence of the server after a command; a silent end of DATA is reported as a
    // delivery not confirmed.
    long responseTimeoutSeconds = 60;
};

struct MailMessage {
    std::string senderAddress;  // bare address: user@example.org
    std::string senderName;     // shown beside the address
    std::string recipients;     // an address list (ParseAddressList)
    std::string subject;
    std::string charset;                       // of the text part: "windows-1251" or "utf-8"
    std::vector<std::string> bodyLines;        // none: no text part
    std::vector<std::string> attachmentFiles;  // paths (UTF-8)
};

// An attachment already read: the name shown (without folder) and the bytes.
struct MailAttachment {
    std::string fileName;
    std::vector<std::uint8_t> content;
};

// Largest attachment SendMail reads (mail servers refuse far smaller messages anyway).
inline constexpr std::uintmax_t kMaxAttachmentBytes = 32u << 20;

// One mailbox of an address list: the display name (UTF-8, may be empty) and the address as the
// envelope and the header carry it: ASCII, the domain in IDNA form (пример.рф is
// xn--e1afmkfd.xn--p1ai).
struct MailAddress {
    std::string displayName;
    std::string address;
};

// Reads an RFC 5322 address list: display names plain, quoted ("Петров, П.П." <p@x.org>) or
// already encoded, comments, groups ("Отдел: a@x.org, b@x.org;"), and ';' between mailboxes as
// mail programs let people type it. False with `problem` (Russian, quoting the faulty item) for
// an empty list, an item that is not an address, a local part that is not ASCII (no server can
// be relied on to take one), a domain IDNA refuses, or a control character anywhere.
bool ParseAddressList(std::string_view text, std::vector<MailAddress>& out, std::string& problem);

// The text as RFC 2047 encoded words of at most 75 characters each, cut between characters:
// "=?windows-1251?B?…?=" (42 bytes a word; the dialog's 41-character subject gives exactly one
// word of 75 characters), or "=?utf-8?B?…?=" when Windows-1251 cannot hold a character.
std::vector<std::string> EncodeWords(std::string_view utf8);

// The whole message, CR LF line ends, ready for SMTP DATA. `date` fills the Date header; the
// Message-ID is new for each call. False (and `out` untouched; `problem`, when given, says why
// in Russian) when an input is missing or unsafe: an empty sender address, sender name,
// recipient list, subject or charset, an unsupported charset, an address ParseAddressList
// refuses, a sender address that is not exactly one bare address, or a control character in a
// header text.
bool ComposeMail(const MailMessage& message, std::span<const MailAttachment> attachments,
                 std::chrono::system_clock::time_point date, std::string& out,
                 std::string* problem = nullptr);

// Composes the message (reading the attachment files) and hands it to the server.
// 1 when the server accepted the message; −1 when an input is missing or invalid (then without
// any network activity: port outside 1..65535, an empty host, user name, password or any input
// ComposeMail requires, an unreadable or too large attachment) or when connecting, TLS,
// authentication or sending failed, or `cancel` was set. Blocks until done, timed out or
// cancelled (`cancel` is looked at about once a second and may be set from any thread). On −1
// `failure`, when given, receives what went wrong in Russian for the user, with the server's own
// words and what to do where the user can act; empty on 1.
int SendMail(const MailServer& server, const MailMessage& message, std::string* failure = nullptr,
             const std::atomic<bool>* cancel = nullptr);

}  // namespace tavrel::documents
