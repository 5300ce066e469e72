// Reading report templates: pages, memo views and line views.
#include <algorithm>
#include <charconv>
#include <fstream>

#include "tavrel/documents/forms.h"
#include "utf8_path.h"

namespace tavrel::documents {
namespace {

constexpr std::uintmax_t kMaxTemplateBytes = 16u << 20;

double Number(pugi::xml_node n, const char* name, double fallback) {
    const pugi::xml_attribute a = n.attribute(name);
    if (!a) return fallback;
    const std::string_view text = a.value();
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    return r.ec == std::errc() && v == v && v > -1e6 && v < 1e6 ? v : fallback;
}

bool Has(std::string_view list, std::string_view word) {
    return list.find(word) != std::string_view::npos;
}

// Frame.Typ: a number (bit set) or a list of names ("ftLeft, ftTop").
unsigned FrameLines(std::string_view typ) {
    unsigned v = 0;
    const auto r = std::from_chars(typ.data(), typ.data() + typ.size(), v);
    if (r.ec == std::errc() && r.ptr == typ.data() + typ.size()) return v & 15;
    return (Has(typ, "ftLeft") ? 1 : 0) | (Has(typ, "ftRight") ? 2 : 0) |
           (Has(typ, "ftTop") ? 4 : 0) | (Has(typ, "ftBottom") ? 8 : 0);
}

// Line ends of any kind become '\n'.
std::string MemoText(std::string_view raw) {
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r' || c == '\n') {
            const char next = i + 1 < raw.size() ? raw[i + 1] : 0;
            if ((next == '\r' || next == '\n') && next != c) ++i;
            text += '\n';
        } else {
            text += c;
        }
    }
    return text;
}

TemplateObject ReadObject(pugi::xml_node n, double dx, double dy) {
    TemplateObject o;
    o.kind = std::string_view(n.name()) == "TfrxLineView" ? TemplateObject::Kind::Line
                                                          : TemplateObject::Kind::Memo;
    o.name = n.attribute("Name").value();
    o.left = dx + Number(n, "Left", 0);
    o.top = dy + Number(n, "Top", 0);
    o.width = Number(n, "Width", 0);
    o.height = Number(n, "Height", 0);
    o.text = MemoText(n.attribute("Text").value());
    if (const char* font = n.attribute("Font.Name").value(); *font) o.fontName = font;
    // Font.Height is negative for the em height in pixels, as the designers write it.
    const double h = Number(n, "Font.Height", -13);
    o.fontPixels = std::clamp(h < 0 ? -h : h, 1.0, 400.0);
    const unsigned style = unsigned(std::clamp(Number(n, "Font.Style", 0), 0.0, 15.0));
    o.bold = style & 1;
    o.italic = style & 2;
    o.underline = style & 4;
    const std::string_view h_align = n.attribute("HAlign").value();
    o.hAlign = h_align == "haCenter"  ? HAlign::Center
               : h_align == "haRight" ? HAlign::Right
               : h_align == "haBlock" ? HAlign::Block
                                      : HAlign::Left;
    const std::string_view v_align = n.attribute("VAlign").value();
    o.vAlign = v_align == "vaCenter"   ? VAlign::Center
               : v_align == "vaBottom" ? VAlign::Bottom
                                       : VAlign::Top;
    o.wordWrap = std::string_view(n.attribute("WordWrap").value()) != "False";
    o.frameLines = FrameLines(n.attribute("Frame.Typ").value());
    o.frameWidth = std::clamp(Number(n, "Frame.Width", 1), 0.1, 20.0);
    return o;
}

// Views anywhere below the page; bands and other containers shift what they hold.
void ReadObjects(pugi::xml_node parent, double dx, double dy, TemplatePage& page) {
    for (pugi::xml_node n : parent.children()) {
        if (n.type() != pugi::node_element) continue;
        const std::string_view kind = n.name();
        if (kind == "TfrxMemoView" || kind == "TfrxLineView") {
            page.objects.push_back(ReadObject(n, dx, dy));
        } else {
            ReadObjects(n, dx + Number(n, "Left", 0), dy + Number(n, "Top", 0), page);
        }
    }
}

}  // namespace

bool FormTemplate::Parse(std::string_view xml, std::string& error) {
    pages_.clear();
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size());
    if (r.status != pugi::status_ok) {
        error = std::string("шаблон не является документом XML (") + r.description() +
                ", позиция " + std::to_string(r.offset) + ")";
        return false;
    }
    for (pugi::xml_node p : doc.child("TfrxReport").children("TfrxReportPage")) {
        TemplatePage page;
        page.paperWidthMm = std::clamp(Number(p, "PaperWidth", 210), 10.0, 2000.0);
        page.paperHeightMm = std::clamp(Number(p, "PaperHeight", 297), 10.0, 2000.0);
        page.leftMarginMm = std::clamp(Number(p, "LeftMargin", 10), 0.0, 500.0);
        page.topMarginMm = std::clamp(Number(p, "TopMargin", 10), 0.0, 500.0);
        page.rightMarginMm = std::clamp(Number(p, "RightMargin", 10), 0.0, 500.0);
        page.bottomMarginMm = std::clamp(Number(p, "BottomMargin", 10), 0.0, 500.0);
        ReadObjects(p, 0, 0, page);
        pages_.push_back(std::move(page));
    }
    if (pages_.empty()) {
        error = "в шаблоне нет страницы отчета (TfrxReport/TfrxReportPage)";
        return false;
    }
    return true;
}

bool FormTemplate::Load(const std::string& fileName, std::string& error) {
    pages_.clear();
    const auto path = PathFromUtf8(fileName);
    std::error_code ec;
    const bool regular = std::filesystem::is_regular_file(path, ec);
    const std::uintmax_t size = regular ? std::filesystem::file_size(path, ec) : 0;
    std::string text;
    if (regular && !ec && size <= kMaxTemplateBytes) {
        std::ifstream in(path, std::ios::binary);
        text.resize(size);
        if (!in.read(text.data(), std::streamsize(size)))
            text.clear(), ec = std::make_error_code(std::errc::io_error);
    }
    std::string reason;
    if (!regular || ec)
        reason = "файл не найден или не читается";
    else if (size > kMaxTemplateBytes)
        reason = "файл слишком велик";
    else if (Parse(text, reason))
        return true;
    error = "Не удалось загрузить шаблон отчета \"" + fileName + "\": " + reason;
    return false;
}

bool FormTemplate::SetText(std::string_view name, std::string_view text) {
    for (auto& page : pages_)
        for (auto& o : page.objects)
            if (o.kind == TemplateObject::Kind::Memo && o.name == name) {
                o.text = MemoText(text);
                return true;
            }
    return false;
}

const TemplateObject* FormTemplate::Find(std::string_view name) const {
    for (const auto& page : pages_)
        for (const auto& o : page.objects)
            if (o.kind == TemplateObject::Kind::Memo && o.name == name) return &o;
    return nullptr;
}

}  // namespace tavrel::documents
