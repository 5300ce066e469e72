// Windows: the UTF-16 name through the C runtime's wide open.
#include <cstdio>

#include "quillet/files.h"
#include "quillet/windows_text.h"

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
    return _wfopen(path.c_str(), quillet::windows::Widen(mode).c_str());
}
