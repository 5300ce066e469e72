// tavrel-cli run as a user runs it, with its settings in a temporary folder: every command
// answers --help from the command table and reports usage errors with its usage line; --version;
// the --json outputs parse and hold their documented fields.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli_fixture.h"
#include "sorrel/file_reader.h"
#include "fnemu/virtual_drive.h"
#include "scenario_files.h"

extern char** environ;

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
        {"archive", "--demo --out a.fnc --shifts 0", "--shifts needs a number from 1"},
        {"archive", "--demo --out a.fnc --shifts 2 --first 5",
         "--shifts chooses the documents itself; drop --first and --count"},
        {"notifications", "--port", "--port needs a value"},
        {"test", "--bogus", "unexpected argument '--bogus'"},
        {"test", "--demo --port /dev/null", "--demo uses its own port; drop --port"},
        {"test", "--in-memory", "--in-memory goes with --demo"},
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

// The virtual drive in the program's memory (as on Windows, where there are no pseudo-terminals)
// gives the same test as on a pty: the same protocol, summary and report, but for the minute.
TEST_F(Cli, DemoInMemoryRunsTheSameTestAsOnAPty) {
    const auto withoutMoment = [](std::string text, const std::string& marker) {
        const std::size_t at = text.find(marker);
        if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
        return text;
    };
    const auto file = [&](const char* name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const Result pty = Run("test --demo --report pty.xml");
    const Result memory = Run("test --demo --in-memory --report memory.xml", "ru_RU.UTF-8");
    ASSERT_EQ(pty.status, 0) << pty.err;
    ASSERT_EQ(memory.status, 0) << memory.err;
    EXPECT_NE(memory.err.find("Виртуальный ФН в памяти программы"), std::string::npos);
    EXPECT_EQ(memory.err.find("/dev/pts"), std::string::npos) << memory.err;
    EXPECT_NE(memory.out.find("Заводской номер ФН: 9999078900012345"), std::string::npos);
    EXPECT_EQ(withoutMoment(memory.out, "Дата тестирования:"),
              withoutMoment(pty.out, "Дата тестирования:"));
    EXPECT_EQ(withoutMoment(file("memory.xml"), "<ErrDate>"),
              withoutMoment(file("pty.xml"), "<ErrDate>"));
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

// The test's progress in a log: a line for each tenth, never a carriage return.
TEST_F(Cli, TestProgressInALogIsOneLinePerStep) {
    const Result r = Run("test --demo");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    std::size_t lines = 0;
    for (std::size_t at = r.err.find("Тест: ["); at != std::string::npos;
         at = r.err.find("Тест: [", at + 1))
        ++lines;
    EXPECT_GE(lines, 2u);
    EXPECT_LE(lines, 11u);
    EXPECT_NE(r.err.find("] 100%\n"), std::string::npos) << r.err;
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

// Completes and certifies the demo test's report r.xml as r.tst.
constexpr const char* kSaveDemoReport =
    "save --report r.xml --out r.tst --model 'АТОЛ 30Ф' --kkm-num 0000000000012345 "
    "--user-name 'ООО Ромашка' --user-inn 1234567894 --failure 'Не печатает чек' --phase 3 "
    "--arc-state 0 --err-date 02.01.2027 --op-cond 1 --person 'Иванов И.И.' --phone 1 "
    "--email a@b.ru --cto-name ЦТО --cto-inn 7707083893";

// A saved report opened with `view` ends with the same summary as the test that made it.
TEST_F(Cli, ViewOfASavedReportEndsWithItsSummary) {
    ASSERT_EQ(Run("test --demo --report r.xml").status, 0);
    const Result saved = Run(kSaveDemoReport);
    ASSERT_EQ(saved.status, 0) << saved.err;
    const Result r = Run("view r.tst");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto block = r.out.find("\n== Итог теста ==\n▲ Исправен, есть замечания\n");
    ASSERT_NE(block, std::string::npos) << r.out;
    EXPECT_LT(r.out.find("Отчет о состоянии ФН"), block);
    EXPECT_NE(r.out.find("Кассовый чек (тип 3)", block), std::string::npos);
}

// The saved report is kept, and said so (in English under the C locale).
TEST_F(Cli, SavedReportTellsWhereItWasKept) {
    ASSERT_EQ(Run("test --demo --report r.xml").status, 0);
    const Result saved = Run(kSaveDemoReport);
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_NE(saved.err.find("Kept in the store: " + (dir_ / "Tavrel" / "store.sqlite").string() +
                             " (test report)\n"),
              std::string::npos)
        << saved.err;
}

// ---- A download that stops and is run again ---------------------------------------------

// Under a technician's locale: the messages are checked in their Russian words.
class CliResume : public Cli {
protected:
    CliResume() { lang_ = "ru_RU.UTF-8"; }

    void StartDrive(fnemu::Scenario scenario, bool paced = false) {
        if (drive_) drive_->Stop();
        fnemu::DriveOptions options = scenario_files::Options();
        if (paced) options.zeroDelay = false;
        drive_ = std::make_unique<fnemu::VirtualDrive>(std::move(scenario), options);
        std::string error;
        ASSERT_TRUE(drive_->Start(&error)) << error;
    }
    void TearDown() override {
        if (drive_) drive_->Stop();
        Cli::TearDown();
    }
    std::string Archive(const std::string& out) const {
        return "archive --port " + drive_->PortPath() + " --out " + out;
    }
    std::string Bytes(const fs::path& path) const {
        std::ifstream in(dir_ / path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The uninterrupted download, in a folder of its own (the file's name is in its header).
    std::string Reference() {
        fs::create_directory(dir_ / "reference");
        EXPECT_EQ(Run(Archive("reference/a.fnc")).status, 0);
        return Bytes("reference/a.fnc");
    }

    std::unique_ptr<fnemu::VirtualDrive> drive_;
};

TEST_F(CliResume, CutDownloadContinuesWhenRunAgain) {
    StartDrive(scenario_files::Default());
    const std::string reference = Reference();
    StartDrive(scenario_files::LineCut(scenario_files::Default(), 0xA6, 8));
    const Result first = Run(Archive("a.fnc"));
    EXPECT_EQ(first.status, 1) << first.err;
    EXPECT_NE(first.out.find("Прочитанные документы сохранены в файле a.fnc.partial"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("Та же команда, запущенная снова, продолжит выгрузку"),
              std::string::npos);

    StartDrive(scenario_files::Default());
    const Result again = Run(Archive("a.fnc"));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("продолжаю с документа "), std::string::npos) << again.err;
    EXPECT_NE(again.err.find(" из 320\n"), std::string::npos) << again.err;
    EXPECT_EQ(Bytes("a.fnc"), reference);
    EXPECT_FALSE(fs::exists(dir_ / "a.fnc.partial"));
}

// Ctrl-C stops the download between documents; run again, it goes on from there.
TEST_F(CliResume, CtrlCStopsTheDownloadSoThatItContinues) {
    StartDrive(scenario_files::Default());
    const std::string reference = Reference();
    StartDrive(scenario_files::Default(), /*paced=*/true);
    const std::string err = (dir_ / "stderr").string(), out = (dir_ / "stdout").string();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string port = drive_->PortPath(), target = (dir_ / "a.fnc").string();
    const char* argv[] = {TAVREL_CLI, "archive", "--port", port.c_str(), "--out", target.c_str(),
                          nullptr};
    // The settings and the store in the test's folder, as Run has them.
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + dir_.string(),
                                    "XDG_DATA_HOME=" + dir_.string(), "LANG=" + lang_};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view v(*e);
        if (!v.starts_with("XDG_") && !v.starts_with("LANG") && !v.starts_with("LC_"))
            env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, TAVREL_CLI, &files, nullptr, const_cast<char**>(argv),
                          envp.data()),
              0);
    posix_spawn_file_actions_destroy(&files);
    // Interrupted once some documents are in the file.
    const fs::path partial = dir_ / "a.fnc.partial";
    for (int k = 0; k < 600; ++k) {
        std::error_code ec;
        if (fs::file_size(partial, ec) > 2000 && !ec) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream stopped(out);
    const std::string said(std::istreambuf_iterator<char>(stopped), {});
    EXPECT_NE(said.find("Процесс был прерван пользователем"), std::string::npos) << said;

    StartDrive(scenario_files::Default());
    const Result again = Run(Archive("a.fnc"));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("продолжаю с документа "), std::string::npos) << again.err;
    EXPECT_EQ(Bytes("a.fnc"), reference);
}

// ---- Keeping in the store after a download -----------------------------------------------

class CliKeeping : public CliResume {
protected:
    // The fiscal sign of document `number` in an archive file.
    std::uint64_t FiscalSign(const fs::path& file, std::uint32_t number) const {
        sorrel::reader::FileReader reader;
        EXPECT_EQ(reader.Open(dir_ / file), sorrel::reader::ReadStatus::Ok);
        sorrel::reader::Record record;
        while (reader.Next(record))
            if (const auto facts = sorrel::reader::ReadDocumentFacts(record.bytes);
                facts && facts->number == number)
                return facts->fiscalSign.value_or(0);
        ADD_FAILURE() << "no document " << number << " in " << file;
        return 0;
    }
    std::size_t Lines(const std::string& text, const std::string& start) const {
        std::size_t n = 0;
        for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1))
            if (at == 0 || text[at - 1] == '\n') ++n;
        return n;
    }
    static constexpr const char* kFn = "9999078900012345";
};

TEST_F(CliKeeping, DownloadTellsWhereTheArchiveWasKept) {
    StartDrive(scenario_files::Default());
    const Result first = Run(Archive("a.fnc"));
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string store = (dir_ / "Tavrel" / "store.sqlite").string();
    EXPECT_NE(first.err.find("Сохранено в хранилище: " + store +
                             " (документов новых: 320, уже были: 0)\n"),
              std::string::npos)
        << first.err;
    // The same drive again into another file: nothing new, nothing in conflict.
    const Result second = Run(Archive("b.fnc"));
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.err.find("Сохранено в хранилище: " + store +
                              " (документов новых: 0, уже были: 320)\n"),
              std::string::npos)
        << second.err;
    EXPECT_EQ(second.err.find("отличается"), std::string::npos) << second.err;

    // The notifications too.
    const Result notifications = Run("notifications --port " + drive_->PortPath() + " --out n.fnm");
    ASSERT_EQ(notifications.status, 0) << notifications.err;
    EXPECT_NE(notifications.err.find("Сохранено в хранилище: " + store +
                                     " (уведомлений новых: 3, уже были: 0)\n"),
              std::string::npos)
        << notifications.err;

    // Keeping switched off: not a word of the store.
    ASSERT_EQ(Run("settings --store-auto off").status, 0);
    const Result off = Run(Archive("c.fnc"));
    ASSERT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(off.err.find("хранилищ"), std::string::npos) << off.err;
}

// Another drive that answers to the same number, with document 5 of other content: the store
// keeps the first, tells both fiscal signs and records the conflict.
TEST_F(CliKeeping, DocumentOfOtherContentIsToldWithBothFiscalSigns) {
    StartDrive(scenario_files::Default());
    ASSERT_EQ(Run(Archive("a.fnc")).status, 0);
    fnemu::Scenario other = scenario_files::Default();
    fnemu::ListedDocument five;
    five.number = 5;
    five.type = 3;
    five.fp = 1234567890;
    five.sum = 77700;
    scenario_files::ListDocument(other, five);
    StartDrive(other);
    const Result second = Run(Archive("b.fnc"));
    ASSERT_EQ(second.status, 0) << second.err;
    const std::uint64_t kept = FiscalSign("a.fnc", 5);
    ASSERT_EQ(FiscalSign("b.fnc", 5), 1234567890u);
    EXPECT_NE(second.err.find("(документов новых: 0, уже были: 319)\n"), std::string::npos)
        << second.err;
    EXPECT_NE(second.err.find("\nДокумент №5 накопителя " + std::string(kFn) +
                              " отличается от сохранённого: ФП сохранённого " +
                              std::to_string(kept) + ", ФП нового 1234567890\n"),
              std::string::npos)
        << second.err;
    EXPECT_NE(second.err.find("\nВ хранилище остаётся первый; все расхождения: tavrel-cli store "
                              "conflicts --fn " + std::string(kFn) + "\n"),
              std::string::npos)
        << second.err;
    EXPECT_TRUE(fs::exists(dir_ / "b.fnc"));

    const Result found = Run("store find --fn " + std::string(kFn) + " --doc 5 --json");
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(Parse(found)["fiscal_sign"], kept) << found.out;
    const Result listed = Run("store conflicts --json");
    ASSERT_EQ(listed.status, 0) << listed.err;
    const json conflict = Parse(listed);
    EXPECT_EQ(conflict["fn"], kFn);
    EXPECT_EQ(conflict["number"], 5);
    EXPECT_EQ(conflict["kept_fiscal_sign"], kept);
    EXPECT_EQ(conflict["new_fiscal_sign"], 1234567890u);
    EXPECT_EQ(conflict["file"], "b.fnc");
}

// A drive of another seed under the same number: every document differs; the first ten are
// named, the rest counted.
TEST_F(CliKeeping, ManyConflictsAreCountedAfterTheFirstTen) {
    StartDrive(scenario_files::Default());
    ASSERT_EQ(Run(Archive("a.fnc")).status, 0);
    fnemu::Scenario other = scenario_files::Default();
    ASSERT_TRUE(other.generator);
    other.generator->seed += 1;
    StartDrive(other);
    const Result second = Run(Archive("b.fnc"));
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(Lines(second.err, "Документ №"), 10u) << second.err;
    const std::size_t more = second.err.find("… и ещё расхождений: ");
    ASSERT_NE(more, std::string::npos) << second.err;
    const std::size_t total = 10 + std::stoul(second.err.substr(more + std::strlen("… и ещё расхождений: ")));
    const Result listed = Run("store conflicts --fn " + std::string(kFn));
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(Lines(listed.out, kFn), total) << listed.out;
}

// A store that cannot be opened costs a line; the download stands.
TEST_F(CliKeeping, StoreOutOfReachIsToldAndTheArchiveStays) {
    ASSERT_EQ(Run("settings --store-url /proc/tavrel/store.sqlite").status, 0);
    StartDrive(scenario_files::Default());
    const Result r = Run(Archive("a.fnc"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Файл сохранён, но не помещён в хранилище /proc/tavrel/store.sqlite: "
                         "не удалось создать папку хранилища /proc/tavrel\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "a.fnc"));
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
