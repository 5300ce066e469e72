// Where the running program and this library lie, behind one small interface (one file per OS).
#pragma once

#include <filesystem>

namespace quillet::platform {

std::filesystem::path ProgramFile();  // empty when unknown
std::filesystem::path LibraryFile();  // this shared library's own file; empty when unknown

}  // namespace quillet::platform
