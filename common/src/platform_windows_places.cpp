// Windows: the program's and this library's module file names.
#include <windows.h>

#include <string>

#include "platform_places.h"

namespace quillet::platform {
namespace {

std::filesystem::path ModuleFile(HMODULE module) {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, name.data(), DWORD(name.size()));
        if (n == 0) return {};
        if (n < name.size()) return std::filesystem::path(name.substr(0, n));
        name.resize(name.size() * 2);
    }
}

}  // namespace

std::filesystem::path ProgramFile() {
    return ModuleFile(nullptr);
}

std::filesystem::path LibraryFile() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&LibraryFile), &self))
        return {};
    return ModuleFile(self);
}

}  // namespace quillet::platform
