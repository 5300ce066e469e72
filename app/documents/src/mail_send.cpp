// Delivery of a composed message over SMTP with libcurl.
//
// TLS on: smtps:// (TLS from the first byte). TLS off: smtp://, with STARTTLS when the server
// offers it (CURLUSESSL_TRY) — better than nothing, but a server without STARTTLS, or a man in
// the middle that strips the offer, gets the login in clear. Certificates and host names are
// always verified; TLS 1.2 is the oldest version accepted.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>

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

struct Upload {
    std::string_view data;
    std::size_t sent = 0;
};

std::size_t ReadMessage(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const std::size_t n = std::min(size * count, upload->data.size() - upload->sent);
    std::copy_n(upload->data.data() + upload->sent, n, buffer);
    upload->sent += n;
    return n;
}

// OpenSSL's verification results (X509_V_ERR_*) as libcurl reports them.
bool IsUntrustedIssuer(long result) {
    switch (result) {
        case 2:   // unable to get issuer certificate
        case 18:  // self-signed certificate
        case 19:  // self-signed certificate in chain
        case 20:  // unable to get local issuer certificate
        case 21:  // unable to verify the first certificate
        case 24:  // invalid CA certificate
        case 27:  // certificate not trusted
            return true;
        default:
            return false;
    }
}

bool IsOutOfDate(long result) {
    return result == 9 || result == 10;  // not yet valid, expired
}

// What went wrong, for the user: the cause in words and, where the user can act, what to do.
// `detail` is libcurl's own message, kept for whoever reads a log.
std::string FailureText(CURLcode code, long verifyResult, const MailServer& server,
                        const char* detail) {
    const std::string where = server.host + ":" + std::to_string(server.port);
    std::string text;
    switch (code) {
        case CURLE_PEER_FAILED_VERIFICATION:
            if (IsUntrustedIssuer(verifyResult)) {
                text =
                    "Сертификат почтового сервера " + where +
                    " не признан доверенным (частный или самоподписанный сертификат?). Укажите в "
                    "настройках почты файл сертификата (PEM) центра сертификации этого сервера "
                    "(tavrel-cli settings --ca-file ФАЙЛ); проверка сертификата не отключается.";
            } else if (IsOutOfDate(verifyResult)) {
                text = "Срок действия сертификата почтового сервера " + where +
                       " истек или еще не начался: проверьте дату и время компьютера.";
            } else {
                text = "Сертификат почтового сервера выдан не на имя \"" + server.host +
                       "\" или недействителен: укажите в настройках почты хост так, как он назван "
                       "в сертификате.";
            }
            break;
        case CURLE_SSL_CACERT_BADFILE:
            text = "Не удалось прочитать файл сертификатов \"" + server.caFile +
                   "\" из настроек почты (нужен файл PEM).";
            break;
        case CURLE_LOGIN_DENIED:
            text = "Почтовый сервер не принял имя пользователя или пароль.";
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
            text = "Почтовый сервер \"" + server.host + "\" не найден.";
            break;
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
            text = "Нет связи с почтовым сервером " + where + ".";
            break;
        case CURLE_SSL_CONNECT_ERROR:
            text = "Не удалось установить защищенное соединение с почтовым сервером " + where +
                   ": проверьте порт и признак SSL (SSL включен для порта 465, выключен для 587 и "
                   "25).";
            break;
        default:
            text = "Почтовый сервер " + where + " не принял сообщение.";
            break;
    }
    return text + " (" + (*detail ? detail : curl_easy_strerror(code)) + ")";
}

bool Transfer(const MailServer& server, const std::string& sender,
              const std::vector<std::string>& recipients, const std::string& message,
              std::string& failure) {
    static std::once_flag globalInit;
    static CURLcode globalResult = CURLE_OK;
    std::call_once(globalInit, [] { globalResult = curl_global_init(CURL_GLOBAL_DEFAULT); });
    failure = "Не удалось подготовить отправку почты.";
    if (globalResult != CURLE_OK) return false;

    CurlHandle curl(curl_easy_init());
    if (!curl) return false;
    CurlList rcpt;
    for (const auto& address : recipients) {
        curl_slist* next = curl_slist_append(rcpt.get(), ("<" + address + ">").c_str());
        if (!next) return false;
        rcpt.release();
        rcpt.reset(next);
    }

    const std::string url = std::string(server.useTls ? "smtps://" : "smtp://") +
                            HostForUrl(server.host) + ":" + std::to_string(server.port);
    const std::string from = "<" + sender + ">";
    Upload upload{message};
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
        curl_easy_setopt(c, CURLOPT_READDATA, &upload) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size())) ==
            CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_USE_SSL,
                         static_cast<long>(server.useTls ? CURLUSESSL_ALL : CURLUSESSL_TRY)) ==
            CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)) ==
            CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, server.connectTimeoutSeconds) == CURLE_OK &&
        curl_easy_setopt(c, CURLOPT_TIMEOUT, server.timeoutSeconds) == CURLE_OK;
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
    failure = FailureText(result, verifyResult, server, detail);
    return false;
}

int SendMailChecked(const MailServer& server, const MailMessage& message, std::string& failure) {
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
    if (!ComposeMail(message, attachments, std::chrono::system_clock::now(), composed)) {
        failure = "Не заданы или неверны адреса отправителя и получателя или тема письма.";
        return -1;
    }
    return Transfer(server, message.senderAddress, RecipientAddresses(message.recipients), composed,
                    failure)
               ? 1
               : -1;
}

}  // namespace

int SendMail(const MailServer& server, const MailMessage& message, std::string* failure) {
    std::string why;
    int result = -1;
    try {
        result = SendMailChecked(server, message, why);
    } catch (const std::exception&) {  // out of memory while composing
        why = "Не хватило памяти для сообщения.";
    }
    if (failure) *failure = result == 1 ? std::string() : why;
    return result;
}

}  // namespace tavrel::documents
