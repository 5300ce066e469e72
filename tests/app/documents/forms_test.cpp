// Printed application forms: the values and texts of a form, the template reader, the viewer's
// form path and a PDF printed by `tavrel-cli view --pdf`.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPdfWriter>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "quillet/regional.h"
#include "tavrel/documents/forms.h"
#include "tavrel/documents/forms_render.h"
#include "tavrel/documents/viewer.h"
#include "tavrel/verdicts.h"
#include "temp_dir.h"

namespace tavrel::documents {
namespace {

pugi::xml_document Form(const std::string& children) {
    pugi::xml_document doc;
    EXPECT_TRUE(
        doc.load_string(("<FNApplicationForm>" + children + "</FNApplicationForm>").c_str()));
    return doc;
}

TEST(FormTexts, TestResultComposition) {
    const pugi::xml_document all = Form(
        "<TestingResult>2</TestingResult><Warning>536870912</Warning>"
        "<WarrantyCase>11</WarrantyCase><ArcState>2</ArcState>");
    EXPECT_EQ(TestResultText(all.first_child()),
              "Обнаружены возможные неисправности ФН\n\rПамять ФН исчерпана\n\r" +
                  std::string(WarrantyCaseText(11)) +
                  "\n\rВыгрузка архива клиентом выполнена успешно");

    const struct {
        const char* children;
        std::string text;
    } cases[] = {
        {"", ""},  // no TestingResult: nothing
        {"<TestingResult>0</TestingResult>",
         "Неисправностей ФН не обнаружено\n\r" + std::string(WarrantyCaseText(0))},
        {"<TestingResult>1</TestingResult><Warning>1</Warning><ArcState>0</ArcState>",
         "Обнаружена ошибка коммуникации\n\r" + std::string(WarrantyCaseText(0)) +
             "\n\rВыгрузка архива клиентом не проводилась"},
        {"<TestingResult>7</TestingResult><WarrantyCase>5</WarrantyCase><ArcState>1</ArcState>",
         "Обнаружены возможные неисправности ФН\n\r\n\rВыгрузка архива клиентом выполнена "
         "неудачно"},
        {"<TestingResult>0</TestingResult><ArcState>3</ArcState>",
         "Неисправностей ФН не обнаружено\n\r" + std::string(WarrantyCaseText(0))},
        // A result that cannot be read is never shown as "no faults".
        {"<TestingResult>x</TestingResult>",
         "Обнаружены возможные неисправности ФН\n\r" + std::string(WarrantyCaseText(0))},
    };
    for (const auto& c : cases) {
        const pugi::xml_document doc = Form(c.children);
        EXPECT_EQ(TestResultText(doc.first_child()), c.text) << c.children;
    }
}

TEST(FormTexts, Dates) {
    const quillet::RegionalSettings saved = quillet::GetRegionalSettings();
    quillet::RegionalSettings rs = saved;
    rs.dateSeparator = '/';
    quillet::SetRegionalSettings(rs);
    EXPECT_EQ(FormDateText("20240131"), "31/01/2024");
    EXPECT_EQ(FormDateText("202401310905"), "31/01/2024 09:05");
    quillet::SetRegionalSettings(saved);
    EXPECT_EQ(FormDateText("20240131"), "31.01.2024");
    for (const char* kept : {"########", "############", "2024013", "20241331", "2024AB31", ""})
        EXPECT_EQ(FormDateText(kept), kept);
}

TEST(FormValues, ZeroTextsLeaveTheTemplatesText) {
    const pugi::xml_document doc = Form(
        "<AppNum>0</AppNum><FNFctNum>0</FNFctNum><ErrDate>20240131</ErrDate>"
        "<OrgUserName>ООО Ромашка</OrgUserName><OpCond>0</OpCond><LivePhase>x</LivePhase>"
        "<FailureDesc>0</FailureDesc><TestDate>########</TestDate>");
    std::vector<FormValue> values;
    std::string error;
    ASSERT_TRUE(ApplicationFormValues(doc, values, error));
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& v : values) got.emplace_back(v.object, v.text);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"DateErrVal", "31.01.2024"},
        {"UserNameVal", "ООО Ромашка"},
        {"OpCondVal", "Соответствие правилам и условиям эксплуатации ФН не подтверджаем"},
        {"LivePhaseVal", std::string(PhaseName(0))},
        {"DescFailVal", "0"},
        {"DateTestVal", "########"},
    };
    EXPECT_EQ(got, expected);

    pugi::xml_document report;
    report.load_string("<FNTestingReport/>");
    EXPECT_FALSE(ApplicationFormValues(report, values, error));
    EXPECT_EQ(error, "Неверный формат исходного файла");
}

constexpr const char* kTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.0">
  <TfrxDataPage Name="Data" Height="1000" Width="1000"/>
  <TfrxReportPage Name="Page1" PaperWidth="148" PaperHeight="210" LeftMargin="5" TopMargin="7">
    <TfrxReportTitle Name="Band" Top="100" Height="300">
      <TfrxMemoView Name="FNNumVal" Left="20" Top="10" Width="200" Height="20"
        Font.Name="DejaVu Sans" Font.Height="-16" Font.Style="3" HAlign="haCenter"
        VAlign="vaBottom" Frame.Typ="ftLeft, ftBottom" Frame.Width="2" Text="нет&#13;&#10;номера"/>
      <TfrxLineView Name="Line1" Left="0" Top="40" Width="300" Height="0"/>
    </TfrxReportTitle>
  </TfrxReportPage>
</TfrxReport>)";

TEST(FormTemplate, ReadsPagesMemosAndLines) {
    FormTemplate t;
    std::string error;
    ASSERT_TRUE(t.Parse(kTemplate, error)) << error;
    ASSERT_EQ(t.Pages().size(), 1u);
    const TemplatePage& page = t.Pages()[0];
    EXPECT_EQ(page.paperWidthMm, 148);
    EXPECT_EQ(page.leftMarginMm, 5);
    EXPECT_EQ(page.topMarginMm, 7);
    EXPECT_EQ(page.rightMarginMm, 10);  // default
    ASSERT_EQ(page.objects.size(), 2u);
    const TemplateObject* memo = t.Find("FNNumVal");
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->top, 110);  // inside the band
    EXPECT_EQ(memo->left, 20);
    EXPECT_EQ(memo->text, "нет\nномера");
    EXPECT_EQ(memo->fontName, "DejaVu Sans");
    EXPECT_EQ(memo->fontPixels, 16);
    EXPECT_TRUE(memo->bold && memo->italic && !memo->underline);
    EXPECT_EQ(memo->hAlign, HAlign::Center);
    EXPECT_EQ(memo->vAlign, VAlign::Bottom);
    EXPECT_EQ(memo->frameLines, 1u | 8u);
    EXPECT_EQ(page.objects[1].kind, TemplateObject::Kind::Line);
    EXPECT_EQ(page.objects[1].top, 140);
    EXPECT_EQ(t.Find("Line1"), nullptr);  // lines carry no text
}

TEST(FormTemplate, MissingObjectsAreSkipped) {
    FormTemplate t;
    std::string error;
    ASSERT_TRUE(t.Parse(kTemplate, error));
    FillTemplate(t, {{"AppNumVal", "17"}, {"FNNumVal", "9999078900054321"}, {"Line1", "x"}});
    EXPECT_EQ(t.Find("FNNumVal")->text, "9999078900054321");
    EXPECT_EQ(t.Find("AppNumVal"), nullptr);
    EXPECT_FALSE(t.SetText("AppNumVal", "17"));
}

TEST(FormTemplate, UnreadableTemplatesSayWhy) {
    FormTemplate t;
    std::string error;
    EXPECT_FALSE(t.Load("/nonexistent/TavrelRep.fr3", error));
    EXPECT_EQ(error,
              "Не удалось загрузить шаблон отчета \"/nonexistent/TavrelRep.fr3\": файл не "
              "найден или не читается");
    TempDir dir;
    const std::string file = (dir.path() / "broken.fr3").string();
    std::ofstream(file) << "<TfrxReport><TfrxReportPage>";
    EXPECT_FALSE(t.Load(file, error));
    EXPECT_NE(error.find("шаблон не является документом XML"), std::string::npos) << error;
    EXPECT_TRUE(t.Pages().empty());
    EXPECT_FALSE(t.Parse("<TfrxReport/>", error));
    EXPECT_EQ(error, "в шаблоне нет страницы отчета (TfrxReport/TfrxReportPage)");
}

TEST(FormTemplate, ShippedTemplateHasEveryObject) {
    FormTemplate t;
    std::string error;
    ASSERT_TRUE(t.Load(TAVREL_DATA_DIR "/TavrelRep.fr3", error)) << error;
    for (const char* name :
         {"AppNumVal", "FNNumVal", "DateErrVal", "UserNameVal", "UserINNVal", "CTONameVal",
          "CTOINNVal", "KKTModelVal", "KKTNumVal", "OpCondVal", "LivePhaseVal", "DescFailVal",
          "PersonVal", "PhoneVal", "EmailVal", "TestResultVal", "DateTestVal"}) {
        EXPECT_NE(t.Find(name), nullptr) << name;
    }
}

TEST(FormViewer, FormWithoutCertificateIsRefused) {
    TempDir dir;
    const std::string file = (dir.path() / "a.faf").string();
    std::ofstream(file) << "<FNApplicationForm><AppNum>1</AppNum></FNApplicationForm>";
    VectorLineSink memo;
    ViewOutcome out;
    OpenViewedFile(file, "", kDefaultCertificateConstant, memo, out);
    EXPECT_EQ(out.status, ViewStatus::Error);
    EXPECT_EQ(out.message, "Неверный сертификат исходного файла, заявка не может быть построена!");

    OpenViewedFile(TAVREL_TEST_DATA_DIR "/sample.faf", "", kDefaultCertificateConstant, memo, out);
    ASSERT_EQ(out.status, ViewStatus::FormReady) << out.message;
    EXPECT_TRUE(out.form.child("FNApplicationForm"));

    OpenViewedFile("", "", kDefaultCertificateConstant, memo, out);
    EXPECT_EQ(out.message, "Введите имя файла");
}

std::string RunCommand(const std::string& command) {
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        if (::pclose(p) != 0) out += "\n<exit status not 0>";
    }
    return out;
}

TEST(FormPdf, ViewPrintsTheFormWithItsValues) {
    if (!std::filesystem::exists(TAVREL_CLI)) GTEST_SKIP() << "tavrel-cli is not built";
    TempDir dir;
    const std::string pdf = (dir.path() / "form.pdf").string();
    // Own settings folder: the default certificate constant, nothing of the user's.
    const std::string output =
        RunCommand("XDG_CONFIG_HOME='" + dir.path().string() + "' QT_QPA_PLATFORM=offscreen '" +
            TAVREL_CLI + "' view '" TAVREL_TEST_DATA_DIR "/sample.faf' --pdf '" + pdf + "'");
    EXPECT_NE(output.find("FNNumVal: 9999078900054321"), std::string::npos) << output;
    const std::string text = RunCommand("pdftotext -layout '" + pdf + "' -");
    for (const char* value : {"9999078900054321", "ООО Ромашка", "1234567894", "АТОЛ 30Ф",
                              "31.01.2024 10:05", "Обнаружены возможные неисправности ФН",
                              "Выгрузка архива клиентом выполнена успешно", "Иванов"}) {
        EXPECT_NE(text.find(value), std::string::npos) << value << "\n" << text;
    }
}

// One application for every test that paints (Qt wants one per process).
void NeedGuiApplication() {
    if (QGuiApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "documents_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

TEST(FormPdf, UnwritablePdfIsAnError) {
    NeedGuiApplication();
    FormTemplate t;
    std::string error;
    ASSERT_TRUE(t.Parse(kTemplate, error));
    EXPECT_FALSE(RenderFormToPdf(t, "/nonexistent/dir/form.pdf", error));
    EXPECT_EQ(error.rfind("Не удалось записать PDF", 0), 0u) << error;
}

// A fault description far longer than its box: what does not fit goes on over continuation
// pages, and every memo drawn fits its box.
class LongDescription : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        NeedGuiApplication();
        std::string error;
        ASSERT_TRUE(tmpl_.Load(TAVREL_DATA_DIR "/TavrelRep.fr3", error)) << error;
        for (int i = 1; i <= GetParam(); ++i) {
            if (i > 1) description_ += "\n";
            description_ += "Строка " + std::to_string(i) + ": чек не печатается, ошибка ФН";
        }
        description_ +=
            " и длинное последнее предложение, которое переносится по словам на "
            "следующую строку поля, потому что не помещается в одну строку";
        tmpl_.SetText("DescFailVal", description_);
    }

    static std::string NoBlanks(const std::string& s) {
        std::string out;
        for (char c : s)
            if (c != ' ' && c != '\n') out += c;
        return out;
    }

    FormTemplate tmpl_;
    std::string description_;
    TempDir dir_;
};

TEST_P(LongDescription, GoesOnOverContinuationPages) {
    QPdfWriter writer(QString::fromStdString((dir_.path() / "layout.pdf").string()));
    const std::vector<TemplatePage> pages = LayOutForm(tmpl_, writer);
    const double scale = writer.logicalDpiX() / 96.0;
    std::string shown;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const TemplatePage& page = pages[p];
        const double pageHeight =
            (page.paperHeightMm - page.topMarginMm - page.bottomMarginMm) * 96 / 25.4;
        for (const TemplateObject& o : page.objects) {
            EXPECT_LE(o.top + o.height, pageHeight + 0.01) << "page " << p + 1;
            if (o.kind != TemplateObject::Kind::Memo || o.text.empty()) continue;
            QFont font(QString::fromStdString(o.fontName));
            font.setPixelSize(int(o.fontPixels * scale + 0.5));
            font.setBold(o.bold);
            const QRectF need = QFontMetricsF(font, &writer)
                                    .boundingRect(QRectF(0, 0, (o.width - 4) * scale, 1e9),
                                                  o.wordWrap ? Qt::TextWordWrap : 0,
                                                  QString::fromStdString(o.text));
            EXPECT_LE(need.height(), (o.height - 2) * scale + 1) << o.name << ": " << o.text;
            const bool heading = o.text.starts_with("Продолжение со страницы");
            if (o.name == "DescFailVal" || (p > 0 && o.name.empty() && !heading))
                shown += o.text + "\n";
        }
    }
    ASSERT_GT(pages.size(), 1u);
    const std::string note = "(продолжение на странице 2)";
    const auto at = shown.find(note);
    ASSERT_NE(at, std::string::npos) << shown;
    shown.erase(at, note.size());
    EXPECT_EQ(NoBlanks(shown), NoBlanks(description_));
    EXPECT_EQ(pages[1].objects.front().text, "Продолжение со страницы 1:");
}

// 11 lines need one continuation page; 150 lines need several.
INSTANTIATE_TEST_SUITE_P(Lines, LongDescription, ::testing::Values(11, 150));

TEST(FormPdf, LongDescriptionIsPrintedWhole) {
    NeedGuiApplication();
    if (std::system("pdftotext -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext missing";
    FormTemplate t;
    std::string error;
    ASSERT_TRUE(t.Load(TAVREL_DATA_DIR "/TavrelRep.fr3", error)) << error;
    std::string description;
    for (int i = 1; i <= 11; ++i)
        description += "Признак " + std::to_string(i) + " неисправности\n";
    t.SetText("DescFailVal", description);
    TempDir dir;
    const std::string pdf = (dir.path() / "long.pdf").string();
    ASSERT_TRUE(RenderFormToPdf(t, pdf, error)) << error;
    const std::string text = RunCommand("pdftotext -layout '" + pdf + "' -");
    for (int i = 1; i <= 11; ++i) {
        const std::string line = "Признак " + std::to_string(i) + " неисправности";
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

}  // namespace
}  // namespace tavrel::documents
