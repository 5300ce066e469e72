#include "smtp_test_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

constexpr int kStartTimeoutMs = 30'000;
constexpr int kStopTimeoutMs = 15'000;
constexpr const char* kLifetimeSeconds = "120";

// Reads until `fd` reaches end of file or `timeoutMs` pass; returns what was read.
std::string ReadUntil(int fd, int timeoutMs, bool stopAtNewline) {
    std::string out;
    pollfd p{fd, POLLIN, 0};
    char buf[256];
    while (::poll(&p, 1, timeoutMs) > 0) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        if (stopAtNewline && out.find('\n') != std::string::npos) break;
    }
    return out;
}

std::string Quoted(const std::vector<std::string>& args) {
    std::string cmd;
    for (const auto& a : args) cmd += "'" + a + "' ";
    return cmd;
}

int Run(const std::vector<std::string>& args) {
    return std::system((Quoted(args) + ">/dev/null 2>&1").c_str());
}

std::string ScriptPath(const char* name) {
    return (std::filesystem::path(TAVREL_SMTP_SERVER).parent_path() / name).string();
}

}  // namespace

std::string SmtpToolsMissing() {
    if (std::string(TAVREL_PYTHON3).empty()) return "no system python3";
    if (std::string(TAVREL_OPENSSL).empty()) return "no openssl tool";
    if (Run({TAVREL_PYTHON3, "-c", "import aiosmtpd"}) != 0) return "python3-aiosmtpd missing";
    return {};
}

bool MakeSelfSignedCertificate(const std::filesystem::path& dir, const std::string& altNames) {
    return Run({TAVREL_OPENSSL, "req", "-x509", "-newkey", "ec", "-pkeyopt",
                "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=tavrel-test",
                "-addext", "subjectAltName=" + altNames, "-keyout", (dir / "key.pem").string(),
                "-out", (dir / "cert.pem").string()}) == 0;
}

bool MakePrivateAuthority(const std::filesystem::path& dir, const std::string& altNames) {
    const auto p = [&](const char* name) { return (dir / name).string(); };
    return Run({TAVREL_OPENSSL,
                "req",
                "-x509",
                "-newkey",
                "ec",
                "-pkeyopt",
                "ec_paramgen_curve:prime256v1",
                "-nodes",
                "-days",
                "2",
                "-subj",
                "/CN=Tavrel test CA",
                "-addext",
                "basicConstraints=critical,CA:TRUE",
                "-addext",
                "keyUsage=critical,keyCertSign,cRLSign",
                "-keyout",
                p("ca-key.pem"),
                "-out",
                p("ca.pem")}) == 0 &&
           Run({TAVREL_OPENSSL, "req", "-new", "-newkey", "ec", "-pkeyopt",
                "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=tavrel-test-server",
                "-addext", "subjectAltName=" + altNames, "-keyout", p("key.pem"), "-out",
                p("server.csr")}) == 0 &&
           Run({TAVREL_OPENSSL, "x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"),
                "-CAkey", p("ca-key.pem"), "-CAcreateserial", "-days", "2", "-copy_extensions",
                "copyall", "-out", p("cert.pem")}) == 0;
}

ChildServer::ChildServer(const std::string& script, const std::vector<std::string>& extra) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    std::vector<std::string> args = {TAVREL_PYTHON3, script, "--lifetime", kLifetimeSeconds};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    if (pid_ < 0) return;
    const std::string line = ReadUntil(fromChild_, kStartTimeoutMs, true);
    if (line.rfind("PORT ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
}

ChildServer::~ChildServer() {
    if (toChild_ >= 0) ::close(toChild_);
    if (pid_ > 0) {
        // The server exits when its input closes; its output then reaches end of file.
        ReadUntil(fromChild_, kStopTimeoutMs, false);
        if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    if (fromChild_ >= 0) ::close(fromChild_);
}

namespace {

std::vector<std::string> AiosmtpdArgs(const std::string& mode, const std::filesystem::path& outDir,
                                      const std::filesystem::path& cert,
                                      const std::filesystem::path& key,
                                      const SmtpServerOptions& options) {
    std::vector<std::string> args = {"--out", outDir.string(), "--tls", mode};
    if (!cert.empty()) args.insert(args.end(), {"--cert", cert.string(), "--key", key.string()});
    if (!options.refuse.empty()) args.insert(args.end(), {"--refuse", options.refuse});
    if (options.silentAfterData) args.emplace_back("--silent-after-data");
    return args;
}

}  // namespace

SmtpTestServer::SmtpTestServer(const std::string& mode, const std::filesystem::path& outDir,
                               const std::filesystem::path& cert, const std::filesystem::path& key,
                               const SmtpServerOptions& options)
    : ChildServer(TAVREL_SMTP_SERVER, AiosmtpdArgs(mode, outDir, cert, key, options)),
      outDir_(outDir) {}

nlohmann::json SmtpTestServer::Message(int n) const {
    std::ifstream in(outDir_ / ("message-" + std::to_string(n) + ".json"));
    if (!in) return nullptr;
    return nlohmann::json::parse(in, nullptr, false);
}

ScriptedSmtpServer::ScriptedSmtpServer(const std::string& mode, const std::filesystem::path& log)
    : ChildServer(ScriptPath("smtp_script_server.py"), {"--mode", mode, "--log", log.string()}),
      log_(log) {}

std::vector<std::string> ScriptedSmtpServer::Received() const {
    std::ifstream in(log_, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

nlohmann::json ReadMail(const std::filesystem::path& file) {
    const auto json = file.string() + ".read.json";
    if (std::system((Quoted({TAVREL_PYTHON3, ScriptPath("read_mail.py"), file.string()}) + ">'" +
                     json + "'")
                        .c_str()) != 0)
        return nullptr;
    std::ifstream in(json);
    return nlohmann::json::parse(in, nullptr, false);
}
