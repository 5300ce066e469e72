// tavrel-cli from settings to a mailed report, against real SMTP servers on 127.0.0.1: the mail
// settings set from the command line (the password from standard input, never shown), a server
// with a self-signed certificate reached through the CA file setting, every way the mail can
// fail with its message and exit status, and the report's title.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <pugixml.hpp>

#include "smtp_test_server.h"
#include "tavrel/documents/product.h"
#include "temp_dir.h"

namespace tavrel::documents {
namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(TAVREL_CLI)) GTEST_SKIP() << "tavrel-cli is not built";
        std::filesystem::create_directories(dir_.path() / "config");
        std::filesystem::create_directories(dir_.path() / "data");
        std::filesystem::create_directories(dir_.path() / "mail");
    }

    // Runs tavrel-cli with its own settings folder; `input` is its standard input.
    Result Run(const std::string& args, const std::string& input = "") {
        const auto in = dir_.path() / "stdin", out = dir_.path() / "stdout",
                   err = dir_.path() / "stderr";
        std::ofstream(in, std::ios::binary) << input;
        // The settings and the archive store of this test only.
        // A technician's locale: the messages are checked in their Russian words.
        const std::string command = "env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=ru_RU.UTF-8 "
                                    "XDG_CONFIG_HOME='" + (dir_.path() / "config").string() +
                                    "' XDG_DATA_HOME='" + (dir_.path() / "data").string() +
                                    "' '" TAVREL_CLI "' " + args + " <'" + in.string() + "' >'" +
                                    out.string() + "' 2>'" + err.string() + "'";
        Result r;
        const int status = std::system(command.c_str());
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadAll(out);
        r.err = ReadAll(err);
        return r;
    }

    std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }

    TempDir dir_;
};

TEST_F(Cli, ReportCarriesTheWindowsTitleLine) {
    const Result r = Run("test --no-fn --report '" + Path("r.xml") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(Path("r.xml").c_str()));
    const std::string title = doc.child("FNTestingReport").child("TestAppName").text().get();
    EXPECT_EQ(title, kTitleLine);
    EXPECT_EQ(title.rfind(kDisplayName, 0), 0u) << title;
}

TEST_F(Cli, MailSettingsAndAPrivateCertificateAuthority) {
    const std::string missing = SmtpToolsMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    const auto certs = dir_.path() / "certs";
    std::filesystem::create_directory(certs);
    ASSERT_TRUE(MakeSelfSignedCertificate(certs, "IP:127.0.0.1,DNS:localhost"));
    SmtpTestServer server("starttls", dir_.path() / "mail", certs / "cert.pem", certs / "key.pem");
    ASSERT_NE(server.port(), 0);

    Result r =
        Run("settings --org-name 'ЦТО Касса-Сервис' --org-inn 7707083893 --person "
            "'Иванов И.И.' --phone '+7 495 000-00-00' --email cto@example.org "
            "--smtp-host 127.0.0.1 --smtp-port " +
                std::to_string(server.port()) +
                " --smtp-tls off --smtp-user tester --mail-to fn@example.org "
                "--password-stdin",
            "secret\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Пароль: задан"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("secret"), std::string::npos) << r.out;
    EXPECT_EQ(ReadAll(dir_.path() / "config/Tavrel/CurrentVersion.conf").find("secret"),
              std::string::npos);

    ASSERT_EQ(Run("test --no-fn --report '" + Path("r.xml") + "'").status, 0);
    const std::string save = "save --report '" + Path("r.xml") + "' --out '" + Path("r.tst") +
                             "' --fn-num 9999078900012345 --model 'АТОЛ 30Ф' --kkm-num 12345 "
                             "--user-name 'ООО Ромашка' --user-inn 1234567894 --failure 'Нет "
                             "связи' --phase 3 --err-date 15.12.2026 --send-mail";

    // The server's certificate is its own: refused, and the user is told what to do.
    r = Run(save);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("не признан доверенным"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--ca-file"), std::string::npos) << r.err;
    EXPECT_TRUE(server.Message(1).is_null());

    r = Run("settings --ca-file '" + (certs / "key.pem").string() + "'");
    EXPECT_EQ(r.status, 2) << "a key is not a certificate file";
    r = Run("settings --ca-file '" + (certs / "cert.pem").string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find((certs / "cert.pem").string()), std::string::npos) << r.out;

    r = Run(save);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const nlohmann::json rec = server.Message(1);
    ASSERT_TRUE(rec.is_object());
    EXPECT_TRUE(rec["tls"].get<bool>());  // upgraded with STARTTLS, verified against the CA file
    EXPECT_EQ(rec["login"], "tester");
    EXPECT_EQ(rec["rcpt_tos"], nlohmann::json({"fn@example.org"}));
    EXPECT_EQ(rec["message"]["from_addresses"],
              nlohmann::json::array({{"Иванов И.И. +7 495 000-00-00", "cto@example.org"}}));
    EXPECT_EQ(rec["message"]["defects"], nlohmann::json::array());
    EXPECT_EQ(rec["message"]["parts"][1]["filename"], "r.tst");
}

// The save command of these tests, with every field the dialog asks for.
std::string SaveCommand(const std::string& report, const std::string& out) {
    return "save --report '" + report + "' --out '" + out +
           "' --fn-num 9999078900012345 --model 'АТОЛ 30Ф' --kkm-num 12345 "
           "--user-name 'ООО Ромашка' --user-inn 1234567894 --failure 'Нет связи' --phase 3 "
           "--err-date 15.12.2026 --send-mail";
}

// A mail that cannot leave is refused before the report is written (exit 1, the setting named);
// a mail that fails after the save says the report is saved, keeps it in the store and exits 1.
TEST_F(Cli, MailFailuresAndTheirExitStatus) {
    const std::string missing = SmtpToolsMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    const auto ca = dir_.path() / "ca";
    std::filesystem::create_directory(ca);
    ASSERT_TRUE(MakePrivateAuthority(ca, "IP:127.0.0.1"));
    SmtpServerOptions refuse;
    refuse.refuse = "nobody@example.org";
    SmtpTestServer good("starttls", dir_.path() / "mail", ca / "cert.pem", ca / "key.pem", refuse);
    ScriptedSmtpServer clear("auth-no-starttls", dir_.path() / "clear.log");
    ASSERT_NE(good.port(), 0);
    ASSERT_NE(clear.port(), 0);
    const std::string settings =
        "settings --org-name 'ЦТО' --org-inn 7707083893 --email cto@example.org --person "
        "'Иванов И.И.' --phone 1 --smtp-host 127.0.0.1 "
        "--smtp-tls off --smtp-user tester --mail-to fn@example.org --ca-file '" +
        (ca / "ca.pem").string() + "' --smtp-port ";
    ASSERT_EQ(Run(settings + std::to_string(good.port()) + " --password-stdin", "secret\n").status,
              0);
    ASSERT_EQ(Run("test --no-fn --report '" + Path("r.xml") + "'").status, 0);

    struct Case {
        std::string settings;  // changed before the save
        std::string extra;     // save options
        std::string says;
        bool saved;
    };
    const Case cases[] = {
        {"--mail-to ''", "", "Не указан адрес получателя письма", false},
        {"", "--to 'Петров, П.П. <p@example.org>'", "Неверный адрес получателя письма", false},
        {"--smtp-host ''", "", "tavrel-cli settings --smtp-host", false},
        {"--email ''", "", "tavrel-cli settings --email", false},
        {"", "--to 'nobody@example.org'",
         "письмо не отправлено: Почтовый сервер 127.0.0.1:" + std::to_string(good.port()) +
             " отказался принять письмо для <nobody@example.org>: 550 5.1.1 "
             "<nobody@example.org>: Recipient address rejected: User unknown",
         true},
        {"--smtp-port " + std::to_string(clear.port()), "",
         "письмо не отправлено: Почтовый сервер 127.0.0.1:" + std::to_string(clear.port()) +
             " не предлагает шифрование STARTTLS",
         true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        if (!c.settings.empty()) {
            ASSERT_EQ(Run("settings " + c.settings).status, 0);
        }
        const std::string out = Path("case" + std::to_string(++n) + ".tst");
        const Result r = Run(SaveCommand(Path("r.xml"), out) + " " + c.extra);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::filesystem::exists(out), c.saved);
        if (c.saved) {
            EXPECT_NE(r.err.find("Отчет сохранен в файле \"" + out + "\""), std::string::npos)
                << r.err;
            EXPECT_EQ(r.err.find("Отчет не сформирован"), std::string::npos) << r.err;
            EXPECT_EQ(Run("verify '" + out + "'").status, 0);
            // Kept in the store as any saved report.
            const Result again = Run("store add '" + out + "'");
            EXPECT_NE(again.err.find("уже в хранилище"), std::string::npos) << again.err;
        } else {
            EXPECT_NE(r.err.find("отчет не сохранен и не отправлен"), std::string::npos) << r.err;
        }
        // Back to the working settings.
        ASSERT_EQ(Run(settings + std::to_string(good.port())).status, 0);
    }
    for (const std::string& line : clear.Received()) EXPECT_NE(line.rfind("AUTH", 0), 0u) << line;
    EXPECT_TRUE(good.Message(1).is_null());

    // And with everything right: delivered, exit 0.
    const Result r = Run(SaveCommand(Path("r.xml"), Path("ok.tst")));
    EXPECT_EQ(r.status, 0) << r.err;
    const nlohmann::json rec = good.Message(1);
    ASSERT_TRUE(rec.is_object());
    EXPECT_EQ(rec["message"]["defects"], nlohmann::json::array());
}

TEST_F(Cli, UnreadablePasswordIsReportedAndKept) {
    ASSERT_EQ(Run("settings --smtp-user tester --password-stdin", "secret\n").status, 0);
    const std::string before = ReadAll(dir_.path() / "config/Tavrel/CurrentVersion.conf");
    std::ofstream(dir_.path() / "config/Tavrel/tavrel.key", std::ios::trunc) << "damaged";

    Result r = Run("settings --mail-to fn@example.org");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Сохраненный пароль почтового сервера не удалось открыть"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("не удалось открыть, задайте заново"), std::string::npos) << r.out;
    const std::string after = ReadAll(dir_.path() / "config/Tavrel/CurrentVersion.conf");
    const auto sealed = [](const std::string& text) {
        const auto at = text.find("Password=");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    EXPECT_EQ(sealed(after), sealed(before));
    EXPECT_NE(sealed(after).find("aesgcm1:"), std::string::npos) << after;

    // An empty line removes it on purpose.
    r = Run("settings --password-stdin", "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Пароль: не задан"), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(Cli, StorePasswordIsReadLikeTheMailPasswordAndStoredSealed) {
    Result r =
        Run("settings --store-url 'host=db.example dbname=tavrel' --store-auto off "
            "--store-password-stdin",
            "пароль-хранилища\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Пароль хранилища: задан"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Сохранять в хранилище: off"), std::string::npos) << r.out;
    const std::string conf = ReadAll(dir_.path() / "config/Tavrel/CurrentVersion.conf");
    EXPECT_EQ(conf.find("пароль-хранилища"), std::string::npos) << conf;
    EXPECT_NE(conf.find("aesgcm1:"), std::string::npos) << conf;
    EXPECT_EQ(Run("settings --json").out.find("пароль"), std::string::npos);

    // Standard input holds one secret.
    r = Run("settings --password-stdin --store-password-stdin", "a\nb\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("только один пароль за раз"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tavrel::documents
