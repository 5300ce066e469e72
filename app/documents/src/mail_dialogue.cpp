/*
 * Reduces libcurl's SMTP trace to a small state, then turns that state and the CURLcode of a
 * failed transfer into one message for the user. Sent keeps the last recognised command and
 * Received the last complete reply; both stop recording at QUIT, so the state stays at the
 * exchange before it. FailureText reads the state once the transfer has ended and quotes the
 * server's reply only when its code is 400 or higher.
 */
#include "mail_dialogue.h"

#include <array>

namespace tavrel::documents {
namespace {

std::string_view TrimEnd(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
        s.remove_suffix(1);
    return s;
}

// Nothing is carried over between calls, so a line has to arrive whole. "EHLO a\r\nQUIT\r\n" gives
// two calls of f: after the last '\n' the view is empty and the loop ends without an extra empty
// line. A final piece with no '\n' is passed on as well.
template <typename F>
void EachLine(std::string_view lines, F f) {
    while (!lines.empty()) {
        const auto end = lines.find('\n');
        f(TrimEnd(lines.substr(0, end)));
        if (end == std::string_view::npos) break;
        lines.remove_prefix(end + 1);
    }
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

// Any result outside the two groups, 0 included, ends in the host name text.
std::string CertificateText(long verifyResult, const MailServer& server, const std::string& where) {
    if (IsUntrustedIssuer(verifyResult))
        return "Сертификат почтового сервера " + where +
               " не признан доверенным (частный или самоподписанный сертификат?). Укажите в "
               "настройках почты файл сертификата (PEM) центра сертификации этого сервера "
               "(tavrel-cli settings --ca-file ФАЙЛ); проверка сертификата не отключается.";
    if (IsOutOfDate(verifyResult))
        return "Срок действия сертификата почтового сервера " + where +
               " истек или еще не начался: проверьте дату и время компьютера.";
    return "Сертификат почтового сервера выдан не на имя \"" + server.host +
           "\" или недействителен: укажите в настройках почты хост так, как он назван в "
           "сертификате.";
}

}  // namespace

void SmtpDialogue::Sent(std::string_view lines) {
    static constexpr std::array<std::string_view, 10> kVerbs = {
        "EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "RSET", "NOOP", "QUIT"};
    EachLine(lines, [this](std::string_view line) {
        // Without a blank, find gives npos and the whole line is the verb, as with "DATA".
        const std::string_view verb = line.substr(0, line.find(' '));
        bool known = false;
        for (const auto v : kVerbs) known = known || v == verb;
        if (!known) return;  // a login line after AUTH: never kept
        // libcurl says QUIT after a failure too: the failure is what the report is about.
        if (verb == "QUIT") quitting_ = true;
        // QUIT itself is not stored either, so command_ still names the step that failed. The flag
        // is never reset, which ties one object to one delivery.
        if (quitting_) return;
        command_ = verb;
        // Cleared for each kept command, so that an address from RCPT is not reported with a later
        // DATA.
        argument_.clear();
        if (verb == "RCPT" || verb == "MAIL") {
            const auto open = line.find('<'), close = line.rfind('>');
            if (open != std::string_view::npos && close != std::string_view::npos && open < close)
                argument_ = line.substr(open + 1, close - open - 1);
        }
    });
}

void SmtpDialogue::Received(std::string_view lines) {
    EachLine(lines, [this](std::string_view line) {
        if (line.empty() || quitting_) return;
        // The first non-empty line after the message counts, even if its reply is not complete
        // yet.
        if (messageSent_) answered_ = true;
        // "250-first" continues, "250 last" ends a reply; the code is said once.
        const bool more = line.size() >= 4 && line[3] == '-';
        const std::string_view text = line.size() >= 4 ? line.substr(4) : std::string_view();
        // An empty pending_ marks the start of a reply, and only that first line contributes its
        // code: "250-first" and "250 last" become "250 first last".
        if (pending_.empty())
            pending_ =
                std::string(line.substr(0, 3)) + (text.empty() ? "" : " ") + std::string(text);
        else if (!text.empty())
            pending_ += " " + std::string(text);
        if (!more) {
            // Replaced only at the last line, so reply() never shows half a reply. The clear()
            // matters because a moved-from string has no guaranteed content, and the next reply
            // must start from an empty pending_.
            reply_ = std::move(pending_);
            pending_.clear();
        }
    });
}

// "550 5.1.1" builds up 5, 55, 550. A reply not starting with three digits gives 0, which
// FailureText does not count as a refusal.
int SmtpDialogue::code() const {
    if (reply_.size() < 3) return 0;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        if (reply_[i] < '0' || reply_[i] > '9') return 0;
        code = code * 10 + (reply_[i] - '0');
    }
    return code;
}

std::string FailureText(CURLcode code, long verifyResult, const MailServer& server,
                        const SmtpDialogue& dialogue, const char* detail) {
    const std::string where = server.host + ":" + std::to_string(server.port);
    // SMTP refuses with 4xx (temporary) and 5xx (permanent); a last reply such as 250 or 354 is
    // not quoted as a cause.
    const bool refused = dialogue.code() >= 400;
    const std::string serverSays = refused ? ": " + dialogue.reply() : std::string();
    std::string text;
    if (code == CURLE_ABORTED_BY_CALLBACK) return "Отправка письма прервана.";
    // Tested before the switch, which would report a timeout here as a plain lack of answer. The
    // server may have accepted the message, so a blind retry could deliver it twice.
    if (dialogue.Unanswered() &&
        (code == CURLE_OPERATION_TIMEDOUT || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING))
        return "Почтовый сервер " + where +
               " получил письмо целиком, но не ответил на его окончание: доставка не "
               "подтверждена. Узнайте у получателя, пришло ли письмо, прежде чем отправлять его "
               "снова.";
    switch (code) {
        case CURLE_PEER_FAILED_VERIFICATION:
            text = CertificateText(verifyResult, server, where);
            break;
        case CURLE_SSL_CACERT_BADFILE:
            text = "Не удалось прочитать файл сертификатов \"" + server.caFile +
                   "\" из настроек почты (нужен файл PEM).";
            break;
        case CURLE_USE_SSL_FAILED:
            text = "Почтовый сервер " + where +
                   (dialogue.command() == "STARTTLS" ? " отказался включить шифрование STARTTLS"
                                                     : " не предлагает шифрование STARTTLS") +
                   serverSays +
                   ". Без шифрования пароль и письмо не отправляются: включите в настройках почты "
                   "\"Использовать SSL\" (обычно с портом 465; tavrel-cli settings --smtp-tls on "
                   "--smtp-port 465) или укажите сервер с STARTTLS (обычно порт 587).";
            return text;
        case CURLE_LOGIN_DENIED:
            text = "Почтовый сервер не принял имя пользователя или пароль" + serverSays + ".";
            return text;
        case CURLE_COULDNT_RESOLVE_HOST:
            text = "Почтовый сервер \"" + server.host + "\" не найден.";
            break;
        case CURLE_COULDNT_CONNECT:
            text = "Нет связи с почтовым сервером " + where + ".";
            break;
        case CURLE_OPERATION_TIMEDOUT:
            text = "Почтовый сервер " + where + " не отвечает" +
                   (dialogue.command().empty() ? "" : " на команду " + dialogue.command()) + ".";
            break;
        case CURLE_SSL_CONNECT_ERROR:
            text = "Не удалось установить защищенное соединение с почтовым сервером " + where +
                   ": проверьте порт и признак SSL (SSL включен для порта 465, выключен для 587 и "
                   "25).";
            break;
        default:
            // The last command tells whose address was refused: after RCPT and "550 ..." it is the
            // recipient's, after MAIL the sender's.
            if (refused && dialogue.command() == "RCPT")
                return "Почтовый сервер " + where + " отказался принять письмо для <" +
                       dialogue.argument() + ">: " + dialogue.reply();
            if (refused && dialogue.command() == "MAIL")
                return "Почтовый сервер " + where + " не принял адрес отправителя <" +
                       dialogue.argument() + ">: " + dialogue.reply();
            if (refused)
                return "Почтовый сервер " + where + " не принял письмо: " + dialogue.reply();
            text = "Почтовый сервер " + where + " не принял сообщение.";
            break;
    }
    // Reached by the cases that break. detail must not be null, since its first character is read;
    // when it is empty, libcurl's general text for the code stands in.
    return text + " (" + (*detail ? detail : curl_easy_strerror(code)) + ")";
}

}  // namespace tavrel::documents
