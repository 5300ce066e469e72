// Delivery of a composed message over SMTP with libcurl.
//
// TLS on: smtps:// (TLS from the first byte). TLS off: smtp:// with STARTTLS required
// (CURLUSESSL_ALL): a server that does not offer it, or a man in the middle that strips the
// offer, is left before AUTH, so the login never goes out in clear. Certificates and host names
// are always verified; TLS 1.2 is the oldest version accepted.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>

#include "mail_dialogue.h"
#include "tavrel/documents/mail.h"
#include "utf8_path.h"

namespace tavrel::documents {
namespace {

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlDeleter>;

// A host name, an IPv4 address or an IPv6 address (bracketed or not); nothing that could bend
// the URL (no '/', '@', '?', '#', blanks or control characters).
bool IsValidHost(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' ||
               c == ':' || c == '[' || c == ']';
    });
}

std::string HostForUrl(const std::string& host) {
    if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
    return host;
}

// Reads one attachment; false when it cannot be read or is too large.
bool ReadAttachment(const std::string& fileName, MailAttachment& out) {
    const auto path = PathFromUtf8(fileName);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxAttachmentBytes) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.content.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(out.content.data()), static_cast<std::streamsize>(size));
    if (static_cast<std::uintmax_t>(in.gcount()) != size) return false;
    // A file that grew meanwhile is refused rather than sent cut.
    if (in.peek() != std::ifstream::traits_type::eof()) return false;
    out.fileName = reinterpret_cast<const char*>(path.filename().u8string().c_str());
    return true;
}

// One delivery's state, shared with libcurl's callbacks.
struct Exchange {
    std::string_view data;
    std::size_t sent = 0;
    SmtpDialogue dialogue;
    const std::atomic<bool>* cancel = nullptr;
};

std::size_t ReadMessage(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    const std::size_t n = std::min(size * count, exchange->data.size() - exchange->sent);
    std::copy_n(exchange->data.data() + exchange->sent, n, buffer);
    exchange->sent += n;
    // libcurl asks no more once it has the announced size.
    if (exchange->sent == exchange->data.size()) exchange->dialogue.MessageSent();
    return n;
}

int Trace(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    if (type == CURLINFO_HEADER_OUT) exchange->dialogue.Sent({data, size});
    if (type == CURLINFO_HEADER_IN) exchange->dialogue.Received({data, size});
    return 0;
}

// libcurl calls it about once a second even while it waits for the server.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<Exchange*>(user)->cancel;
    return cancel && cancel->load() ? 1 : 0;
}

bool Transfer(const MailServer& server, const std::string& sender,
              const std::vector<MailAddress>& recipients, const std::string& message,
              const std::atomic<bool>* cancel, std::string& failure) {
    static std::once_flag globalInit;
    static CURLcode globalResult = CURLE_OK;
    std::call_once(globalInit, [] { globalResult = curl_global_init(CURL_GLOBAL_DEFAULT); });
    failure = "Не удалось подготовить отправку почты.";
    if (globalResult != CURLE_OK) return false;

    CurlHandle curl(curl_easy_init());
    if (!curl) return false;
    CurlList rcpt;
    for (const auto& recipient : recipients) {
        curl_slist* next = curl_slist_append(rcpt.get(), ("<" + recipient.address + ">").c_str());
        if (!next) return false;
        rcpt.release();
        rcpt.reset(next);
    }

    const std::string url = std::string(server.useTls ? "smtps://" : "smtp://") +
                            HostForUrl(server.host) + ":" + std::to_string(server.port);
    const std::string from = "<" + sender + ">";
    Exchange exchange{message, 0, {}, cancel};
    char detail[CURL_ERROR_SIZE] = "";
    CURL* c = curl.get();
    bool ok =
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps") == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_USERNAME, server.userName.c_str()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_PASSWORD, server.password.c_str()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get()) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadMessage) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_READDATA, &exchange) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &Trace) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_DEBUGDATA, &exchange) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_VERBOSE, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &exchange) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size())) ==
            CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL)) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)) ==
            CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, server.connectTimeoutSeconds) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_TIMEOUT, server.timeoutSeconds) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, server.responseTimeoutSeconds) ==
            CURLE_OK;
    if (ok && !server.caFile.empty()) {
        // Exactly the named roots: the built-in CA folder would otherwise still be searched.
        ok = curl_easy_setopt(c, CURLOPT_CAINFO, server.caFile.c_str()) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    }
    if (!ok) return false;
    const CURLcode result = curl_easy_perform(c);
    if (result == CURLE_OK) {
        failure.clear();
        return true;
    }
    long verifyResult = 0;
    curl_easy_getinfo(c, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    failure = FailureText(result, verifyResult, server, exchange.dialogue, detail);
    return false;
}

int SendMailChecked(const MailServer& server, const MailMessage& message,
                    const std::atomic<bool>* cancel, std::string& failure) {
    if (server.port <= 0 || server.port > 65535 || !IsValidHost(server.host) ||
        server.userName.empty() || server.password.empty()) {
        failure = "Не заданы параметры почтового сервера: хост, порт, имя пользователя и пароль.";
        return -1;
    }
    std::vector<MailAttachment> attachments(message.attachmentFiles.size());
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        if (!ReadAttachment(message.attachmentFiles[i], attachments[i])) {
            failure = "Не удалось прочитать вложение \"" + message.attachmentFiles[i] + "\".";
            return -1;
        }
    }
    std::string composed;
    if (!ComposeMail(message, attachments, std::chrono::system_clock::now(), composed, &failure))
        return -1;
    // ComposeMail has read both lists already: these cannot fail.
    std::vector<MailAddress> sender, recipients;
    std::string problem;
    ParseAddressList(message.senderAddress, sender, problem);
    ParseAddressList(message.recipients, recipients, problem);
    return Transfer(server, sender.at(0).address, recipients, composed, cancel, failure) ? 1 : -1;
}

}  // namespace

int SendMail(const MailServer& server, const MailMessage& message, std::string* failure,
             const std::atomic<bool>* cancel) {
    std::string why;
    int result = -1;
    try {
        result = SendMailChecked(server, message, cancel, why);
    } catch (const std::exception&) {  // out of memory while composing
        why = "Не хватило памяти для сообщения.";
    }
    if (failure) *failure = result == 1 ? std::string() : why;
    return result;
}

}  // namespace tavrel::documents
