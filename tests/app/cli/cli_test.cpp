// tavrel-cli run as a user runs it, with its settings in a temporary folder: every command
// answers --help from the command table and reports usage errors with its usage line; --version;
// the --json outputs parse and hold their documented fields.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace {

using namespace cli_testing;

constexpr const char* kCommands[] = {"test",    "settings",      "save",  "verify",  "view",
                                     "archive", "notifications", "parse", "emulate", "ports"};

TEST_F(Cli, EveryCommandAnswersHelpWithItsUsageLine) {
    for (const std::string name : kCommands) {
        for (const char* option : {"--help", "-h"}) {
            const Result r = Run(name + " " + option);
            EXPECT_EQ(r.status, 0) << name << " " << option << "\n" << r.err;
            EXPECT_EQ(r.out.rfind("Usage: tavrel-cli " + name, 0), 0u) << r.out;
            EXPECT_EQ(r.err, "") << name;
            // A command that takes a port says which names this system takes.
            const bool takesPort = r.out.find("--port") != std::string::npos;
            EXPECT_EQ(r.out.find("\nPorts: ") != std::string::npos, takesPort) << name;
        }
        // Listed in the overview with its summary.
        EXPECT_NE(Run("--help").out.find("\n  " + name), std::string::npos) << name;
    }
    // The store's commands answer with the store's usage.
    for (const char* sub : {"add", "find", "show", "drives", "export"}) {
        const Result r = Run(std::string("store ") + sub + " --help");
        EXPECT_EQ(r.status, 0) << sub << "\n" << r.err;
        EXPECT_EQ(r.out.rfind("Usage: tavrel-cli store", 0), 0u) << sub;
    }
}

TEST_F(Cli, UsageErrorsGiveTheReasonAndTheUsageLine) {
    struct Case {
        const char* command;
        const char* arguments;
        const char* reason;
    };
    const Case cases[] = {
        {"verify", "", "give one file"},
        {"verify", "a.tst b.tst", "give one file"},
        {"ports", "extra", "unexpected argument 'extra'"},
        {"parse", "", "give a file"},
        {"view", "a.tst --bogus", "unexpected argument '--bogus'"},
        {"save", "", "give --report F.xml"},
        {"save", "--report r.xml --phase", "'--phase' needs a value"},
        {"save", "--report r.xml --bogus x", "unknown option '--bogus'"},
        {"archive", "--demo", "give --out FILE"},
        {"archive", "--demo --port /dev/null --out a.fnc", "--demo uses its own port; drop --port"},
        {"notifications", "--demo", "give --out FILE"},
        {"archive", "--demo --out a.fnc --first 0", "--first needs a number from 1"},
        {"notifications", "--port", "--port needs a value"},
        {"test", "--bogus", "unexpected argument '--bogus'"},
        {"test", "--demo --port /dev/null", "--demo uses its own port; drop --port"},
        {"settings", "--person", "no value for '--person'"},
    };
    for (const Case& c : cases) {
        const Result r = Run(std::string(c.command) + " " + c.arguments);
        const std::string name = c.command;
        EXPECT_EQ(r.status, 2) << name << " " << c.arguments;
        EXPECT_EQ(r.out, "") << name << " " << c.arguments;
        EXPECT_EQ(r.err.rfind("tavrel-cli " + name + ": " + c.reason + "\n", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("\nUsage: tavrel-cli " + name), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("'tavrel-cli " + name + " --help'"), std::string::npos) << r.err;
    }
}

TEST_F(Cli, LongUsageLinesWrapUnderTheFirstArgument) {
    const Result r = Run("test --help");
    const std::string indent(std::string("Usage: tavrel-cli test ").size(), ' ');
    EXPECT_NE(r.out.find("\n" + indent + "["), std::string::npos) << r.out;
    for (std::size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos;
         start = end + 1)
        EXPECT_LE(end - start, 79u) << r.out.substr(start, end - start);
}

TEST_F(Cli, VersionNamesTheProgramAndItsVersion) {
    const Result r = Run("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "tavrel-cli " TAVREL_VERSION "\n");
}

TEST_F(Cli, VerifyJsonTellsValidAndInvalidFiles) {
    Result r = Run("verify --json '" TAVREL_FORM_FILE "'");
    EXPECT_EQ(r.status, 0) << r.err;
    json j = Parse(r);
    EXPECT_EQ(j["file"], TAVREL_FORM_FILE);
    EXPECT_EQ(j["valid"], true);
    EXPECT_EQ(j["reason"], "");

    // One changed byte in the document breaks its certificate.
    std::ifstream in(TAVREL_FORM_FILE, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    bytes[bytes.find("9999078900054321")] = '8';
    std::ofstream(dir_ / "changed.faf", std::ios::binary) << bytes;
    r = Run("verify changed.faf --json");
    EXPECT_EQ(r.status, 1);
    j = Parse(r);
    EXPECT_EQ(j["valid"], false);
    EXPECT_NE(j["reason"], "");
    // The human answer is unchanged.
    EXPECT_EQ(Run("verify changed.faf").out.rfind("invalid: ", 0), 0u);
}

TEST_F(Cli, SettingsJsonHoldsEveryFieldAndNoPassword) {
    Result r = Run("settings --person 'Иванов И.И.' --port /dev/ttyUSB0 --json");
    EXPECT_EQ(r.status, 0) << r.err;
    const json j = Parse(r);
    for (const char* key : {"org_name", "org_inn", "person", "phone", "email", "port"})
        EXPECT_TRUE(j.contains(key)) << key << "\n" << r.out;
    EXPECT_EQ(j["person"], "Иванов И.И.");
    EXPECT_EQ(j["port"], "/dev/ttyUSB0");
    for (const auto& [key, value] : j.items())
        EXPECT_EQ(key.find("password"), std::string::npos) << key;
    // The values were saved: a later run shows them, as text without --json.
    EXPECT_NE(Run("settings").out.find("Иванов И.И."), std::string::npos);
}

TEST_F(Cli, PortsJsonIsAListOfPorts) {
    const Result r = Run("ports --json");
    EXPECT_EQ(r.status, 0) << r.err;
    const json j = Parse(r);
    ASSERT_TRUE(j.contains("ports") && j["ports"].is_array()) << r.out;
    for (const json& port : j["ports"]) {
        EXPECT_TRUE(port["path"].is_string()) << port;
        EXPECT_TRUE(port["by_id"].is_array()) << port;
        EXPECT_TRUE(port["usb"].is_null() || port["usb"]["vendor"].is_string()) << port;
    }
}

TEST_F(Cli, TestJsonNamesResultDriveAndReport) {
    const Result r = Run("test --demo --json --report report.xml");
    EXPECT_EQ(r.status, 0) << r.err;
    const json j = Parse(r);
    ASSERT_TRUE(j["result_code"].is_number_unsigned()) << r.out;
    const auto code = j["result_code"].get<std::uint32_t>();
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", unsigned(code));
    EXPECT_EQ(j["result_code_hex"], hex);
    EXPECT_TRUE(j["result_names"].is_array());
    EXPECT_EQ(j["result_names"].size() == 0, code == 0) << r.out;
    EXPECT_EQ(j["drive_number"].get<std::string>().size(), 16u) << r.out;
    EXPECT_EQ(j["report"], "report.xml");
    EXPECT_EQ(j["answered"], true);
    EXPECT_TRUE(fs::exists(dir_ / "report.xml"));
    // The demo drive expired in April 2025 and its one document for the operator waits since
    // January 2024: healthy, with both remarks in words.
    EXPECT_EQ(j["verdict"], "remarks");
    EXPECT_EQ(j["verdict_title"], "Исправен, есть замечания");
    ASSERT_EQ(j["reasons"].size(), 2u) << r.out;
    EXPECT_EQ(j["reasons"][0]["kind"], "remark");
    EXPECT_TRUE(j["reasons"][0]["text"].get<std::string>().starts_with("Срок действия ФН истёк "));
    EXPECT_TRUE(
        j["reasons"][1]["text"].get<std::string>().starts_with("Документ ждёт отправки в ОФД "));

    // Without a drive: no number, no report file asked for.
    const json none = Parse(Run("test --no-fn --json"));
    EXPECT_EQ(none["drive_number"], "");
    EXPECT_TRUE(none["report"].is_null());
    EXPECT_EQ(none["answered"], false);
}

// The notification download of a drive without notifications writes its 375-byte header alone:
// a whole file of ours, not a damaged one.
TEST_F(Cli, ParseTellsANotificationFileWithoutNotifications) {
    std::string header(375, '\0');
    const std::string name = "n.bin";
    header.replace(0, 53, name + std::string(53 - name.size(), ' '));
    std::ofstream(dir_ / "n.bin", std::ios::binary) << header;
    const Result r = Run("parse n.bin", "ru_RU.UTF-8");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("n.bin: в файле нет уведомлений"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("короче своего заголовка"), std::string::npos) << r.err;
    // A file shorter than any header is still refused as such.
    std::ofstream(dir_ / "short.fnc", std::ios::binary) << std::string(100, ' ');
    const Result s = Run("parse short.fnc", "ru_RU.UTF-8");
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(s.err.find("короче своего заголовка"), std::string::npos) << s.err;
}

// A batch cannot be asked: an existing archive stays unless --force says otherwise, and the
// refusal comes before any drive is touched.
TEST_F(Cli, ArchiveKeepsAnExistingFileWithoutForce) {
    std::ofstream(dir_ / "a.fnc") << "earlier";
    const Result r = Run("archive --port /dev/tavrel-no-such-port --out a.fnc");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("tavrel-cli archive: a.fnc exists; add --force to replace it"),
              std::string::npos)
        << r.err;
    // With --force it goes on to the drive (here a port that does not exist).
    const Result forced = Run("archive --port /dev/tavrel-no-such-port --out a.fnc --force");
    EXPECT_EQ(forced.status, 3) << forced.err;
    std::ifstream in(dir_ / "a.fnc");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");
    EXPECT_FALSE(fs::exists(dir_ / "a.fnc.partial"));
}

// Tavrel's own output names codes in words, the code beside them.
TEST_F(Cli, PhasesAreNamedBesideTheirCodes) {
    const Result archive = Run("archive --demo --out a.fnc");
    EXPECT_EQ(archive.status, 0) << archive.err;
    EXPECT_NE(archive.out.find("Фаза жизни: Фискальный режим (3)\n"), std::string::npos)
        << archive.out;
    const Result help = Run("save --help");
    for (const char* phase : {"0 Настройка", "1 Готов к фискализации", "3 Фискальный\n",
                              "7 Передача ФД в ОФД", "15 Архив закрыт", "255 Не определена"})
        EXPECT_NE(help.out.find(phase), std::string::npos) << phase;
}

// Help and errors speak the technician's language; the protocol stays Russian under any locale.
TEST_F(Cli, MessagesFollowTheLocale) {
    const struct {
        const char* arguments;
        bool stdout_;  // the text is on stdout, else on stderr
        const char* english;
        const char* russian;
    } cases[] = {
        {"--help", true, "Usage: tavrel-cli COMMAND [OPTIONS]",
         "Использование: tavrel-cli КОМАНДА [ПАРАМЕТРЫ]"},
        {"verify --help", true, "Checks the certificate of a test report",
         "Проверяет сертификат отчёта о тесте"},
        {"verify", false, "tavrel-cli verify: give one file",
         "tavrel-cli verify: укажите один файл"},
        {"verify short.tst", true, "invalid: the file is too short or cannot be read",
         "invalid: файл слишком короткий или не читается"},
        {"emulate --help", true, "Starts the virtual fiscal drive on a pseudo-terminal",
         "Запускает виртуальный фискальный накопитель на псевдотерминале"},
        {"no-such-command", false, "tavrel-cli: unknown command 'no-such-command'",
         "tavrel-cli: неизвестная команда 'no-such-command'"},
    };
    std::ofstream(dir_ / "short.tst") << "abc";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result en = Run(c.arguments), ru = Run(c.arguments, "ru_RU.UTF-8");
        EXPECT_NE((c.stdout_ ? en.out : en.err).find(c.english), std::string::npos)
            << en.out << en.err;
        EXPECT_NE((c.stdout_ ? ru.out : ru.err).find(c.russian), std::string::npos)
            << ru.out << ru.err;
    }
    // The protocol is a certified text: Russian whatever the locale, and the same in both.
    const Result en = Run("test --demo"), ru = Run("test --demo", "ru_RU.UTF-8");
    EXPECT_NE(en.out.find("Отчет о состоянии ФН"), std::string::npos);
    const auto protocol = [](const std::string& out) {
        return out.substr(0, out.find("  Дата тестирования:"));
    };
    EXPECT_EQ(protocol(en.out), protocol(ru.out));
}

// A saved report opened with `view` ends with the same summary as the test that made it.
TEST_F(Cli, ViewOfASavedReportEndsWithItsSummary) {
    ASSERT_EQ(Run("test --demo --report r.xml").status, 0);
    const Result saved = Run(
        "save --report r.xml --out r.tst --model 'АТОЛ 30Ф' --kkm-num 0000000000012345 "
        "--user-name 'ООО Ромашка' --user-inn 1234567894 --failure 'Не печатает чек' --phase 3 "
        "--arc-state 0 --err-date 02.01.2027 --op-cond 1 --person 'Иванов И.И.' --phone 1 "
        "--email a@b.ru --cto-name ЦТО --cto-inn 7707083893");
    ASSERT_EQ(saved.status, 0) << saved.err;
    const Result r = Run("view r.tst");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto block = r.out.find("\n== Итог теста ==\n▲ Исправен, есть замечания\n");
    ASSERT_NE(block, std::string::npos) << r.out;
    EXPECT_LT(r.out.find("Отчет о состоянии ФН"), block);
    EXPECT_NE(r.out.find("Кассовый чек (тип 3)", block), std::string::npos);
}

}  // namespace

// Progress written to a log: every update shown is a line of its own, counting up to the end.
TEST_F(Cli, ArchiveProgressInALogIsOneLinePerUpdate) {
    const Result r = Run("archive --demo --out a.fnc");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    std::vector<unsigned long> counts;
    for (std::size_t at = 0; at < r.err.size();) {
        const std::size_t end = r.err.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "unterminated line: " << r.err.substr(at);
        const std::string line = r.err.substr(at, end - at);
        if (line.find(" документов из 320 считано") != std::string::npos)
            counts.push_back(std::stoul(line));
        at = end + 1;
    }
    ASSERT_FALSE(counts.empty()) << r.err;
    EXPECT_LE(counts.size(), 101u);
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), 320u) << r.err;
}
