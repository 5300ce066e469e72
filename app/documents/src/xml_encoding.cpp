#include "xml_encoding.h"

#include <algorithm>
#include <string_view>

#include "quillet/codepage.h"

namespace tavrel::documents {
namespace {

// A declaration longer than this is not one a producer writes.
constexpr std::size_t kMaxDeclaration = 1024;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

// Where the value of the declaration's `encoding` stands; npos when there is none.
std::size_t EncodingValue(std::string_view xml, std::size_t& size) {
    if (!xml.starts_with("<?xml") || xml.size() < 6 || !IsBlank(xml[5]))
        return std::string_view::npos;
    const std::size_t end = xml.substr(0, kMaxDeclaration).find("?>");
    if (end == std::string_view::npos) return std::string_view::npos;
    const std::string_view decl = xml.substr(0, end);
    for (std::size_t at = decl.find("encoding"); at != std::string_view::npos;
         at = decl.find("encoding", at + 1)) {
        std::size_t pos = at + 8;
        if (!IsBlank(decl[at - 1])) continue;
        while (pos < decl.size() && IsBlank(decl[pos])) ++pos;
        if (pos >= decl.size() || decl[pos] != '=') continue;
        ++pos;
        while (pos < decl.size() && IsBlank(decl[pos])) ++pos;
        if (pos >= decl.size() || (decl[pos] != '"' && decl[pos] != '\'')) continue;
        const std::size_t close = decl.find(decl[pos], pos + 1);
        if (close == std::string_view::npos) return std::string_view::npos;
        size = close - pos - 1;
        return pos + 1;
    }
    return std::string_view::npos;
}

}  // namespace

bool DocumentToUtf8(std::string& xml, std::string& reason) {
    std::size_t size = 0;
    const std::size_t at = EncodingValue(xml, size);
    if (at == std::string::npos) return true;
    const std::string name = Lower(std::string_view(xml).substr(at, size));
    constexpr std::string_view kOwn[] = {"utf-8",      "utf8",   "utf-16",     "utf-16le",
                                         "utf-16be",   "utf-32", "utf-32le",   "utf-32be",
                                         "iso-8859-1", "latin1", "iso_8859-1", "us-ascii"};
    if (std::find(std::begin(kOwn), std::end(kOwn), name) != std::end(kOwn)) return true;
    if (name == "windows-1251" || name == "cp1251" || name == "x-cp1251") {
        xml.replace(at, size, "UTF-8");
        xml = Cp1251ToUtf8(xml);
        return true;
    }
    // The name is outside input on its way to a terminal: printable ASCII only, and short.
    std::string shown = xml.substr(at, std::min<std::size_t>(size, 40));
    for (char& c : shown)
        if (c < 0x20 || c > 0x7E) c = '?';
    reason = "the document's encoding \"" + shown + "\" is not supported";
    return false;
}

}  // namespace tavrel::documents
