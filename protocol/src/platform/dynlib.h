// A shared library loaded at run time (the FTDI driver). One implementation per OS
// (posix_dynlib.cpp).
#pragma once

#include <memory>
#include <string>

namespace linkor::platform {

class DynLib {
public:
    // Loads the library; null when it cannot be loaded.
    static std::unique_ptr<DynLib> Load(const std::string& path);
    ~DynLib();
    DynLib(const DynLib&) = delete;
    DynLib& operator=(const DynLib&) = delete;

    // The address of an exported function, null when the library lacks it.
    void* Symbol(const char* name) const;

private:
    explicit DynLib(void* handle) : handle_(handle) {}
    void* handle_;
};

// The driver library to load: the environment variable TAVREL_FTD2XX when set (tests point it
// at a fake), otherwise the system's libftd2xx.so.
std::string FtdiLibraryPath();

}  // namespace linkor::platform
