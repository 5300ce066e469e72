// Linux: FN_install.xml through pugixml.
#include <pugixml.hpp>

#include "tlv_xml.h"

namespace dokar::platform {

InstallRead ReadInstallTags(const std::filesystem::path& file, std::vector<InstallTag>& tags,
                            std::string& detail) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(file.c_str());
    if (!parsed) {
        detail = parsed.description();
        return InstallRead::Unreadable;
    }
    const pugi::xml_node root = doc.child("FN_install");
    if (!root) return InstallRead::NoRoot;
    for (pugi::xml_node node : root.child("tags").children("tag")) {
        InstallTag tag;
        tag.number = node.attribute("number").as_string();
        tag.kind = node.attribute("kind").as_string();
        if (node.attribute("name")) tag.name = node.attribute("name").as_string();
        tag.where = "в строке около смещения " + std::to_string(node.offset_debug());
        tags.push_back(std::move(tag));
    }
    return InstallRead::Ok;
}

}  // namespace dokar::platform
