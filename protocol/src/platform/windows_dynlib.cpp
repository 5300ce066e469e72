// Windows: the FTDI driver ftd2xx.dll through LoadLibraryW/GetProcAddress.
#include <windows.h>

#include <cstdlib>

#include "platform/dynlib.h"
#include "quillet/windows_text.h"

namespace linkor::platform {

std::unique_ptr<DynLib> DynLib::Load(const std::string& path) {
    HMODULE h = LoadLibraryW(quillet::windows::Widen(path).c_str());
    if (!h) return nullptr;
    return std::unique_ptr<DynLib>(new DynLib(h));
}

DynLib::~DynLib() {
    FreeLibrary(static_cast<HMODULE>(handle_));
}

void* DynLib::Symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string FtdiLibraryPath() {
    const wchar_t* env = _wgetenv(L"TAVREL_FTD2XX");
    return env && *env ? quillet::windows::Narrow(env) : std::string("ftd2xx.dll");
}

}  // namespace linkor::platform
