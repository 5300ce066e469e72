// The data files that travel with the programs ("FN_install.xml", "KKMReg.txt", "TavrelRep.fr3",
// "Readme.txt", the virtual drive's scenarios): one lookup for all, so that a program finds them
// beside itself in the build tree and in the installed "share/tavrel" folder.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace quillet {

// The file `name` (it may name a subfolder: "scenarios/default.json") in the first of `folders`
// that holds it, else in the installed data folder: "share/tavrel" of the installation this
// library belongs to, or of the running program's. Empty folders are passed over. Nothing when no
// place has it. The installed folder is found from where the library and the program lie, never
// from a fixed path, so a build tree never picks up an installed copy.
std::optional<std::filesystem::path> FindDataFile(
    std::string_view name, std::initializer_list<std::filesystem::path> folders);

// The folder of the running program; empty when the system cannot tell.
std::filesystem::path ProgramFolder();

// The folder of the shared libraries (this library's own); empty when the system cannot tell.
std::filesystem::path LibraryFolder();

}  // namespace quillet
