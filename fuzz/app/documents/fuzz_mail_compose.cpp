// The mail composer on arbitrary sender, recipients, subject, names, text and attachment: the
// input is split at NUL bytes into those fields. Whatever it is given, a composed message has
// CR LF line ends only and exactly one of each address and subject header: no input can add a
// header or a recipient of its own.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tavrel/documents/mail.h"

namespace {

using namespace tavrel::documents;

std::vector<std::string> Fields(std::string_view in, std::size_t count) {
    std::vector<std::string> out;
    while (out.size() + 1 < count) {
        const auto nul = in.find('\0');
        if (nul == std::string_view::npos) break;
        out.emplace_back(in.substr(0, nul));
        in.remove_prefix(nul + 1);
    }
    out.emplace_back(in);
    out.resize(count);
    return out;
}

std::size_t HeaderCount(std::string_view headers, std::string_view name) {
    std::size_t n = headers.starts_with(name) ? 1 : 0;
    for (std::size_t pos = 0; (pos = headers.find("\r\n", pos)) != std::string_view::npos;
         pos += 2) {
        if (headers.substr(pos + 2).starts_with(name)) ++n;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const auto f = Fields(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), 7);
    MailMessage m;
    m.senderAddress = f[0];
    m.senderName = f[1];
    m.recipients = f[2];
    m.subject = f[3];
    m.charset = (data[0] & 1) ? "utf-8" : "windows-1251";
    if (data[0] & 2) m.bodyLines = {f[4], f[4]};
    std::vector<MailAttachment> attachments;
    if (data[0] & 4)
        attachments.push_back({f[5], std::vector<std::uint8_t>(f[6].begin(), f[6].end())});

    std::vector<MailAddress> recipients;
    std::string problem;
    if (ParseAddressList(m.recipients, recipients, problem)) {
        for (const MailAddress& r : recipients) {
            // What goes into RCPT TO is ASCII with nothing that could end the command.
            if (r.address.find('@') == std::string::npos) __builtin_trap();
            for (const char c : r.address)
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
                    __builtin_trap();
        }
    } else if (problem.empty()) {
        __builtin_trap();
    }
    for (const std::string& word : EncodeWords(m.subject)) {
        if (word.size() > 75) __builtin_trap();
    }
    std::string out;
    if (!ComposeMail(m, attachments, std::chrono::system_clock::time_point{}, out)) {
        if (!out.empty()) __builtin_trap();  // a refused message leaves the output alone
        return 0;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\n' && (i == 0 || out[i - 1] != '\r')) __builtin_trap();
        if (out[i] == '\r' && (i + 1 == out.size() || out[i + 1] != '\n')) __builtin_trap();
    }
    const std::string_view headers = std::string_view(out).substr(0, out.find("\r\n\r\n"));
    for (std::string_view name : {"Date:", "From:", "To:", "Subject:", "MIME-Version:"}) {
        if (HeaderCount(headers, name) != 1) __builtin_trap();
    }
    for (std::string_view name : {"Cc:", "Bcc:", "Reply-To:", "Content-Type:"}) {
        if (HeaderCount(headers, name) > 1) __builtin_trap();
    }
    return 0;
}
