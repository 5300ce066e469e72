#include <dlfcn.h>

#include <cstdlib>

#include "platform/dynlib.h"

namespace linkor::platform {

std::unique_ptr<DynLib> DynLib::Load(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return nullptr;
    return std::unique_ptr<DynLib>(new DynLib(h));
}

DynLib::~DynLib() {
    dlclose(handle_);
}

void* DynLib::Symbol(const char* name) const {
    return dlsym(handle_, name);
}

std::string FtdiLibraryPath() {
    const char* env = std::getenv("TAVREL_FTD2XX");
    return env && *env ? std::string(env) : std::string("libftd2xx.so");
}

}  // namespace linkor::platform
