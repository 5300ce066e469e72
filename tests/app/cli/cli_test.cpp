// tavrel-cli run as a user runs it, with its settings in a temporary folder: every command
// answers --help from the command table and reports usage errors with its usage line; --version.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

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

    // Runs `tavrel-cli ARGUMENTS` (shell words) with the settings in the test's own folder.
    Result Run(const std::string& arguments) const {
        const fs::path err = dir_ / "stderr";
        const std::string command = "cd '" + dir_.string() + "' && XDG_CONFIG_HOME='" +
                                    dir_.string() + "' '" TAVREL_CLI "' " + arguments + " 2>'" +
                                    err.string() + "'";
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
        }
        // Listed in the overview with its summary.
        EXPECT_NE(Run("--help").out.find("\n  " + name), std::string::npos) << name;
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
