// A domain name in IDNA (ASCII), as the SMTP envelope carries it; one file per system.
#pragma once

#include <string>

namespace tavrel::documents {

// `domain` (UTF-8, not ASCII) as its ASCII form ("пример.рф" → "xn--e1afmkfd.xn--p1ai"); false
// when it is no valid domain name.
bool NonAsciiDomainToIdna(const std::string& domain, std::string& out);

}  // namespace tavrel::documents
