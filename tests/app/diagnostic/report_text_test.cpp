#include "tavrel/report_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dokar/TDokar.h"
#include "quillet/regional.h"
#include "report_fixture.h"

namespace {

using namespace tavrel;

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines) {
        if (l == line) return true;
    }
    return false;
}

class ReportText : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = quillet::GetRegionalSettings();
        quillet::SetRegionalSettings({});  // Russian separators: 19.05.2024 12:34
        fixture::FillHealthyReport(doc_);
        doc_.SetHeaderText(HeaderField::KKMModel, "АТОЛ 30Ф");
        doc_.SetHeaderText(HeaderField::FailureDesc, "Не печатает чек\r\n\n  Зависает");
    }
    void TearDown() override { quillet::SetRegionalSettings(saved_); }

    std::vector<std::string> Render(bool withHeader, RenderResult expect = RenderResult::Rendered) {
        VectorLineSink sink;
        EXPECT_EQ(RenderReportText(sink, dokar_, doc_, withHeader), expect);
        return sink.lines;
    }
    pugi::xml_node Section(const char* name) { return doc_.Root().child(name); }
    static void Set(pugi::xml_node parent, const char* name, const char* text) {
        parent.child(name).text().set(text);
    }

    TDokar dokar_{nullptr, "", "FNProtocol", nullptr, true, 0x04E40409};
    ReportDocument doc_;
    quillet::RegionalSettings saved_;
};

TEST_F(ReportText, HealthyReportWithHeaderMatchesReviewedGolden) {
    const auto expected = SplitLines(fixture::ReadFile(fixture::DataPath("healthy_report.txt")));
    ASSERT_FALSE(expected.empty());
    const auto lines = Render(true);
    for (std::size_t i = 0; i < std::max(lines.size(), expected.size()); ++i) {
        EXPECT_EQ(i < lines.size() ? lines[i] : "<missing>",
                  i < expected.size() ? expected[i] : "<extra>")
            << "line " << i + 1;
    }
}

TEST_F(ReportText, WithoutHeaderTheHeaderBlockIsLeftOut) {
    auto expected = SplitLines(fixture::ReadFile(fixture::DataPath("healthy_report.txt")));
    // The header block runs from "Заголовок" to the line before the first empty line.
    const auto first = expected.begin() + 1;
    auto last = first;
    while (last != expected.end() && !last->empty()) ++last;
    ASSERT_EQ(*first, "Заголовок");
    expected.erase(first, last);
    EXPECT_EQ(Render(false), expected);
}

TEST_F(ReportText, SilentDrivePrintsIdentificationOnly) {
    doc_.Begin(fixture::Header());
    ReportOutcome out;
    out.resultCode = 1;
    out.arcState = ArcState::Failed;
    doc_.Finish(out);
    const std::vector<std::string> expected{
        "Отчет о состоянии ФН",
        "",
        "  Заводской номер ФН: ",
        "  Дата тестирования: 19.05.2024 12:34",
        "",
        "Версия ПО: Нет данных по причине отсутствия коммуникации с ФН",
    };
    EXPECT_EQ(Render(false), expected);
}

TEST_F(ReportText, SetupAndClosedPhasesHideTheDriveDates) {
    struct Case {
        const char* phase;
        bool datesShown;
    };
    for (const Case& c : {Case{"0", false}, Case{"1", false}, Case{"3", true}, Case{"7", true},
                          Case{"15", false}}) {
        Set(Section("FNCurState"), "LivePhaze", c.phase);
        const auto lines = Render(false);
        EXPECT_EQ(Contains(lines, "  Дата/время ФН: 19.05.2024 12:30"), c.datesShown) << c.phase;
        EXPECT_EQ(Contains(lines, "  Дата окончания срока действия ФН: 30.06.2025"), c.datesShown)
            << c.phase;
    }
}

TEST_F(ReportText, ReRegistrationsStopAtTheFirstGap) {
    pugi::xml_node hist = Section("RegHist");
    hist.append_copy(hist.child("ReReg_01")).set_name("ReReg_03");
    const auto lines = Render(false);
    EXPECT_TRUE(Contains(lines, "  Перерегистрация № 1"));
    EXPECT_FALSE(Contains(lines, "  Перерегистрация № 3"));
}

TEST_F(ReportText, ReasonIsShownRawUnderFfd11) {
    Set(Section("FNCurState"), "FFDVerCur", "3");
    EXPECT_TRUE(Contains(Render(false), "    Причина перерегистрации: 0x06"));
}

TEST_F(ReportText, PlaceholdersSurviveAndSeparatorsAreRegional) {
    Set(Section("FNCurState"), "DateTime", "############");
    quillet::RegionalSettings slash;
    slash.dateSeparator = '/';
    slash.timeSeparator = '-';
    quillet::SetRegionalSettings(slash);
    const auto lines = Render(false);
    EXPECT_TRUE(Contains(lines, "  Дата/время ФН: ############"));
    EXPECT_TRUE(Contains(lines, "  Дата/время документа: 19/05/2024 12-29"));
    EXPECT_TRUE(Contains(lines, "  Дата окончания срока действия ФН: 30/06/2025"));
}

TEST_F(ReportText, EmptyModelHasNoLineButEmptyDriveNumberHas) {
    doc_.SetHeaderText(HeaderField::KKMModel, "");
    doc_.SetHeaderText(HeaderField::FNFctNum, "");
    const auto lines = Render(false);
    EXPECT_TRUE(Contains(lines, "  Заводской номер ФН: "));
    for (const auto& l : lines) EXPECT_EQ(l.find("Модель ККТ"), std::string::npos);
}

TEST_F(ReportText, UnconfirmedDocumentDateOnlyWithACount) {
    pugi::xml_node last = Section("LastDoc");
    last.remove_children();
    last.append_child("DocType").text().set("21");
    last.append_child("UncnfDocCount").text().set("0");
    last.append_child("UncnfDocDate").text().set("20240501");
    EXPECT_FALSE(Contains(Render(false), "  Дата первого неподтвержденного: 01.05.2024"));
    last.child("UncnfDocCount").text().set("4");
    const auto lines = Render(false);
    EXPECT_TRUE(Contains(lines, "  Кол-во неподтвержденных документов: 4"));
    EXPECT_TRUE(Contains(lines, "  Дата первого неподтвержденного: 01.05.2024"));
}

TEST_F(ReportText, DocumentWithoutRootPrintsNothing) {
    ASSERT_TRUE(doc_.LoadXml("<FNApplicationForm/>"));
    EXPECT_TRUE(Render(true, RenderResult::NoReport).empty());
}

TEST_F(ReportText, UnreadableValueEndsTheText) {
    struct Case {
        const char* section;
        const char* element;
        const char* text;
    };
    for (const Case& c :
         {Case{"FNCurState", "Flags", "x5"}, Case{"FNCurState", "LivePhaze", ""},
          Case{"LastDoc", "DateTime", "20241301"}, Case{"LastDoc", "DateTime", "2024051912"},
          Case{"FNCurState", "DateTime", "2024AB191230"}}) {
        ReportDocument doc;
        fixture::FillHealthyReport(doc);
        doc.Root().child(c.section).child(c.element).text().set(c.text);
        VectorLineSink sink;
        EXPECT_EQ(RenderReportText(sink, dokar_, doc, false), RenderResult::BadValue) << c.text;
        EXPECT_FALSE(Contains(sink.lines, "История регистраций ФН:")) << c.text;
    }
}

// A damaged file never crashes the viewer: every 5th byte of a saved report replaced in turn.
TEST_F(ReportText, DamagedFilesLoadOrFailButNeverCrash) {
    const std::string golden = fixture::ReadFile(fixture::DataPath("healthy_report.xml"));
    ASSERT_FALSE(golden.empty());
    std::size_t rendered = 0;
    for (std::size_t at = 0; at < golden.size(); at += 5) {
        for (char b : {'<', '>', '\0', '9', 'x', '\xD0'}) {
            std::string damaged = golden;
            damaged[at] = b;
            ReportDocument doc;
            if (!doc.LoadXml(damaged)) continue;
            VectorLineSink sink;
            if (RenderReportText(sink, dokar_, doc, true) != RenderResult::NoReport) ++rendered;
        }
    }
    EXPECT_GT(rendered, 0u);
}

}  // namespace
