// Windows' own IDNA conversion (IdnToAscii, with the standard ASCII rules).
#include <windows.h>

#include "idna.h"
#include "quillet/windows_text.h"

namespace tavrel::documents {

bool NonAsciiDomainToIdna(const std::string& domain, std::string& out) {
    const std::wstring wide = quillet::windows::Widen(domain);
    wchar_t ascii[256];
    const int n = IdnToAscii(IDN_USE_STD3_ASCII_RULES, wide.c_str(), int(wide.size()), ascii, 256);
    if (n <= 0) return false;
    out.assign(ascii, ascii + n);  // ASCII: one byte a character
    return true;
}

}  // namespace tavrel::documents
