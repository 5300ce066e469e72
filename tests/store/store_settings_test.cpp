// The settings of the store through the command-line tool, each run with a settings folder of its
// own: where the store is and who may read it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "cli_run.h"
#include "store_files.h"

namespace store_testing {
namespace {

class StoreSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = TempFile("settings");
        std::filesystem::create_directories(folder / "work");
    }
    Ran Run(const std::string& arguments) { return Cli(arguments, true, folder, folder / "work"); }
    nlohmann::json Shown() { return nlohmann::json::parse(Cli("settings --json", false, folder).out); }
    std::filesystem::perms Mode(const std::filesystem::path& path) {
        return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
    }
    std::filesystem::path folder;
};

TEST_F(StoreSettingsTest, RelativeStorePathsAreSavedAbsolute) {
    const std::filesystem::path work = folder / "work";
    struct Case {
        std::string given, saved;
    };
    const Case cases[] = {
        {"store.sqlite", (work / "store.sqlite").string()},
        {"sqlite:kept/s.sqlite", (work / "kept" / "s.sqlite").string()},
        {"../other/./s.sqlite", (folder / "other" / "s.sqlite").string()},
        {"/srv/tavrel/s.sqlite", "/srv/tavrel/s.sqlite"},
        {"host=db.example dbname=tavrel", "host=db.example dbname=tavrel"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        Ran ran = Run("settings --store-url " + Quote(c.given));
        ASSERT_EQ(ran.status, 0) << ran.out;
        EXPECT_EQ(Shown()["store_url"], c.saved);
    }
}

constexpr auto kPrivateFile = std::filesystem::perms(0600), kPrivateFolder = std::filesystem::perms(0700);

TEST_F(StoreSettingsTest, StoreSettingsAndKeyAreTheUsersOnly) {
    namespace fs = std::filesystem;
    const auto a = Archive("a.fnc", 1, 4);
    const fs::path made = folder / "made" / "deeper" / "s.sqlite";
    const fs::path defaultStore = folder / "data" / "Tavrel" / "store.sqlite";
    ASSERT_EQ(Run("store add --db " + Quote(made.string()) + " " + Quote(a.string())).status, 0);
    ASSERT_EQ(Run("store add " + Quote(a.string())).status, 0);
    const fs::path input = folder / "password";
    std::ofstream(input) << "secret\n";
    ASSERT_EQ(Run("settings --password-stdin <" + Quote(input.string())).status, 0);
    const fs::path settings = folder / "config" / "Tavrel";
    struct Case {
        fs::path path;
        fs::perms mode;
    };
    const Case cases[] = {
        {made, kPrivateFile},
        {made.parent_path(), kPrivateFolder},
        {made.parent_path().parent_path(), kPrivateFolder},
        {defaultStore, kPrivateFile},
        {defaultStore.parent_path(), kPrivateFolder},
        {settings, kPrivateFolder},
        {settings / "CurrentVersion.conf", kPrivateFile},
        {settings / "tavrel.key", kPrivateFile},
    };
    for (const Case& c : cases) EXPECT_EQ(Mode(c.path), c.mode) << c.path << " when made";
    for (const char* suffix : {"-wal", "-shm"}) {
        const fs::path side = fs::path(made) += suffix;
        if (fs::exists(side)) {
            EXPECT_EQ(Mode(side), kPrivateFile) << side;
        }
    }

    // Made looser by hand: the next run takes it back (a store in a folder of the user's own
    // choosing keeps that folder's mode: it may be shared on purpose).
    for (const Case& c : cases)
        fs::permissions(c.path, c.mode == kPrivateFile ? fs::perms(0644) : fs::perms(0755));
    ASSERT_EQ(Run("store find").status, 0);
    ASSERT_EQ(Run("store drives --db " + Quote(made.string())).status, 0);
    ASSERT_EQ(Run("settings").status, 0);
    for (const Case& c : cases) {
        const bool chosenFolder = c.path == made.parent_path() || c.path == made.parent_path().parent_path();
        EXPECT_EQ(Mode(c.path), chosenFolder ? fs::perms(0755) : c.mode) << c.path << " when found looser";
    }
}

// A PostgreSQL server on 127.0.0.1 that asks every client for its password in clear text and
// keeps what it is sent.
class PasswordCatcher {
public:
    PasswordCatcher() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
        listen(listener_, 8);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~PasswordCatcher() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    int Port() const { return port_; }
    // The passwords sent since the last call.
    std::vector<std::string> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(received_, {});
    }

private:
    static bool ReadFully(int fd, uchar* into, std::size_t size) {
        for (std::size_t got = 0; got < size;) {
            const ssize_t n = read(fd, into + got, size - got);
            if (n <= 0) return false;
            got += std::size_t(n);
        }
        return true;
    }
    static std::uint32_t Be32(const uchar* p) {
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    }
    void Serve() {
        while (!stop_) {
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            Talk(fd);
            close(fd);
        }
    }
    void Talk(int fd) {
        // Requests for TLS or GSS encryption are declined, then the startup message comes.
        for (;;) {
            uchar head[8];
            if (!ReadFully(fd, head, 8)) return;
            const std::uint32_t length = Be32(head), code = Be32(head + 4);
            if (length < 8 || length > 10000) return;
            std::vector<uchar> rest(length - 8);
            if (!ReadFully(fd, rest.data(), rest.size())) return;
            if (code == 80877103 || code == 80877104) {
                if (write(fd, "N", 1) != 1) return;
                continue;
            }
            break;
        }
        const uchar cleartext[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
        if (write(fd, cleartext, sizeof cleartext) != ssize_t(sizeof cleartext)) return;
        uchar head[5];
        if (!ReadFully(fd, head, 5) || head[0] != 'p') return;
        const std::uint32_t length = Be32(head + 1);
        if (length < 4 || length > 10000) return;
        std::vector<uchar> password(length - 4);
        if (!ReadFully(fd, password.data(), password.size())) return;
        std::lock_guard lock(mutex_);
        received_.emplace_back(password.begin(), std::find(password.begin(), password.end(), 0));
    }

    int listener_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> received_;
};

// The saved password goes to the store it was saved for and to no other: not to another host,
// port, database or user named by --db, nor to a new --store-url; PGPASSWORD and ~/.pgpass,
// chosen for this run or user, win.
TEST_F(StoreSettingsTest, SavedPasswordGoesOnlyToItsOwnStore) {
    PasswordCatcher server;
    const std::string port = std::to_string(server.Port());
    const std::string own = "host=127.0.0.1 port=" + port + " dbname=tavrel user=tavrel connect_timeout=5";
    const std::filesystem::path input = folder / "password", pgpass = folder / "pgpass";
    std::ofstream(input) << "saved-secret\n";
    std::ofstream(pgpass) << "127.0.0.1:" << port << ":tavrel:other:pgpass-secret\n";
    std::filesystem::permissions(pgpass, std::filesystem::perms(0600));
    ASSERT_EQ(Run("settings --store-url " + Quote(own) + " --store-password-stdin <" +
                  Quote(input.string()))
                  .status,
              0);
    const std::string none = "PGPASSFILE=/nonexistent";
    struct Case {
        const char* name;
        std::string db, environment;
        std::vector<std::string> received;
    };
    const Case cases[] = {
        {"its own store", "", none, {"saved-secret"}},
        {"the same store named otherwise", "postgresql://tavrel@127.0.0.1:" + port + "/tavrel?connect_timeout=5",
         none, {"saved-secret"}},
        {"another database", "host=127.0.0.1 port=" + port + " dbname=other user=tavrel", none, {}},
        {"another user", "host=127.0.0.1 port=" + port + " dbname=tavrel user=other", none, {}},
        {"another host", "host=localhost port=" + port + " dbname=tavrel user=tavrel", none, {}},
        {"PGPASSWORD for this run", "", none + " PGPASSWORD=env-secret", {"env-secret"}},
        {"~/.pgpass for another user", "host=127.0.0.1 port=" + port + " dbname=tavrel user=other",
         "PGPASSFILE=" + Quote(pgpass.string()), {"pgpass-secret"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ran ran = Cli("store drives" + (c.db.empty() ? "" : " --db " + Quote(c.db)), true, folder,
                      {}, c.environment);
        EXPECT_EQ(ran.status, 1) << ran.out;
        EXPECT_EQ(ran.out.find("saved-secret"), std::string::npos) << ran.out;
        EXPECT_EQ(server.Take(), c.received) << ran.out;
    }

    // The settings now name another store: the password stays with the one it was saved for.
    const std::string moved = "host=localhost port=" + port + " dbname=tavrel user=tavrel";
    ASSERT_EQ(Run("settings --store-url " + Quote(moved)).status, 0);
    Ran shown = Run("settings");
    EXPECT_NE(shown.out.find("задан для 127.0.0.1:" + port + ":tavrel:tavrel, не для хранилища настроек"),
              std::string::npos)
        << shown.out;
    Cli("store drives", true, folder, {}, none);
    EXPECT_TRUE(server.Take().empty());
}

// A password never stands in the settings in clear, and wherever a URL with one is shown — an
// old settings file, an error, --json — it reads "***"; --db with one is warned about.
TEST_F(StoreSettingsTest, PasswordsInStoreUrlsAreRefusedAndMasked) {
    for (const std::string url : {"postgresql://tavrel:top-secret@db.example/tavrel",
                                  "host=db.example password='top secret' dbname=tavrel",
                                  "postgresql://db.example/tavrel?sslmode=require&password=top-secret"}) {
        SCOPED_TRACE(url);
        Ran ran = Run("settings --store-url " + Quote(url));
        EXPECT_EQ(ran.status, 2);
        EXPECT_NE(ran.out.find("--store-password-stdin"), std::string::npos) << ran.out;
        EXPECT_EQ(ran.out.find("top"), std::string::npos) << ran.out;
    }
    // Saved so by an earlier build.
    std::filesystem::create_directories(folder / "config" / "Tavrel");
    std::ofstream(folder / "config" / "Tavrel" / "CurrentVersion.conf")
        << "[store]\nUrl=postgresql://tavrel:top-secret@127.0.0.1:1/tavrel\n";
    for (const char* command : {"settings", "settings --json", "store drives", "store find"}) {
        SCOPED_TRACE(command);
        Ran ran = Run(command);
        EXPECT_EQ(ran.out.find("top-secret"), std::string::npos) << ran.out;
    }
    EXPECT_EQ(Shown()["store_url"], "postgresql://tavrel:***@127.0.0.1:1/tavrel");

    struct Case {
        std::string db;
    };
    const Case cases[] = {
        {"host=127.0.0.1 port=1 password=top-secret dbname=x"},
        {"postgresql://u:top%ZZsecret@127.0.0.1:1/x"},  // libpq quotes the token it cannot read
        {"postgresql://u@127.0.0.1:1/x?password=top-secret&nonsense=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.db);
        Ran ran = Run("store find --db " + Quote(c.db));
        EXPECT_EQ(ran.status, 1) << ran.out;
        EXPECT_NE(ran.out.find("Внимание: пароль в --db видят все пользователи"), std::string::npos)
            << ran.out;
        EXPECT_EQ(ran.out.find("top"), std::string::npos) << ran.out;
        EXPECT_NE(ran.out.find("хранилище недоступно"), std::string::npos) << ran.out;
    }
}

}  // namespace
}  // namespace store_testing
