// A real SMTP server for the delivery tests: smtp_server.py (aiosmtpd) in a child process on a
// free port of 127.0.0.1, and self-signed certificates made with the openssl tool.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

// Empty when the tools are there; otherwise why the delivery tests must skip.
std::string SmtpToolsMissing();

// Writes a self-signed certificate (cert.pem) and its key (key.pem) into `dir` for the given
// subjectAltName ("IP:127.0.0.1,DNS:localhost"). False when openssl failed.
bool MakeSelfSignedCertificate(const std::filesystem::path& dir, const std::string& altNames);

class SmtpTestServer {
public:
    // mode: "implicit", "starttls" or "none"; cert and key only for the first two.
    SmtpTestServer(const std::string& mode, const std::filesystem::path& outDir,
                   const std::filesystem::path& cert = {}, const std::filesystem::path& key = {});
    ~SmtpTestServer();  // closes the server's input and waits (bounded) for it to end
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    int port() const { return port_; }  // 0 when the server did not start

    // The record of the n-th message received (1-based); null when there is none.
    nlohmann::json Message(int n) const;

private:
    std::filesystem::path outDir_;
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    int port_ = 0;
};
