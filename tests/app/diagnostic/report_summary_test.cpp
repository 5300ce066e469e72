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
    EXPECT_EQ(s.verdict, Verdict::Remarks);
    EXPECT_EQ(s.resultCode, 0x80000000u);
    const std::vector<VerdictReason> reasons{
        {false, "ФН сообщает: Срочная замена КС (до окончания срока действия 3 дня)"},
        {false, "ФН сообщает: Переполнение памяти ФН (архив ФН заполнен на 90%)"},
        {false, "ПРЕДУПРЕЖДЕНИЕ, повышено время старта ФН!"}};
    EXPECT_EQ(s.reasons, reasons);
    EXPECT_EQ(s.fnNumber, "9999078900012345");
    EXPECT_EQ(s.phase, "Фискальный режим");
    EXPECT_EQ(s.formatVersion, "ФФД 1.05 (код 2), ФН поддерживает 1.05");
    const std::vector<std::string> state{
        "Смена № 42 открыта (состояние 0x1)",
        "Последний документ № 120: Кассовый чек (тип 3), подтверждён ОФД (признак 1)"};
    EXPECT_EQ(s.state, state);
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

// A healthy drive: a clean result code, no warning flag of its own.
void MakeHealthy(pugi::xml_node r) {
    SetCode(r, "00000000");
    r.child("FNCurState").child("Flags").text().set("0");
}

VerdictReason Fault(const char* text) {
    return {true, text};
}
VerdictReason Remark(const char* text) {
    return {false, text};
}

// The verdict is a reading of the result code and of the drive's figures: the report was made
// on 19.05.2024, the drive is valid until 30.06.2025 and its oldest document for the operator
// dates from the morning of the test.
TEST_F(ReportSummaryTest, VerdictsAndTheirReasons) {
    const struct {
        const char* what;
        std::function<void(pugi::xml_node)> edit;  // after MakeHealthy
        Verdict verdict;
        std::vector<VerdictReason> reasons;
    } cases[] = {
        {"healthy", {}, Verdict::Healthy, {}},
        {"expired",
         [](pugi::xml_node r) {
             r.child("ErrDate").text().set("202507101200");
             r.remove_child("LastOFDMessage");
         },
         Verdict::Remarks,
         {Remark("Срок действия ФН истёк 10 дн. назад (30.06.2025)")}},
        {"expiring in 10 days",
         [](pugi::xml_node r) {
             r.child("ErrDate").text().set("202506201200");
             r.remove_child("LastOFDMessage");
         },
         Verdict::Remarks,
         {Remark("Срок действия ФН заканчивается через 10 дн. (30.06.2025)")}},
        {"expiring today",
         [](pugi::xml_node r) {
             r.child("ErrDate").text().set("202506301200");
             r.remove_child("LastOFDMessage");
         },
         Verdict::Remarks,
         {Remark("Срок действия ФН заканчивается сегодня (30.06.2025)")}},
        {"31 days of validity are no remark",
         [](pugi::xml_node r) {
             r.child("ErrDate").text().set("202505301200");
             r.remove_child("LastOFDMessage");
         },
         Verdict::Healthy,
         {}},
        {"queue overdue",
         [](pugi::xml_node r) {
             r.child("LastOFDMessage").child("DateTime").text().set("202403191100");
         },
         Verdict::Remarks,
         {Remark("Документ ждёт отправки в ОФД 61 дн. (допустимо 30 дн.)")}},
        {"memory nearly full: the code's warning, not the flag twice",
         [](pugi::xml_node r) {
             SetCode(r, "20000000");
             r.child("FNCurState").child("Flags").text().set("4");
         },
         Verdict::Remarks,
         {Remark("ПРЕДУПРЕЖДЕНИЕ, Память ФН близка к завершению!")}},
        {"the drive's own flags",
         [](pugi::xml_node r) { r.child("FNCurState").child("Flags").text().set("9"); },
         Verdict::Remarks,
         {Remark("ФН сообщает: Срочная замена КС (до окончания срока действия 3 дня)"),
          Remark("ФН сообщает: Превышено время ожидания ответа ОФД")}},
        {"the drive's critical error",
         [](pugi::xml_node r) { r.child("FNCurState").child("Flags").text().set("128"); },
         Verdict::Faulty,
         {Fault("ФН сообщает: Критическая ошибка ФН")}},
        {"registrations nearly used up",
         [](pugi::xml_node r) { r.child("RegHist").child("RegCountRest").text().set("1"); },
         Verdict::Remarks,
         {Remark("Осталось регистраций ФН: 1 из 3")}},
        {"no registration left",
         [](pugi::xml_node r) { r.child("RegHist").child("RegCountRest").text().set("0"); },
         Verdict::Remarks,
         {Remark("Регистрации ФН исчерпаны (0 из 2)")}},
        {"fault bits come first, remarks after them",
         [](pugi::xml_node r) {
             SetCode(r, "800000A0");
             r.child("ErrDate").text().set("202507101200");
             r.remove_child("LastOFDMessage");
         },
         Verdict::Faulty,
         {Fault("Ошибка структуры архива 1 (документ отсутствует)"),
          Fault("Ошибка структуры константной области архива"),
          Remark("Срок действия ФН истёк 10 дн. назад (30.06.2025)"),
          Remark("ПРЕДУПРЕЖДЕНИЕ, повышено время старта ФН!")}},
        {"not registered yet: validity and the queue mean nothing",
         [](pugi::xml_node r) {
             r.child("FNCurState").child("LivePhaze").text().set("1");
             r.child("ErrDate").text().set("202507101200");
             r.child("LastOFDMessage").child("DateTime").text().set("202403191100");
         },
         Verdict::Healthy,
         {}},
        {"archive closed: validity and registrations mean nothing",
         [](pugi::xml_node r) {
             r.child("FNCurState").child("LivePhaze").text().set("15");
             r.child("ErrDate").text().set("202507101200");
             r.child("RegHist").child("RegCountRest").text().set("0");
             r.remove_child("LastOFDMessage");
         },
         Verdict::Healthy,
         {}},
        {"no link",
         [](pugi::xml_node r) {
             SetCode(r, "00000001");
             r.remove_child("FNVersion");
         },
         Verdict::NoLink,
         {Fault("Ошибка коммуникации с  ФН")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ReportSummary s = Summary([&](pugi::xml_node r) {
            MakeHealthy(r);
            if (c.edit) c.edit(r);
        });
        EXPECT_EQ(s.verdict, c.verdict);
        EXPECT_EQ(s.reasons, c.reasons);
        // The terminal block says the same: the verdict, then each reason with its sign.
        const std::vector<std::string> block = SummaryBlock(s, false);
        ASSERT_GT(block.size(), 1 + c.reasons.size());
        EXPECT_TRUE(block[1].ends_with(" " + std::string(VerdictTitle(c.verdict)))) << block[1];
        for (std::size_t i = 0; i < c.reasons.size(); ++i)
            EXPECT_EQ(block[2 + i], (c.reasons[i].fault ? "  ✖ " : "  ▲ ") + c.reasons[i].text);
    }
}

struct Case {
    const char* what;
    std::function<void(pugi::xml_node)> edit;
    std::vector<FigureState> states;
    std::vector<std::string> unread;
};

TEST_F(ReportSummaryTest, FiguresAndWhatWasNotRead) {
    using F = FigureState;
    const Case cases[] = {
        {"memory flag clear", MakeHealthy, {F::Ok, F::Ok, F::Ok, F::Ok}, {}},
        {"memory nearly full",
         [](pugi::xml_node r) { SetCode(r, "20000000"); },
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
         {F::NotRead, F::NotRead, F::NotRead, F::NotRead},
         {"текущее состояние ФН", "последний документ", "история регистраций"}},
        {"nothing waiting for the operator",
         [](pugi::xml_node r) { r.remove_child("LastOFDMessage"); },
         {F::Ok, F::Ok, F::Attention, F::Ok},
         {}},
        {"not registered yet",
         [](pugi::xml_node r) { r.child("FNCurState").child("LivePhaze").text().set("1"); },
         {F::NotApplicable, F::Ok, F::Attention, F::NotApplicable},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReportSummary s = Summary(c.edit);
        ASSERT_EQ(s.figures.size(), c.states.size());
        for (std::size_t i = 0; i < c.states.size(); ++i)
            EXPECT_EQ(s.figures[i].state, c.states[i]) << s.figures[i].label;
        EXPECT_EQ(s.unread, c.unread);
    }
}

// The free pages the test read stand in the memory line.
TEST_F(ReportSummaryTest, MemoryLineCarriesThePagesTheDriveTold) {
    ReportDocument doc;
    fixture::FillHealthyReport(doc);
    SetCode(doc.Xml().child(kReportRoot), "20000000");
    MemoryPages pages;
    pages.archive = 100;
    EXPECT_EQ(SummarizeReport(doc, pages).figures[2].value,
              "почти заполнена: свободно 100 стр. архива (нужно не меньше 128 и 64)");
    SetCode(doc.Xml().child(kReportRoot), "00000100");
    pages.archive = 500;
    pages.operatorArea = 900;
    EXPECT_EQ(SummarizeReport(doc, pages).figures[2].value,
              "ФН отмечает заполнение, счётчики страниц его не подтверждают (свободно 500 стр. "
              "архива, 900 стр. для ОФД)");
    doc.Xml().child(kReportRoot).child("FNCurState").child("Flags").text().set("0");
    EXPECT_EQ(SummarizeReport(doc).figures[2].value, "ФН не отмечает заполнение");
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
    EXPECT_EQ(s.reasons, std::vector<VerdictReason>{Fault("Ошибка коммуникации с  ФН")});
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
    EXPECT_EQ(a.reasons, std::vector<VerdictReason>{Fault("ФН не подключен")});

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
        "▲ Исправен, есть замечания",
        "  ▲ ФН сообщает: Срочная замена КС (до окончания срока действия 3 дня)",
        "  ▲ ФН сообщает: Переполнение памяти ФН (архив ФН заполнен на 90%)",
        "  ▲ ПРЕДУПРЕЖДЕНИЕ, повышено время старта ФН!",
        "ФН 9999078900012345 · Фискальный режим · ФФД 1.05 (код 2), ФН поддерживает 1.05",
        "  Смена № 42 открыта (состояние 0x1)",
        "  Последний документ № 120: Кассовый чек (тип 3), подтверждён ОФД (признак 1)",
        "  Срок действия ФН:  [####------] осталось 407 из 902 дн. (до 30.06.2025)",
        "  Регистрации:       [########--] осталось 10 из 12",
        "  Память ФН:         (!) ФН отмечает заполнение, счётчики страниц его не подтверждают",
        "  Документы для ОФД: 3, первый от 19.05.2024 11:00 (ждёт 0 дн. из 30 допустимых)",
    };
    EXPECT_EQ(SummaryBlock(s, false), plain);
    for (const std::string& line : SummaryBlock(s, false))
        EXPECT_EQ(line.find('\033'), std::string::npos) << line;

    std::vector<std::string> coloured = plain;
    coloured[1] = "\033[1;33m▲ Исправен, есть замечания\033[0m";
    coloured[10] =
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
        "  ✖ Ошибка коммуникации с  ФН",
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
