// Reading the <tag> entries of FN_install.xml, behind one small interface with one
// implementation per OS: pugixml on Linux, the XmlLite reader that Windows ships on Windows (the
// cross compiler has no pugixml). Both read the same file to the same entries.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dokar::platform {

// One <value code="…" name="…"/> of a tag, as written.
struct InstallValue {
    std::string code;
    std::optional<std::string> name;
};

// One <FN_install><tags><tag …/> entry as written (UTF-8); only the first <tags> counts.
struct InstallTag {
    std::string number;
    std::string kind;
    std::optional<std::string> name;  // none when the attribute is missing
    std::string length;               // the optional attributes, empty when missing
    std::string ffd;
    std::string valuesOf;
    std::string earlier;  // "yes" for a meaning of older format versions
    std::vector<InstallValue> values;
    std::string where;  // where the entry is, for messages ("в строке 12")
};

struct InstallData {
    std::string edition;  // the edition attribute of <tags>
    std::vector<InstallTag> tags;
};

enum class InstallRead { Ok, Unreadable, NoRoot };

// Reads the entries of `file`. Unreadable (with the reader's explanation in `detail`) when the
// file cannot be opened or is not well-formed XML; NoRoot when its root is not FN_install.
InstallRead ReadInstallTags(const std::filesystem::path& file, InstallData& data,
                            std::string& detail);

// The same for a document held in memory (the built-in copy of the file).
InstallRead ReadInstallText(std::string_view text, InstallData& data, std::string& detail);

}  // namespace dokar::platform
