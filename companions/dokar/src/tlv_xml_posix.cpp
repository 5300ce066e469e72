// Linux: FN_install.xml through pugixml.
#include <pugixml.hpp>

#include "tlv_xml.h"

namespace dokar::platform {

namespace {

std::string Text(const pugi::xml_node& node, const char* attribute) {
    return node.attribute(attribute).as_string();
}

InstallRead Collect(const pugi::xml_document& doc, InstallData& data) {
    const pugi::xml_node root = doc.child("FN_install");
    if (!root) return InstallRead::NoRoot;
    const pugi::xml_node tags = root.child("tags");
    data.edition = Text(tags, "edition");
    for (pugi::xml_node node : tags.children("tag")) {
        InstallTag tag;
        tag.number = Text(node, "number");
        tag.kind = Text(node, "kind");
        if (node.attribute("name")) tag.name = Text(node, "name");
        tag.length = Text(node, "length");
        tag.ffd = Text(node, "ffd");
        tag.valuesOf = Text(node, "values");
        tag.earlier = Text(node, "earlier");
        for (pugi::xml_node value : node.children("value")) {
            InstallValue v{Text(value, "code"), std::nullopt};
            if (value.attribute("name")) v.name = Text(value, "name");
            tag.values.push_back(std::move(v));
        }
        tag.where = "в строке около смещения " + std::to_string(node.offset_debug());
        data.tags.push_back(std::move(tag));
    }
    return InstallRead::Ok;
}

InstallRead Finish(const pugi::xml_parse_result& parsed, const pugi::xml_document& doc,
                   InstallData& data, std::string& detail) {
    if (!parsed) {
        detail = parsed.description();
        return InstallRead::Unreadable;
    }
    return Collect(doc, data);
}

}  // namespace

InstallRead ReadInstallTags(const std::filesystem::path& file, InstallData& data,
                            std::string& detail) {
    pugi::xml_document doc;
    return Finish(doc.load_file(file.c_str()), doc, data, detail);
}

InstallRead ReadInstallText(std::string_view text, InstallData& data, std::string& detail) {
    pugi::xml_document doc;
    return Finish(doc.load_buffer(text.data(), text.size()), doc, data, detail);
}

}  // namespace dokar::platform
