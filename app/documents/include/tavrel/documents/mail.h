// Mailing a saved report: the MIME message and its delivery over SMTP.
//
// Texts are UTF-8. Header texts (sender name, subject, attachment file names) travel as encoded
// words "=?windows-1251?B?…?=" over their Windows-1251 bytes; the message text travels as a
// base64 text part in the character set the caller names (windows-1251 or utf-8).
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::documents {

struct MailServer {
    // On: implicit TLS from the first byte (SMTPS, usually port 465). Off: plain SMTP on the given
    // port, upgraded with STARTTLS when the server offers it; a server that does not offer it gets
    // the password and the message in clear.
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
};

struct MailMessage {
    std::string senderAddress;  // bare address: user@example.org
    std::string senderName;     // shown beside the address
    std::string recipients;     // one address or a comma-separated list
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

// "=?windows-1251?B?" + base64 of the text's Windows-1251 bytes + "?=". A text of up to 42 bytes
// gives exactly one word (41 bytes give 75 characters); a longer one several words of at most 75
// characters each, RFC 2047's limit (one byte is one character in Windows-1251, so no character
// is split).
std::vector<std::string> EncodeWords(std::string_view utf8);

// The whole message, CR LF line ends, ready for SMTP DATA. `date` fills the Date header.
// False (and `out` untouched) when an input is missing or unsafe: an empty sender address, sender
// name, recipient list, subject or charset, an unsupported charset, or a line break or control
// character in an address.
bool ComposeMail(const MailMessage& message, std::span<const MailAttachment> attachments,
                 std::chrono::system_clock::time_point date, std::string& out);

// The addresses of a recipient list for the SMTP envelope ("A <a@x>, b@y" gives a@x and b@y);
// empty when the list names none.
std::vector<std::string> RecipientAddresses(std::string_view recipients);

// Composes the message (reading the attachment files) and hands it to the server.
// 1 when the server accepted the message; −1 when an input is missing or invalid (then without
// any network activity: port outside 1..65535, an empty host, user name, password or any input
// ComposeMail requires, an unreadable or too large attachment) or when connecting, TLS
// verification, authentication or sending failed. Blocks until done or timed out. On −1
// `failure`, when given, receives what went wrong in Russian for the user, with what to do where
// the user can act (an untrusted server certificate names the CA file setting); empty on 1.
int SendMail(const MailServer& server, const MailMessage& message, std::string* failure = nullptr);

}  // namespace tavrel::documents
