// The report at a glance: verdict, findings, figures and unread sections read from report
// documents, and the same summary as the terminal block.
#include "tavrel/report_summary.h"

#include <gtest/gtest.h>

#include <functional>

#include "quillet/regional.h"
#include "report_fixture.h"
#include "tavrel/summary_block.h"

namespace {

using namespace tavrel;

class ReportSummaryTest : public ::testing::Test {
protected:
    void SetUp() override { quillet::SetRegionalSettings({}); }
};

// The healthy fixture changed by `edit`.
ReportSummary Summary(const std::function<void(pugi::xml_node)>& edit = {}) {
    ReportDocument doc;
    fixture::FillHealthyReport(doc);
    if (edit) edit(doc.Xml().child(kReportRoot));
    return SummarizeReport(doc);
}

void SetCode(pugi::xml_node root, const char* code) {
    root.child("FNResultCode").text().set(code);
}

TEST_F(ReportSummaryTest, FullReportGivesVerdictIdentityAndFigures) {
    const ReportSummary s = Summary();
    EXPECT_EQ(s.verdict, Verdict::WarningsOnly);
    EXPECT_EQ(s.resultCode, 0x80000000u);
    EXPECT_EQ(s.findings, std::vector<std::string>{"ПРЕДУПРЕЖДЕНИЕ, повышено время старта ФН!"});
    EXPECT_EQ(s.fnNumber, "9999078900012345");
    EXPECT_EQ(s.phase, "Фискальный режим");
    EXPECT_EQ(s.formatVersion, "ФФД 1.05 (ФН поддерживает 1.05)");
    ASSERT_EQ(s.figures.size(), 4u);
    EXPECT_EQ(s.figures[0].label, "Срок действия ФН");
    EXPECT_EQ(s.figures[0].value, "осталось 407 из 902 дн. (до 30.06.2025)");
    EXPECT_EQ(s.figures[0].state, FigureState::Ok);
    EXPECT_EQ(s.figures[0].amount, 407);
    EXPECT_EQ(s.figures[0].limit, 902);
    EXPECT_EQ(s.figures[1].value, "осталось 10 из 12");
    EXPECT_EQ(s.figures[1].amount, 10);
    EXPECT_EQ(s.figures[1].limit, 12);
    // The memory flag is set, the page counts did not confirm it (no memory warning).
    EXPECT_EQ(s.figures[2].state, FigureState::Attention);
    EXPECT_EQ(s.figures[2].value, "ФН отмечает заполнение, счётчики страниц его не подтверждают");
    EXPECT_EQ(s.figures[3].value, "3, первый от 19.05.2024 11:00 (ждёт 0 дн. из 30 допустимых)");
    EXPECT_TRUE(s.unread.empty());
}

struct Case {
    const char* what;
    std::function<void(pugi::xml_node)> edit;
    Verdict verdict;
    std::vector<std::string> findings;
    std::vector<FigureState> states;
    std::vector<std::string> unread;
};

TEST_F(ReportSummaryTest, VerdictsAndWhatWasNotRead) {
    using F = FigureState;
    const Case cases[] = {
        {"no fault, memory flag clear",
         [](pugi::xml_node r) {
             SetCode(r, "00000000");
             r.child("FNCurState").child("Flags").text().set("0");
         },
         Verdict::NoFault,
         {},
         {F::Ok, F::Ok, F::Ok, F::Ok},
         {}},
        {"memory nearly full",
         [](pugi::xml_node r) { SetCode(r, "20000000"); },
         Verdict::WarningsOnly,
         {"ПРЕДУПРЕЖДЕНИЕ, Память ФН близка к завершению!"},
         {F::Ok, F::Ok, F::Attention, F::Ok},
         {}},
        {"sections that failed are named, never shown as zero",
         [](pugi::xml_node r) {
             SetCode(r, "000000A0");
             r.remove_child("LastDoc");
             r.child("RegHist").remove_child("ReReg_01");
             r.child("VERESKData").remove_child("DateTime");
             r.remove_child("LastOFDMessage");
             r.remove_child("LogArea");
         },
         Verdict::Fault,
         {"Ошибка структуры архива 1 (документ отсутствует)",
          "Ошибка структуры константной области архива"},
         {F::Ok, F::Ok, F::Attention, F::NotRead},
         {"последний документ", "перерегистрация № 1", "данные КС (частично)", "сообщение для ОФД",
          "лог-область ФН"}},
        {"status queries failed",
         [](pugi::xml_node r) {
             SetCode(r, "00000002");
             for (const char* s :
                  {"FNCurState", "LastDoc", "RegHist", "VERESKData", "LastOFDMessage"})
                 r.remove_child(s);
         },
         Verdict::Fault,
         {"Ошибка КС - ФН ответил кодом 04"},
         {F::NotRead, F::NotRead, F::NotRead, F::NotRead},
         {"текущее состояние ФН", "последний документ", "история регистраций"}},
        {"nothing waiting for the operator",
         [](pugi::xml_node r) { r.remove_child("LastOFDMessage"); },
         Verdict::WarningsOnly,
         {"ПРЕДУПРЕЖДЕНИЕ, повышено время старта ФН!"},
         {F::Ok, F::Ok, F::Attention, F::Ok},
         {}},
        {"not registered yet",
         [](pugi::xml_node r) { r.child("FNCurState").child("LivePhaze").text().set("1"); },
         Verdict::WarningsOnly,
         {"ПРЕДУПРЕЖДЕНИЕ, повышено время старта ФН!"},
         {F::NotApplicable, F::Ok, F::Attention, F::NotApplicable},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReportSummary s = Summary(c.edit);
        EXPECT_EQ(s.verdict, c.verdict);
        EXPECT_EQ(s.findings, c.findings);
        ASSERT_EQ(s.figures.size(), c.states.size());
        for (std::size_t i = 0; i < c.states.size(); ++i)
            EXPECT_EQ(s.figures[i].state, c.states[i]) << s.figures[i].label;
        EXPECT_EQ(s.unread, c.unread);
    }
}

TEST_F(ReportSummaryTest, ExpiredValidityAndALateOperatorQueueAskForALook) {
    const ReportSummary s = Summary([](pugi::xml_node r) {
        r.child("ErrDate").text().set("202507101200");  // 10 days after the end
    });
    EXPECT_EQ(s.figures[0].value, "истёк 10 дн. назад (30.06.2025)");
    EXPECT_EQ(s.figures[0].state, FigureState::Attention);
    EXPECT_EQ(s.figures[0].amount, 0);
    EXPECT_EQ(s.figures[3].state, FigureState::Attention);
    EXPECT_EQ(s.figures[3].value, "3, первый от 19.05.2024 11:00 (ждёт 417 дн. из 30 допустимых)");
}

TEST_F(ReportSummaryTest, NoLinkNoDriveAndNoReport) {
    ReportDocument silent;
    silent.Begin(fixture::Header());
    ReportOutcome out;
    out.resultCode = result::kNoLink;
    silent.Finish(out);
    const ReportSummary s = SummarizeReport(silent);
    EXPECT_EQ(s.verdict, Verdict::NoLink);
    EXPECT_EQ(s.findings, std::vector<std::string>{"Ошибка коммуникации с  ФН"});
    ASSERT_EQ(s.figures.size(), 4u);
    for (const SummaryFigure& f : s.figures) {
        EXPECT_EQ(f.state, FigureState::NotRead);
        EXPECT_EQ(f.value, "нет связи");
    }

    ReportDocument absent;
    absent.Begin(fixture::Header(false));
    absent.Finish({});
    const ReportSummary a = SummarizeReport(absent);
    EXPECT_EQ(a.verdict, Verdict::NoLink);
    EXPECT_EQ(a.findings, std::vector<std::string>{"ФН не подключен"});

    ReportDocument foreign;
    ASSERT_TRUE(foreign.LoadXml("<Other/>"));
    EXPECT_EQ(SummarizeReport(foreign).verdict, Verdict::Unknown);
    ReportDocument noCode;
    fixture::FillHealthyReport(noCode);
    noCode.Xml().child(kReportRoot).remove_child("FNResultCode");
    EXPECT_EQ(SummarizeReport(noCode).verdict, Verdict::Unknown);
}

TEST_F(ReportSummaryTest, TerminalBlockWithAndWithoutColour) {
    const ReportSummary s = Summary();
    const std::vector<std::string> plain{
        "== Итог теста ==",
        "▲ Только предупреждения",
        "  - ПРЕДУПРЕЖДЕНИЕ, повышено время старта ФН!",
        "ФН 9999078900012345 · Фискальный режим · ФФД 1.05 (ФН поддерживает 1.05)",
        "  Срок действия ФН:  [####------] осталось 407 из 902 дн. (до 30.06.2025)",
        "  Регистрации:       [########--] осталось 10 из 12",
        "  Память ФН:         (!) ФН отмечает заполнение, счётчики страниц его не подтверждают",
        "  Документы для ОФД: 3, первый от 19.05.2024 11:00 (ждёт 0 дн. из 30 допустимых)",
    };
    EXPECT_EQ(SummaryBlock(s, false), plain);
    for (const std::string& line : SummaryBlock(s, false))
        EXPECT_EQ(line.find('\033'), std::string::npos) << line;

    std::vector<std::string> coloured = plain;
    coloured[1] = "\033[1;33m▲ Только предупреждения\033[0m";
    coloured[6] =
        "  Память ФН:         \033[33m(!) ФН отмечает заполнение, счётчики страниц его не "
        "подтверждают\033[0m";
    EXPECT_EQ(SummaryBlock(s, true), coloured);

    const ReportSummary failed = Summary([](pugi::xml_node r) {
        SetCode(r, "00000001");
        for (const char* n : {"FNVersion", "FNCurState", "LastDoc", "RegHist", "VERESKData",
                              "LastOFDMessage", "LogArea", "SaveArea", "LastErrs"})
            r.remove_child(n);
    });
    const std::vector<std::string> noLink{
        "== Итог теста ==",
        "⊘ Нет связи с ФН",
        "  - Ошибка коммуникации с  ФН",
        "ФН 9999078900012345",
        "  Срок действия ФН:  (?) нет связи",
        "  Регистрации:       (?) нет связи",
        "  Память ФН:         (?) нет связи",
        "  Документы для ОФД: (?) нет связи",
    };
    EXPECT_EQ(SummaryBlock(failed, false), noLink);

    const auto unread = Summary([](pugi::xml_node r) { r.remove_child("SaveArea"); });
    EXPECT_EQ(SummaryBlock(unread, false).back(), "Не прочитано: область сохранения ФН");
}

TEST_F(ReportSummaryTest, ColourOnlyOnATerminalWithoutNoColor) {
    EXPECT_TRUE(UseTerminalColour(true, nullptr));
    EXPECT_TRUE(UseTerminalColour(true, ""));
    EXPECT_FALSE(UseTerminalColour(true, "1"));
    EXPECT_FALSE(UseTerminalColour(false, nullptr));
    EXPECT_FALSE(UseTerminalColour(false, ""));
}

}  // namespace
