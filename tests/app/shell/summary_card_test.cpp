// The card above the protocol after test runs against virtual drives: the verdict, the
// findings, the figures and what was not read, for the cases a technician meets.
#include "tavrel/shell/summary_card.h"

#include <QLabel>
#include <QProgressBar>
#include <functional>

#include "drive_fixture.h"
#include "verdict_scenarios.h"

namespace {

using namespace drive_fixture;
using tavrel::Verdict;

fnemu::FaultRule Fault(fnemu::FaultKind kind, std::optional<std::uint8_t> command,
                       std::uint8_t code = 0) {
    fnemu::FaultRule r;
    r.kind = kind;
    r.command = command;
    r.code = code;
    return r;
}

class SummaryCard : public DriveTest {
protected:
    // A label of the test page's card (the viewer page has a card of its own).
    static QString Label(const QObject& w, const char* name, const char* card = "SummaryCard") {
        return Child<QLabel>(*Child<QWidget>(w, card), name)->text();
    }
};

// The verdict, its reasons with their signs and the drive's identity, for each drive of the
// table that the terminal summary is checked against too.
TEST_F(SummaryCard, ShowsTheVerdictOfEachKindOfDrive) {
    for (const verdict_scenarios::Case& c : verdict_scenarios::Cases()) {
        SCOPED_TRACE(c.what);
        StartDrive(verdict_scenarios::Make(c));
        auto w = Window();
        w->SetReadTimeout(1);  // a silent drive costs a second per question
        auto* card = Child<tavrel::shell::TSummaryCard>(*w, "SummaryCard");
        EXPECT_TRUE(card->isHidden());  // nothing tested yet
        RunTest(*w);

        EXPECT_FALSE(card->isHidden());
        EXPECT_EQ(card->ShownVerdict(), c.verdict);
        EXPECT_EQ(Label(*w, "lblVerdict"), QString::fromUtf8(c.title));
        std::vector<std::string> reasons;
        const QString shown = Label(*w, "lblFindings");
        for (const QString& line : shown.split('\n', Qt::SkipEmptyParts)) {
            // Each reason carries the sign of its weight.
            const bool fault = line.startsWith(QString::fromUtf8("✖ "));
            EXPECT_TRUE(fault || line.startsWith(QString::fromUtf8("▲ "))) << line.toStdString();
            reasons.push_back(line.mid(2).toStdString());
        }
        EXPECT_TRUE(verdict_scenarios::ReasonsMatch(reasons, c)) << shown.toStdString();
        // A silent drive never told its number.
        const char* drive = c.verdict == Verdict::NoLink ? "ФН без номера" : "ФН 9999078900012345";
        EXPECT_TRUE(Label(*w, "lblDrive").startsWith(QString::fromUtf8(drive)))
            << Label(*w, "lblDrive").toStdString();
        // The protocol stays below the card.
        EXPECT_TRUE(Memo(*w).contains(QString::fromUtf8("Отчет о состоянии ФН")));
        if (c.verdict == Verdict::NoLink) {
            for (const char* value : {"lblFigureValue0", "lblFigureValue3"})
                EXPECT_EQ(Label(*w, value), QString::fromUtf8("(?) нет связи"));
        }
    }
}

// What could not be read is named under the figures, whatever the verdict.
TEST_F(SummaryCard, NamesTheSectionsThatWereNotRead) {
    const struct {
        const char* what;
        std::optional<fnemu::FaultRule> fault;
        const char* unread;  // empty: the line is hidden
    } cases[] = {
        {"everything read", std::nullopt, ""},
        {"documents unreadable", Fault(fnemu::FaultKind::AnswerCode, 0x40, 0x02),
         "Не прочитано: последний документ, регистрация, перерегистрация № 1"},
        {"log area unreadable: no fault bit, but not shown as read",
         Fault(fnemu::FaultKind::AnswerCode, 0x6D, 0x02), "Не прочитано: лог-область ФН"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fnemu::Scenario s = verdict_scenarios::Healthy();
        if (c.fault) s.faults = {*c.fault};
        StartDrive(s);
        auto w = Window();
        RunTest(*w);
        auto* unread = Child<QLabel>(*Child<QWidget>(*w, "SummaryCard"), "lblUnread");
        EXPECT_EQ(unread->isHidden(), *c.unread == '\0');
        if (*c.unread != '\0') {
            EXPECT_EQ(unread->text(), QString::fromUtf8(c.unread));
        }
    }
}

TEST_F(SummaryCard, FiguresOfAHealthyDriveCarryTheirLimits) {
    StartDrive();
    auto w = Window();
    RunTest(*w);
    // The protocol's codes in words, each tied to its code.
    EXPECT_EQ(Label(*w, "lblDrive"),
              QString::fromUtf8("ФН 9999078900012345 · Фискальный режим · "
                                "ФФД 1.2 (код 4), ФН поддерживает 1.2\n"
                                "Смена № 16 открыта (состояние 0x1)\n"
                                "Последний документ № 320: Кассовый чек (тип 3), не подтверждён "
                                "ОФД (признак 0)"));
    EXPECT_EQ(Label(*w, "lblFigure1"), QString::fromUtf8("Регистрации:"));
    EXPECT_EQ(Label(*w, "lblFigureValue1"), QString::fromUtf8("осталось 28 из 30"));
    auto* registrations = Child<QProgressBar>(*Child<QWidget>(*w, "SummaryCard"), "pbFigure1");
    EXPECT_EQ(registrations->maximum(), 30);
    EXPECT_EQ(registrations->value(), 28);
    EXPECT_EQ(Label(*w, "lblFigure2"), QString::fromUtf8("Память ФН:"));
    EXPECT_EQ(Label(*w, "lblFigureValue2"), QString::fromUtf8("ФН не отмечает заполнение"));
    // The one document for the operator waits since January 2024: far beyond the limit.
    EXPECT_TRUE(Label(*w, "lblFigureValue3")
                    .startsWith(QString::fromUtf8("(!) 1, первый от 25.01.2024 09:34 (ждёт ")))
        << Label(*w, "lblFigureValue3").toStdString();
    // The validity ended on 15.04.2025: said so, marked for a look.
    EXPECT_TRUE(Label(*w, "lblFigureValue0").contains(QString::fromUtf8("15.04.2025")))
        << Label(*w, "lblFigureValue0").toStdString();

    // A run that cannot connect takes the card away with the report.
    StoreOptions([](tavrel::TAppOptions& o) { o.Port = "/dev/tavrel-no-such-port"; });
    RunTest(*w);
    EXPECT_TRUE(Child<tavrel::shell::TSummaryCard>(*w, "SummaryCard")->isHidden());
}

TEST_F(SummaryCard, ScalesWithTheChosenFont) {
    StartDrive();
    auto small = Window();
    RunTest(*small);
    StoreOptions([](tavrel::TAppOptions& o) {
        o.FontName = "DejaVu Sans";
        o.FontSize = 24;
    });
    auto large = Window();
    RunTest(*large);
    auto verdictSize = [](const TfoTavrelMain& w) {
        return Child<QLabel>(*Child<QWidget>(w, "SummaryCard"), "lblVerdict")->font().pointSizeF();
    };
    EXPECT_DOUBLE_EQ(verdictSize(*large), 24 * 1.6);
    EXPECT_GT(verdictSize(*large), verdictSize(*small));
    const auto sign = [](const TfoTavrelMain& w) {
        return Child<QWidget>(*Child<QWidget>(w, "SummaryCard"), "VerdictSign")->width();
    };
    EXPECT_GT(sign(*large), sign(*small));
}

// A saved report opened in the viewer shows its card above the protocol, as after the test; a
// form or a refused file shows none.
TEST_F(SummaryCard, ViewerShowsTheCardOfASavedReport) {
    StartDrive();
    auto w = Window();
    RunTest(*w);
    const std::string tst = Folder() + "report.tst";
    answer = [](const tavrel::shell::BoxRequest& r) {
        return r.buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok;
    };
    FillAndSaveWhenAsked(tst);
    Child<QTabWidget>(*w, "PageControl1")->setCurrentIndex(tavrel::shell::kViewerPage);
    ASSERT_TRUE(std::filesystem::exists(tst));
    w->OpenViewedFile(QString::fromStdString(tst));
    auto* card = Child<tavrel::shell::TSummaryCard>(*w, "ViewedCard");
    EXPECT_FALSE(card->isHidden());
    EXPECT_EQ(Label(*w, "lblVerdict", "ViewedCard"), QString::fromUtf8("Исправен, есть замечания"));
    EXPECT_TRUE(
        Label(*w, "lblDrive", "ViewedCard").contains(QString::fromUtf8("Кассовый чек (тип 3)")));

    w->SetFormPreview([](const tavrel::documents::FormTemplate&) {});
    w->OpenViewedFile(QStringLiteral(TAVREL_SOURCE_DIR "/tests/app/documents/data/sample.faf"));
    EXPECT_TRUE(card->isHidden());
}

}  // namespace
