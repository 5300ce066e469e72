// tavrel-cli run as a user runs it, with its settings in a temporary folder: every command
// answers --help from the command table and reports usage errors with its usage line; --version;
// the --json outputs parse and hold their documented fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Result {
    int status = -1;
    std::string out, err;
};

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tavrel-cli-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs `tavrel-cli ARGUMENTS` (shell words) with the settings and the archive store in the
    // test's own folder.
    Result Run(const std::string& arguments) const {
        const fs::path err = dir_ / "stderr";
        const std::string command = "cd '" + dir_.string() + "' && XDG_CONFIG_HOME='" +
                                    dir_.string() + "' XDG_DATA_HOME='" + dir_.string() + "' '" +
                                    TAVREL_CLI "' " + arguments + " 2>'" + err.string() + "'";
        Result r;
        if (std::FILE* p = ::popen(command.c_str(), "r")) {
            char buf[4096];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
            const int status = ::pclose(p);
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::ifstream in(err);
        r.err.assign(std::istreambuf_iterator<char>(in), {});
        return r;
    }

    static json Parse(const Result& r) {
        const json j = json::parse(r.out, nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << r.out;
        return j;
    }

    fs::path dir_;
};

constexpr const char* kCommands[] = {"test", "settings", "save",  "verify", "view",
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
        {"archive", "--demo", "give --out and either --port or --demo"},
        {"archive", "--demo --out a.fnc --first 0", "--first needs a number from 1"},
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
    const Result memory = Run("test --demo --in-memory --report memory.xml");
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
    const Result r = Run("parse n.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("n.bin: в файле нет уведомлений"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("короче своего заголовка"), std::string::npos) << r.err;
    // A file shorter than any header is still refused as such.
    std::ofstream(dir_ / "short.fnc", std::ios::binary) << std::string(100, ' ');
    const Result s = Run("parse short.fnc");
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

}  // namespace
