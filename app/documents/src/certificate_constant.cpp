// Text form of the certificate constant, as the settings store it.
#include <cctype>

#include "quillet/dump.h"
#include "tavrel/documents/certificate.h"

namespace tavrel::documents {

std::string FormatCertificateConstant(const CertificateConstant& constant) {
    return BufferToStr(constant.data(), static_cast<std::int32_t>(constant.size()));
}

bool ParseCertificateConstant(std::string_view text, CertificateConstant& out) {
    std::string digits;
    for (const char c : text) {
        if (c == ' ' || c == '\t') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        digits.push_back(c);
    }
    if (digits.size() != 2 * out.size()) return false;
    CertificateConstant parsed{};
    StringToBuffer(parsed.data(), static_cast<std::int32_t>(parsed.size()), digits.c_str());
    out = parsed;
    return true;
}

}  // namespace tavrel::documents
