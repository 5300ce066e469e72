#include "quillet/messages.h"

#include "platform_messages.h"
#include "quillet/data_files.h"

namespace quillet {
namespace {

constexpr const char* kDomain = "tavrel";

}  // namespace

void InitMessages() {
    // The catalogues' folder: the one that holds the Russian catalogue, beside the program in a
    // build tree or in the installed data folder.
    std::filesystem::path folder;
    if (const auto mo = FindDataFile("locale/ru/LC_MESSAGES/tavrel.mo", {ProgramFolder()}))
        folder = mo->parent_path().parent_path().parent_path();
    platform::BindMessages(kDomain, folder);
}

const char* Tr(const char* english) {
    return platform::TranslateMessage(kDomain, english);
}

}  // namespace quillet
