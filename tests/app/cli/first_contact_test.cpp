// The first contact with a drive from the command line, as a new user meets it: no port set, a
// port that does not exist, one held by another program, one the user may not open, and a port
// on which no drive answers. Each port is a real pseudo-terminal opened by the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out, err;
    std::chrono::milliseconds took{};
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A pseudo-terminal pair; the slave's path is the port. Nothing answers on it.
struct Pty {
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        path = ptsname(master);
    }
    ~Pty() {
        if (master >= 0) close(master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    int master = -1;
    std::string path;
};

// A process that holds `path` open and locked, as another serial program does, under the command
// name `name`, until it is killed.
class Holder {
public:
    Holder(const std::string& path, const char* name) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            prctl(PR_SET_NAME, name);
            const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
            const char ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
            if (write(ready[1], &ok, 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char ok = '0';
        locked_ = read(ready[0], &ok, 1) == 1 && ok == '1';
        close(ready[0]);
    }
    ~Holder() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool Locked() const { return locked_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool locked_ = false;
};

constexpr uid_t kNobody = 65534;

class FirstContact : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tavrel-first-contact-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // Another user (the permission case) reads the settings folder too.
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs tavrel-cli with the settings in the test's folder (none stored unless the test stores
    // them); `asUid` runs it as that user, with that user's group and no others.
    Result Run(const std::vector<std::string>& args, uid_t asUid = uid_t(-1)) const {
        const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
        const auto started = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (o < 0 || e < 0) _exit(126);
            dup2(o, STDOUT_FILENO);
            dup2(e, STDERR_FILENO);
            setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
            // A technician's locale: the advice is checked in its Russian words.
            setenv("LANG", "ru_RU.UTF-8", 1);
            for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(v);
            unsetenv("XDG_RUNTIME_DIR");  // as from sudo or ssh: no login session
            setenv("XDG_DATA_HOME", dir_.c_str(), 1);
            if (asUid != uid_t(-1) &&
                (setgroups(0, nullptr) != 0 || setgid(asUid) != 0 || setuid(asUid) != 0))
                _exit(125);
            if (chdir(dir_.c_str()) != 0) _exit(124);
            std::vector<char*> argv{const_cast<char*>(TAVREL_CLI)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(TAVREL_CLI, argv.data());
            _exit(127);
        }
        int status = -1;
        waitpid(child, &status, 0);
        Result r;
        r.took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        return r;
    }

    void StorePort(const std::string& port) const {
        fs::create_directories(dir_ / "Tavrel");
        std::ofstream(dir_ / "Tavrel" / "CurrentVersion.conf") << "[cmn]\nPort=" << port << "\n";
    }

    // The USB serial adapters that `tavrel-cli ports` sees on this machine.
    std::vector<std::string> UsbAdapters() const {
        std::vector<std::string> paths;
        const auto j = nlohmann::json::parse(Run({"ports", "--json"}).out, nullptr, false);
        if (j.is_discarded()) return paths;
        for (const auto& p : j["ports"])
            if (!p["usb"].is_null()) paths.push_back(p["path"]);
        return paths;
    }

    fs::path dir_;
};

// The certified text comes first, then the explanation.
void ExpectAfterDriverText(const Result& r, const std::string& port, const std::string& hint) {
    const std::string driver = "tavrel-cli test: " + port + ": Ошибка драйвера, код:257\n";
    const auto at = r.err.find(driver);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(hint, at + driver.size()), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 3) << r.err;
}

TEST_F(FirstContact, NoPortSetNamesTheAdaptersAndTheWayOnWithinASecond) {
    const std::vector<std::string> adapters = UsbAdapters();
    struct Case {
        std::vector<std::string> args;
        const char* demo;
    };
    const Case cases[] = {
        {{"test"}, "tavrel-cli test --demo\n"},
        {{"archive", "--out", "a.fnc"}, "tavrel-cli archive --demo --out ФАЙЛ\n"},
        {{"notifications", "--out", "n.fnm"}, "tavrel-cli notifications --demo --out ФАЙЛ\n"},
        {{"test", "--port", ""}, "tavrel-cli test --demo\n"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        const std::string& name = c.args[0];
        EXPECT_EQ(r.status, 2) << name << "\n" << r.err;
        EXPECT_LT(r.took, std::chrono::seconds(1)) << name;
        EXPECT_EQ(r.err.rfind("tavrel-cli " + name + ": порт ФН не указан", 0), 0u) << r.err;
        if (adapters.empty()) {
            EXPECT_NE(r.err.find("USB-адаптер последовательного порта не подключен.\n"),
                      std::string::npos)
                << r.err;
        } else {
            for (const std::string& path : adapters)
                EXPECT_NE(r.err.find("\n  " + path + " — "), std::string::npos) << r.err;
        }
        for (const std::string next : {"tavrel-cli ports\n", "tavrel-cli settings --port "})
            EXPECT_NE(r.err.find(next), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.demo), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_FALSE(fs::exists(dir_ / "a.fnc.partial"));
    }
}

TEST_F(FirstContact, ThePortOfTheSettingsIsTakenWhenNoneIsGiven) {
    StorePort("/dev/tavrel-no-such-port");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"test"}, {"archive", "--out", "a.fnc"}}) {
        const Result r = Run(args);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find("Порт /dev/tavrel-no-such-port не найден"), std::string::npos)
            << r.err;
    }
}

TEST_F(FirstContact, AMissingPortIsNamedWithTheAdaptersThatArePresent) {
    const Result r = Run({"test", "--port", "/dev/tavrel-no-such-port"});
    ExpectAfterDriverText(r, "/dev/tavrel-no-such-port",
                          "Порт /dev/tavrel-no-such-port не найден: адаптер не подключен");
    EXPECT_NE(r.err.find("tavrel-cli ports"), std::string::npos) << r.err;
    // The archive session has its own certified text; the same explanation follows it.
    const Result a = Run({"archive", "--port", "/dev/tavrel-no-such-port", "--out", "a.fnc"});
    EXPECT_EQ(a.status, 3);
    const auto text = a.err.find("Ошибка открытия коммуникационного порта\n");
    ASSERT_NE(text, std::string::npos) << a.err;
    EXPECT_NE(a.err.find("Порт /dev/tavrel-no-such-port не найден", text), std::string::npos);
}

TEST_F(FirstContact, ABusyPortNamesTheProgramThatHoldsIt) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    Holder holder(pty.path, "fc-holder");
    ASSERT_TRUE(holder.Locked());
    const std::string named = "fc-holder (pid " + std::to_string(holder.Pid()) + ")";
    const Result r = Run({"test", "--port", pty.path});
    ExpectAfterDriverText(r, pty.path, "Порт " + pty.path + " занят: его держит открытым " + named);
    const Result n = Run({"notifications", "--port", pty.path, "--out", "n.fnm"});
    EXPECT_EQ(n.status, 3);
    EXPECT_NE(n.err.find(named), std::string::npos) << n.err;
}

TEST_F(FirstContact, APortWithoutRightsNamesTheGroupAndTheCommandThatGivesThem) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    if (geteuid() == 0) {
        // Root opens everything: the check runs as another user, on a port of the serial group.
        const group* dialout = getgrnam("dialout");
        if (dialout == nullptr) GTEST_SKIP() << "no group 'dialout' on this system";
        ASSERT_EQ(chown(pty.path.c_str(), 0, dialout->gr_gid), 0);
        ASSERT_EQ(chmod(pty.path.c_str(), 0660), 0);
        const Result r = Run({"test", "--port", pty.path}, kNobody);
        ExpectAfterDriverText(r, pty.path,
                              "Нет прав на порт " + pty.path +
                                  " (root:dialout 0660): нужна "
                                  "группа dialout.\nДобавьте пользователя в группу: sudo usermod "
                                  "-aG dialout $USER, затем войдите в систему заново.\n");
    } else {
        // Our own pty with no rights left: no group grants them, the administrator must.
        ASSERT_EQ(chmod(pty.path.c_str(), 0), 0);
        const Result r = Run({"test", "--port", pty.path});
        ExpectAfterDriverText(r, pty.path, "Нет прав на порт " + pty.path);
    }
}

TEST_F(FirstContact, ASilentDriveGetsAHintAboutCableAndPower) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    const Result r = Run({"test", "--port", pty.path});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("Ошибка коммуникации с  ФН\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ФН не отвечает на порту " + pty.path +
                         ".\nПроверьте кабель, питание "
                         "адаптера и то, что ФН вставлен в разъем адаптера до упора.\n"),
              std::string::npos)
        << r.err;
    // No other program has the port: nothing more is said.
    EXPECT_EQ(r.err.find("Порт открыт также"), std::string::npos) << r.err;

    // The download sessions say the same after their own text.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"archive", "--port", pty.path, "--out", "a.fnc"},
          {"notifications", "--port", pty.path, "--out", "n.fnm"}}) {
        const Result d = Run(args);
        EXPECT_EQ(d.status, 3) << d.err;
        const auto text = d.err.find("Нет ответа от ФН (истекло время ожидания)\n");
        ASSERT_NE(text, std::string::npos) << d.err;
        EXPECT_NE(d.err.find("ФН не отвечает на порту " + pty.path + ".\n", text),
                  std::string::npos)
            << d.err;
    }
}

// Outside a desktop login the session has no XDG_RUNTIME_DIR: Qt makes its own private folder
// then, and its notice of that is no news for the user.
TEST_F(FirstContact, PrintingAFormLeavesNoQtNoticeOnStderr) {
    const Result r = Run({"view", TAVREL_FORM_FILE, "--pdf", "form.pdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(dir_ / "form.pdf"));
}

}  // namespace
