// Delivery of a report mail to real SMTP servers on 127.0.0.1: implicit TLS with a certificate
// the test trusts, STARTTLS with a private certificate authority, the certificate checks that
// must refuse a server, servers that would take the login in clear (and must never see it), a
// refused recipient, a server silent after the message, and a sending cancelled.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "quillet/codepage.h"
#include "smtp_test_server.h"
#include "tavrel/documents/mail.h"
#include "temp_dir.h"

namespace tavrel::documents {
namespace {

const std::string kSubject = "Заявка на предварительное тестирование ФН";
const std::string kBodyLine = "Отчет о предварительном тестировании ФН:";
const std::string kSenderName = "Иванов Иван +7 900 000-00-00";
const std::string kAttachmentName = "Отчёт 0000000000000001.tst";

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

class SendMailTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = SmtpToolsMissing();
        if (!missing.empty()) GTEST_SKIP() << missing;
        attachment_ = dir_.path() / kAttachmentName;
        for (int i = 0; i < 1000; ++i) content_ += static_cast<char>(i * 31);
        std::ofstream(attachment_, std::ios::binary) << content_;
        std::filesystem::create_directory(dir_.path() / "mail");
    }

    // A certificate for 127.0.0.1 (or `altNames`) in its own folder.
    std::filesystem::path Certificate(const std::string& name,
                                      const std::string& altNames = "IP:127.0.0.1,DNS:localhost") {
        const auto folder = dir_.path() / name;
        std::filesystem::create_directory(folder);
        EXPECT_TRUE(MakeSelfSignedCertificate(folder, altNames));
        return folder;
    }

    MailServer Server(bool tls, int port, const std::filesystem::path& ca = {}) const {
        MailServer s;
        s.useTls = tls;
        s.host = "127.0.0.1";
        s.port = port;
        s.userName = "tester";
        s.password = "secret";
        s.caFile = ca.empty() ? std::string() : ca.string();
        s.connectTimeoutSeconds = 10;
        s.timeoutSeconds = 30;
        s.responseTimeoutSeconds = 10;
        return s;
    }

    MailMessage Message() const {
        MailMessage m;
        m.senderAddress = "cto@example.org";
        m.senderName = kSenderName;
        m.recipients = "fn-tests@example.org, \"Второй, В.В.\" <second@пример.рф>";
        m.subject = kSubject;
        m.charset = "windows-1251";
        m.bodyLines = {kBodyLine};
        m.attachmentFiles = {attachment_.string()};
        return m;
    }

    // A private certificate authority and a server certificate for 127.0.0.1 it issued.
    std::filesystem::path Authority(const std::string& name) {
        const auto folder = dir_.path() / name;
        std::filesystem::create_directory(folder);
        EXPECT_TRUE(MakePrivateAuthority(folder, "IP:127.0.0.1,DNS:localhost"));
        return folder;
    }

    std::filesystem::path MailDir() const { return dir_.path() / "mail"; }

    // Every message must read without a defect, as a mail client reads it.
    static void ExpectClean(const nlohmann::json& rec) {
        EXPECT_EQ(rec["message"]["defects"], nlohmann::json::array()) << rec["message"].dump();
    }

    TempDir dir_;
    std::filesystem::path attachment_;
    std::string content_;
};

TEST_F(SendMailTest, ImplicitTlsDeliversTheReport) {
    const auto certs = Certificate("tls");
    SmtpTestServer server("implicit", MailDir(), certs / "cert.pem", certs / "key.pem");
    ASSERT_NE(server.port(), 0);
    ASSERT_EQ(SendMail(Server(true, server.port(), certs / "cert.pem"), Message()), 1);

    const nlohmann::json rec = server.Message(1);
    ASSERT_TRUE(rec.is_object());
    EXPECT_TRUE(rec["tls"].get<bool>());
    EXPECT_EQ(rec["login"], "tester");
    EXPECT_EQ(rec["mail_from"], "cto@example.org");
    EXPECT_EQ(rec["rcpt_tos"],
              nlohmann::json({"fn-tests@example.org", "second@xn--e1afmkfd.xn--p1ai"}));

    const nlohmann::json& m = rec["message"];
    ExpectClean(rec);
    EXPECT_EQ(m["to"], nlohmann::json::parse(R"([["", "fn-tests@example.org"],
                                                 ["Второй, В.В.", "second@xn--e1afmkfd.xn--p1ai"]])"));
    EXPECT_TRUE(m["message_id"].get<std::string>().ends_with(".tavrel@example.org>"));
    const std::string rawSubject = m["raw_subject"];
    EXPECT_EQ(rawSubject.size(), 75u);
    EXPECT_EQ(rawSubject.rfind("=?windows-1251?B?", 0), 0u);
    EXPECT_EQ(m["subject"], kSubject);
    EXPECT_EQ(m["from_addresses"], nlohmann::json::array({{kSenderName, "cto@example.org"}}));
    EXPECT_EQ(m["content_type"], "multipart/mixed");
    EXPECT_EQ(m["charset"], "windows-1251");
    EXPECT_EQ(m["transfer_encoding"], "7bit");
    // The preamble carries the text as an encoded word.
    EXPECT_EQ(m["preamble"].get<std::string>().rfind("=?windows-1251?B?", 0), 0u);

    const nlohmann::json& parts = m["parts"];
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]["content_type"], "text/plain");
    EXPECT_EQ(parts[0]["charset"], "windows-1251");
    EXPECT_EQ(parts[0]["transfer_encoding"], "base64");
    EXPECT_EQ(parts[0]["payload_hex"], Hex(Utf8ToCp1251(kBodyLine + "\r\n")));

    EXPECT_EQ(parts[1]["content_type"], "application/octet-stream");
    EXPECT_EQ(parts[1]["raw_content_type"].get<std::string>().rfind("application/octet-stream;", 0),
              0u);
    EXPECT_EQ(parts[1]["transfer_encoding"], "base64");
    EXPECT_EQ(parts[1]["disposition"], "attachment");
    EXPECT_NE(parts[1]["raw_disposition"].get<std::string>().find("filename*=windows-1251''"),
              std::string::npos);
    EXPECT_EQ(parts[1]["filename"], kAttachmentName);
    EXPECT_EQ(parts[1]["payload_hex"], Hex(content_));
    EXPECT_EQ(parts[1]["defects"], nlohmann::json::array());
}

// With SSL off the login waits for STARTTLS: a server that does not offer it — or a man in the
// middle that strips the offer — never sees AUTH or the message, and the user is told which
// setting to change.
TEST_F(SendMailTest, NoLoginInClearWithoutStartTls) {
    for (const char* mode : {"auth-no-starttls", "starttls-refused"}) {
        SCOPED_TRACE(mode);
        ScriptedSmtpServer server(mode, dir_.path() / (std::string(mode) + ".log"));
        ASSERT_NE(server.port(), 0);
        std::string failure;
        EXPECT_EQ(SendMail(Server(false, server.port()), Message(), &failure), -1);
        EXPECT_NE(failure.find(mode == std::string("starttls-refused")
                                   ? "отказался включить шифрование STARTTLS: 454 4.7.0 TLS not "
                                     "available due to local problem"
                                   : "не предлагает шифрование STARTTLS"),
                  std::string::npos)
            << failure;
        EXPECT_NE(failure.find("\"Использовать SSL\""), std::string::npos) << failure;
        EXPECT_NE(failure.find("--smtp-tls on"), std::string::npos) << failure;
        const std::vector<std::string> received = server.Received();
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.front().rfind("EHLO ", 0), 0u);
        for (const std::string& line : received) {
            EXPECT_NE(line.rfind("AUTH", 0), 0u) << line;
            EXPECT_NE(line.rfind("MAIL", 0), 0u) << line;
            EXPECT_NE(line.rfind("DATA", 0), 0u) << line;
            EXPECT_EQ(line.find("c2VjcmV0"), std::string::npos) << "the password in base64";
        }
    }
    // aiosmtpd offering AUTH on a plain connection: nothing arrives either.
    SmtpTestServer server("none", MailDir());
    ASSERT_NE(server.port(), 0);
    std::string failure;
    EXPECT_EQ(SendMail(Server(false, server.port()), Message(), &failure), -1);
    EXPECT_NE(failure.find("STARTTLS"), std::string::npos) << failure;
    EXPECT_TRUE(server.Message(1).is_null());
}

TEST_F(SendMailTest, PlainSmtpUpgradesWithStartTls) {
    const auto ca = Authority("starttls");
    {
        // The server allows login only after STARTTLS, so delivery proves the upgrade; its
        // certificate is checked against the private authority.
        SmtpTestServer server("starttls", MailDir(), ca / "cert.pem", ca / "key.pem");
        ASSERT_NE(server.port(), 0);
        std::string failure;
        ASSERT_EQ(SendMail(Server(false, server.port(), ca / "ca.pem"), Message(), &failure), 1)
            << failure;
        const nlohmann::json rec = server.Message(1);
        ASSERT_TRUE(rec.is_object());
        EXPECT_TRUE(rec["tls"].get<bool>());
        EXPECT_EQ(rec["login"], "tester");
        ExpectClean(rec);
        EXPECT_EQ(rec["message"]["parts"][1]["payload_hex"], Hex(content_));
    }
    // An offered upgrade is still verified: an untrusted certificate stops the delivery, and
    // the user is told why and where the server's CA file goes.
    SmtpTestServer server("starttls", MailDir(), ca / "cert.pem", ca / "key.pem");
    ASSERT_NE(server.port(), 0);
    std::string failure;
    EXPECT_EQ(SendMail(Server(false, server.port()), Message(), &failure), -1);
    EXPECT_NE(failure.find("не признан доверенным"), std::string::npos) << failure;
    EXPECT_NE(failure.find("--ca-file"), std::string::npos) << failure;
}

// The server's own words reach the user: which address it refused and why.
TEST_F(SendMailTest, RefusedRecipientIsNamedWithTheServersReply) {
    const auto ca = Authority("refuse");
    SmtpServerOptions options;
    options.refuse = "second@xn--e1afmkfd.xn--p1ai";
    SmtpTestServer server("starttls", MailDir(), ca / "cert.pem", ca / "key.pem", options);
    ASSERT_NE(server.port(), 0);
    std::string failure;
    EXPECT_EQ(SendMail(Server(false, server.port(), ca / "ca.pem"), Message(), &failure), -1);
    EXPECT_NE(failure.find("отказался принять письмо для <second@xn--e1afmkfd.xn--p1ai>: 550 "
                           "5.1.1 <second@xn--e1afmkfd.xn--p1ai>: Recipient address rejected: "
                           "User unknown"),
              std::string::npos)
        << failure;
    EXPECT_TRUE(server.Message(1).is_null());
}

// A server that took the whole message and then fell silent may have delivered it: the user is
// told that delivery is not confirmed, not that there is no connection.
TEST_F(SendMailTest, SilenceAfterTheMessageIsDeliveryNotConfirmed) {
    const auto ca = Authority("silent");
    SmtpServerOptions options;
    options.silentAfterData = true;
    SmtpTestServer server("starttls", MailDir(), ca / "cert.pem", ca / "key.pem", options);
    ASSERT_NE(server.port(), 0);
    MailServer s = Server(false, server.port(), ca / "ca.pem");
    s.responseTimeoutSeconds = 2;
    std::string failure;
    EXPECT_EQ(SendMail(s, Message(), &failure), -1);
    EXPECT_NE(failure.find("доставка не подтверждена"), std::string::npos) << failure;
    const nlohmann::json rec = server.Message(1);
    ASSERT_TRUE(rec.is_object()) << "the server has the message";
    ExpectClean(rec);
}

TEST_F(SendMailTest, CancelStopsAWaitingDelivery) {
    ScriptedSmtpServer server("silent", dir_.path() / "silent.log");
    ASSERT_NE(server.port(), 0);
    std::atomic<bool> cancel{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    std::string failure;
    EXPECT_EQ(SendMail(Server(true, server.port()), Message(), &failure, &cancel), -1);
    stopper.join();
    EXPECT_EQ(failure, "Отправка письма прервана.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

TEST_F(SendMailTest, UntrustedOrMisnamedServerIsRefused) {
    const auto selfSigned = Certificate("self");
    const auto otherName = Certificate("other", "DNS:mail.example.org");
    {
        SmtpTestServer server("implicit", MailDir(), selfSigned / "cert.pem",
                              selfSigned / "key.pem");
        ASSERT_NE(server.port(), 0);
        std::string failure;
        EXPECT_EQ(SendMail(Server(true, server.port()), Message(), &failure), -1);
        EXPECT_NE(failure.find("не признан доверенным"), std::string::npos) << failure;
    }
    {
        // Trusted, but issued for another host name.
        SmtpTestServer server("implicit", MailDir(), otherName / "cert.pem", otherName / "key.pem");
        ASSERT_NE(server.port(), 0);
        std::string failure;
        EXPECT_EQ(
            SendMail(Server(true, server.port(), otherName / "cert.pem"), Message(), &failure), -1);
        EXPECT_NE(failure.find("выдан не на имя \"127.0.0.1\""), std::string::npos) << failure;
    }
    EXPECT_FALSE(std::filesystem::exists(MailDir() / "message-1.json"));
}

TEST_F(SendMailTest, WrongPasswordFails) {
    const auto ca = Authority("password");
    SmtpTestServer server("starttls", MailDir(), ca / "cert.pem", ca / "key.pem");
    ASSERT_NE(server.port(), 0);
    MailServer s = Server(false, server.port(), ca / "ca.pem");
    s.password = "wrong";
    std::string failure;
    EXPECT_EQ(SendMail(s, Message(), &failure), -1);
    EXPECT_EQ(failure,
              "Почтовый сервер не принял имя пользователя или пароль: 535 5.7.8 Authentication "
              "credentials invalid.");
    EXPECT_FALSE(std::filesystem::exists(MailDir() / "message-1.json"));
}

// A listening socket that records whether anybody connected.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd_, 8) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd_); }
    int port() const { return port_; }
    bool Connected() const {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c >= 0) ::close(c);
        return c >= 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(SendMailTest, MissingInputsFailWithoutConnecting) {
    Listener listener;
    ASSERT_NE(listener.port(), 0);
    struct Case {
        const char* what;
        void (*change)(MailServer&, MailMessage&);
    };
    const Case cases[] = {
        {"port 0", [](MailServer& s, MailMessage&) { s.port = 0; }},
        {"port 70000", [](MailServer& s, MailMessage&) { s.port = 70000; }},
        {"host", [](MailServer& s, MailMessage&) { s.host.clear(); }},
        {"host with a path", [](MailServer& s, MailMessage&) { s.host = "127.0.0.1/x"; }},
        {"user name", [](MailServer& s, MailMessage&) { s.userName.clear(); }},
        {"password", [](MailServer& s, MailMessage&) { s.password.clear(); }},
        {"charset", [](MailServer&, MailMessage& m) { m.charset.clear(); }},
        {"recipients", [](MailServer&, MailMessage& m) { m.recipients.clear(); }},
        {"sender address", [](MailServer&, MailMessage& m) { m.senderAddress.clear(); }},
        {"sender name", [](MailServer&, MailMessage& m) { m.senderName.clear(); }},
        {"subject", [](MailServer&, MailMessage& m) { m.subject.clear(); }},
        {"attachment", [](MailServer&, MailMessage& m) { m.attachmentFiles[0] += ".absent"; }},
    };
    for (const auto& c : cases) {
        MailServer s = Server(false, listener.port());
        MailMessage m = Message();
        c.change(s, m);
        EXPECT_EQ(SendMail(s, m), -1) << c.what;
        EXPECT_FALSE(listener.Connected()) << c.what;
    }
}

}  // namespace
}  // namespace tavrel::documents
