// libidn2: IDNA2008 with the UTS #46 mapping that mail programs and browsers apply, so
// "Пример.РФ" and "пример.рф" are the same domain.
#include <idn2.h>

#include <memory>

#include "idna.h"

namespace tavrel::documents {

bool NonAsciiDomainToIdna(const std::string& domain, std::string& out) {
    char* ascii = nullptr;
    if (idn2_to_ascii_8z(domain.c_str(), &ascii, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) != IDN2_OK)
        return false;
    const std::unique_ptr<char, decltype(&idn2_free)> owned(ascii, &idn2_free);
    out = ascii;
    return true;
}

}  // namespace tavrel::documents
