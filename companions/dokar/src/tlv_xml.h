// Reading the <tag> entries of FN_install.xml, behind one small interface with one
// implementation per OS: pugixml on Linux, the XmlLite reader that Windows ships on Windows (the
// cross compiler has no pugixml). Both read the same file to the same entries.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dokar::platform {

// One <FN_install><tags><tag …/> entry as written (UTF-8); only the first <tags> counts.
struct InstallTag {
    std::string number;
    std::string kind;
    std::optional<std::string> name;  // none when the attribute is missing
    std::string where;                // where the entry is, for messages ("в строке 12")
};

enum class InstallRead { Ok, Unreadable, NoRoot };

// Reads the entries of `file`. Unreadable (with the reader's explanation in `detail`) when the
// file cannot be opened or is not well-formed XML; NoRoot when its root is not FN_install.
InstallRead ReadInstallTags(const std::filesystem::path& file, std::vector<InstallTag>& tags,
                            std::string& detail);

}  // namespace dokar::platform
