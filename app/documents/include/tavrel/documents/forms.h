// Printed application forms: a report template of memo and line views (the XML template format
// "*.fr3" of report designers: TfrxReport / TfrxReportPage / bands / TfrxMemoView, TfrxLineView),
// the form's values put into its named text objects, and the texts those values become.
//
// Only the subset a form needs is read: pages with paper size and margins (millimetres), memo
// views with name, position and size (pixels at 96 per inch, relative to the band that holds
// them and the page's margins), text, font name, height and style, horizontal and vertical
// alignment, frame lines and width, and line views. Anything else in a template is ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace tavrel::documents {

inline constexpr const char* kFormTemplateFile = "TavrelRep.fr3";

enum class HAlign { Left, Center, Right, Block };
enum class VAlign { Top, Center, Bottom };

struct TemplateObject {
    enum class Kind { Memo, Line } kind = Kind::Memo;
    std::string name;
    double left = 0, top = 0, width = 0, height = 0;  // 96 per inch, from the margins' corner
    std::string text;                                 // memo: lines separated by '\n'
    std::string fontName = "Arial";
    double fontPixels = 13;  // height of the font's em in 96-per-inch pixels
    bool bold = false, italic = false, underline = false;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    // Frame lines (memo): bit 1 left, 2 right, 4 top, 8 bottom; a line view draws its diagonal.
    unsigned frameLines = 0;
    double frameWidth = 1;
};

struct TemplatePage {
    double paperWidthMm = 210, paperHeightMm = 297;
    double leftMarginMm = 10, topMarginMm = 10, rightMarginMm = 10, bottomMarginMm = 10;
    std::vector<TemplateObject> objects;
};

class FormTemplate {
public:
    // Reads a template text; false (and `error` set, the template emptied) when it is not
    // well-formed XML or has no report page.
    bool Parse(std::string_view xml, std::string& error);
    // Reads a template file (UTF-8 path, at most 16 MiB); false with a message naming the file.
    bool Load(const std::string& fileName, std::string& error);

    // Sets the text of the memo view `name`; false (nothing changed) when the template lacks it.
    bool SetText(std::string_view name, std::string_view text);
    // The memo view `name`, or null.
    const TemplateObject* Find(std::string_view name) const;

    const std::vector<TemplatePage>& Pages() const { return pages_; }

private:
    std::vector<TemplatePage> pages_;
};

// The date of a form ("YYYYMMDD" or "YYYYMMDDHHMM") as shown: "DD/MM/YYYY" or
// "DD/MM/YYYY HH:MM" with the regional separators. "########", texts of other lengths and texts
// that are not a date stay as they are.
std::string FormDateText(std::string_view value);

// The test result of a form (TestResultVal) from its TestingResult, Warning, WarrantyCase and
// ArcState elements; empty when TestingResult is missing.
std::string TestResultText(pugi::xml_node form);

// One value put into the template.
struct FormValue {
    std::string object, text;
};

// The values of an application form (root FNApplicationForm) for the template's text objects, in
// the order they are filled. False (and `error` = "Неверный формат исходного файла") without the
// root.
bool ApplicationFormValues(const pugi::xml_document& form, std::vector<FormValue>& values,
                           std::string& error);

// Puts the values into the template; objects the template lacks are skipped.
void FillTemplate(FormTemplate& tmpl, const std::vector<FormValue>& values);

}  // namespace tavrel::documents
