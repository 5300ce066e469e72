// Real SMTP servers for the delivery tests, each a child process on a free port of 127.0.0.1
// that ends with the test (bounded in time): smtp_server.py (aiosmtpd) and smtp_script_server.py
// (a scripted server that misbehaves on purpose); certificates made with the openssl tool.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Empty when the tools are there; otherwise why the delivery tests must skip.
std::string SmtpToolsMissing();

// Writes a self-signed certificate (cert.pem) and its key (key.pem) into `dir` for the given
// subjectAltName ("IP:127.0.0.1,DNS:localhost"). False when openssl failed.
bool MakeSelfSignedCertificate(const std::filesystem::path& dir, const std::string& altNames);

// A private certificate authority (ca.pem) and a server certificate it issued (cert.pem, key.pem)
// for the given subjectAltName. False when openssl failed.
bool MakePrivateAuthority(const std::filesystem::path& dir, const std::string& altNames);

// python3 `script` [args…] in a child process that prints "PORT <n>" once it listens and ends
// when its standard input closes.
class ChildServer {
public:
    ChildServer(const std::string& script, const std::vector<std::string>& args);
    ~ChildServer();  // closes the server's input and waits (bounded) for it to end
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;

    int port() const { return port_; }  // 0 when the server did not start

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    int port_ = 0;
};

struct SmtpServerOptions {
    std::string refuse;            // a recipient answered with 550
    bool silentAfterData = false;  // never answers the end of a message
};

class SmtpTestServer : public ChildServer {
public:
    // mode: "implicit", "starttls" or "none"; cert and key only for the first two.
    SmtpTestServer(const std::string& mode, const std::filesystem::path& outDir,
                   const std::filesystem::path& cert = {}, const std::filesystem::path& key = {},
                   const SmtpServerOptions& options = {});

    // The record of the n-th message received (1-based); null when there is none.
    nlohmann::json Message(int n) const;

private:
    std::filesystem::path outDir_;
};

// smtp_script_server.py: mode "auth-no-starttls", "starttls-refused" or "silent".
class ScriptedSmtpServer : public ChildServer {
public:
    ScriptedSmtpServer(const std::string& mode, const std::filesystem::path& log);

    // Every line clients sent so far.
    std::vector<std::string> Received() const;

private:
    std::filesystem::path log_;
};

// What a mail client reads in the message file: read_mail.py's description (Python's email
// package, default policy). Null when python3 failed.
nlohmann::json ReadMail(const std::filesystem::path& file);
