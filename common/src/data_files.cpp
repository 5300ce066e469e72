#include "quillet/data_files.h"

#include <system_error>

#include "platform_places.h"

namespace quillet {
namespace {

bool IsFile(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}

}  // namespace

std::filesystem::path ProgramFolder() {
    return platform::ProgramFile().parent_path();
}

std::filesystem::path LibraryFolder() {
    return platform::LibraryFile().parent_path();
}

std::optional<std::filesystem::path> FindDataFile(
    std::string_view name, std::initializer_list<std::filesystem::path> folders) {
    const std::filesystem::path relative(std::u8string(name.begin(), name.end()));
    for (const auto& folder : folders)
        if (!folder.empty() && IsFile(folder / relative)) return folder / relative;
    // Installed: the data folder as the install rules lay it out beside lib/ and bin/.
    const std::filesystem::path library = LibraryFolder(), program = ProgramFolder();
    if (!library.empty() && IsFile(library / QUILLET_LIBRARY_TO_DATA / relative))
        return (library / QUILLET_LIBRARY_TO_DATA / relative).lexically_normal();
    if (!program.empty() && IsFile(program / QUILLET_PROGRAM_TO_DATA / relative))
        return (program / QUILLET_PROGRAM_TO_DATA / relative).lexically_normal();
    return std::nullopt;
}

}  // namespace quillet
