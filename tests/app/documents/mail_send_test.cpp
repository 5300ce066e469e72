// Delivery of a report mail to a real SMTP server on 127.0.0.1: implicit TLS with a certificate
// the test trusts, plain SMTP, STARTTLS, and the certificate checks that must refuse a server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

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
        return s;
    }

    MailMessage Message() const {
        MailMessage m;
        m.senderAddress = "cto@example.org";
        m.senderName = kSenderName;
        m.recipients = "fn-tests@example.org, Второй <second@example.org>";
        m.subject = kSubject;
        m.charset = "windows-1251";
        m.bodyLines = {kBodyLine};
        m.attachmentFiles = {attachment_.string()};
        return m;
    }

    std::filesystem::path MailDir() const { return dir_.path() / "mail"; }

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
    EXPECT_EQ(rec["rcpt_tos"], nlohmann::json({"fn-tests@example.org", "second@example.org"}));

    const nlohmann::json& m = rec["message"];
    EXPECT_EQ(m["defects"], nlohmann::json::array());
    const std::string rawSubject = m["raw_subject"];
    EXPECT_EQ(rawSubject.size(), 75u);
    EXPECT_EQ(rawSubject.rfind("=?windows-1251?B?", 0), 0u);
    EXPECT_EQ(m["subject"], kSubject);
    EXPECT_EQ(m["from"], kSenderName + " <cto@example.org>");
    EXPECT_EQ(m["content_type"], "multipart/mixed");
    EXPECT_EQ(m["charset"], "windows-1251");
    EXPECT_EQ(m["transfer_encoding"], "8bit");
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
    EXPECT_EQ(parts[1]["raw_filename"].get<std::string>().rfind("=?windows-1251?B?", 0), 0u);
    EXPECT_EQ(parts[1]["filename"], kAttachmentName);
    EXPECT_EQ(parts[1]["payload_hex"], Hex(content_));
    EXPECT_EQ(parts[1]["defects"], nlohmann::json::array());
}

TEST_F(SendMailTest, PlainSmtpWhenTlsIsOff) {
    SmtpTestServer server("none", MailDir());
    ASSERT_NE(server.port(), 0);
    ASSERT_EQ(SendMail(Server(false, server.port()), Message()), 1);
    const nlohmann::json rec = server.Message(1);
    ASSERT_TRUE(rec.is_object());
    EXPECT_FALSE(rec["tls"].get<bool>());
    EXPECT_EQ(rec["message"]["subject"], kSubject);
    EXPECT_EQ(rec["message"]["parts"][1]["payload_hex"], Hex(content_));
}

TEST_F(SendMailTest, PlainSmtpUpgradesWithStartTls) {
    const auto certs = Certificate("starttls");
    {
        // The server allows login only after STARTTLS, so delivery proves the upgrade.
        SmtpTestServer server("starttls", MailDir(), certs / "cert.pem", certs / "key.pem");
        ASSERT_NE(server.port(), 0);
        ASSERT_EQ(SendMail(Server(false, server.port(), certs / "cert.pem"), Message()), 1);
        const nlohmann::json rec = server.Message(1);
        ASSERT_TRUE(rec.is_object());
        EXPECT_TRUE(rec["tls"].get<bool>());
    }
    // An offered upgrade is still verified: an untrusted certificate stops the delivery, and
    // the user is told why and where the server's CA file goes.
    SmtpTestServer server("starttls", MailDir(), certs / "cert.pem", certs / "key.pem");
    ASSERT_NE(server.port(), 0);
    std::string failure;
    EXPECT_EQ(SendMail(Server(false, server.port()), Message(), &failure), -1);
    EXPECT_NE(failure.find("не признан доверенным"), std::string::npos) << failure;
    EXPECT_NE(failure.find("--ca-file"), std::string::npos) << failure;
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
    SmtpTestServer server("none", MailDir());
    ASSERT_NE(server.port(), 0);
    MailServer s = Server(false, server.port());
    s.password = "wrong";
    std::string failure;
    EXPECT_EQ(SendMail(s, Message(), &failure), -1);
    EXPECT_EQ(failure.rfind("Почтовый сервер не принял имя пользователя или пароль.", 0), 0u)
        << failure;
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
