// The fleet table of the page "Архивы": each drive's verdict, days of validity and operator
// queue in words, numbers and colours, sorted by any column, a double click opening the drive's
// last report from the store in the viewer (or its documents); and the page at 1366×768 with
// every column of its tables in sight.
#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "drive_fixture.h"
#include "saved_reports.h"
#include "store_files.h"
#include "tavrel/keeping.h"
#include "tavrel/shell/archives_model.h"
#include "tavrel/shell/archives_page.h"
#include "tavrel/shell/fleet_model.h"

namespace {

using drive_fixture::Child;
using tavrel::shell::TArchivesPage;
using tavrel::shell::TFleetModel;
using tavrel::shell::TfoTavrelMain;

constexpr char kHealthy[] = "9999078900000001", kExpired[] = "9999078900000002",
               kFaulty[] = "9999078900000006", kArchiveOnly[] = "9999078900099999";

// Calendar seconds of `day` at noon, as the store keeps date-times.
std::int64_t Seconds(QDate day) {
    return (day.toJulianDay() - 2440588) * 86400 + 12 * 3600;
}

// The light colours under the words: which one a cell has.
enum class Shade { None, Green, Yellow, Red, Grey };

Shade ShadeOf(const QAbstractItemModel& model, int row, int column) {
    const QVariant background = model.data(model.index(row, column), Qt::BackgroundRole);
    if (!background.isValid()) return Shade::None;
    const QColor c = background.value<QColor>();
    // Readable: black words on every colour, whatever the desktop's theme.
    EXPECT_EQ(model.data(model.index(row, column), Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::black));
    EXPECT_GT(c.lightness(), 160) << c.name().toStdString();
    if (c.saturation() < 30) return Shade::Grey;
    if (c.hue() >= 80 && c.hue() <= 160) return Shade::Green;
    if (c.hue() >= 40 && c.hue() < 80) return Shade::Yellow;
    return c.hue() < 20 || c.hue() > 340 ? Shade::Red : Shade::None;
}

class FleetTable : public shell_fixture::ShellTest {
protected:
    QString Cell(const TFleetModel& m, int row, const char* column) {
        const int c = m.ColumnOf(QString::fromUtf8(column));
        EXPECT_GE(c, 0) << column;
        return m.data(m.index(row, c)).toString();
    }
    int Column(const TFleetModel& m, const char* title) {
        return m.ColumnOf(QString::fromUtf8(title));
    }
};

// Each verdict in its words and colour; days to expiry as a number, red from 30 days down (and
// once expired), yellow to 90; the documents waiting and the age of the oldest, counted to today.
TEST_F(FleetTable, TellsEachDrivesFiguresInWordsNumbersAndColours) {
    const QDate today(2026, 12, 20);
    const struct {
        const char* verdict;
        std::optional<int> daysLeft;
        const char* title;
        Shade verdictShade, expiryShade;
    } cases[] = {
        {"ok", 400, "Исправен", Shade::Green, Shade::None},
        {"ok", 91, "Исправен", Shade::Green, Shade::None},
        {"remarks", 90, "Исправен, есть замечания", Shade::Yellow, Shade::Yellow},
        {"remarks", 31, "Исправен, есть замечания", Shade::Yellow, Shade::Yellow},
        {"remarks", 30, "Исправен, есть замечания", Shade::Yellow, Shade::Red},
        {"remarks", 0, "Исправен, есть замечания", Shade::Yellow, Shade::Red},
        {"remarks", -5, "Исправен, есть замечания", Shade::Yellow, Shade::Red},
        {"fault", 200, "Неисправен", Shade::Red, Shade::None},
        {"no-link", std::nullopt, "Нет связи с ФН", Shade::Grey, Shade::None},
        {"unknown", std::nullopt, "Результат неизвестен", Shade::Grey, Shade::None},
    };
    std::vector<store::DriveRow> drives;
    for (const auto& c : cases) {
        store::DriveRow& d = drives.emplace_back();
        d.fn = "99990789000" + std::to_string(10000 + drives.size());
        d.lastResultCode = 0;
        d.lastTestDate = Seconds(today.addDays(-3));
        d.lastVerdict = c.verdict;
        if (c.daysLeft) d.validTo = Seconds(today.addDays(*c.daysLeft));
    }
    TFleetModel model;
    model.SetDrives(drives, today);
    ASSERT_EQ(model.rowCount(), int(std::size(cases)));
    const int verdict = Column(model, "Вердикт"), expiry = Column(model, "Срок, дн.");
    for (int r = 0; r < model.rowCount(); ++r) {
        const auto& c = cases[r];
        SCOPED_TRACE(std::string(c.verdict) + " " + std::to_string(c.daysLeft.value_or(9999)));
        EXPECT_EQ(Cell(model, r, "Вердикт"), QString::fromUtf8(c.title));
        EXPECT_EQ(ShadeOf(model, r, verdict), c.verdictShade);
        EXPECT_EQ(Cell(model, r, "Срок, дн."),
                  c.daysLeft ? QString::number(*c.daysLeft) : QString());
        EXPECT_EQ(ShadeOf(model, r, expiry), c.expiryShade);
        EXPECT_EQ(Cell(model, r, "Последний тест"), QStringLiteral("2026-12-17"));
    }
    EXPECT_TRUE(model.data(model.index(6, expiry), Qt::ToolTipRole)
                    .toString()
                    .startsWith(QString::fromUtf8("Срок действия ФН истёк 2026-12-15")));

    // Two documents waiting since ten days ago; none waiting tells no age; a drive with no
    // report says so, uncoloured; one kept before verdicts were says its code in words.
    drives.resize(3);
    drives[0].waitingCount = 2;
    drives[0].waitingSince = Seconds(today.addDays(-10));
    drives[1].waitingCount = 0;
    drives[1].waitingSince = Seconds(today.addDays(-10));
    drives[2] = {};
    drives[2].fn = kArchiveOnly;
    drives[2].documents = 8;
    // The downloads: the marking backlog and the last archive, whole or not.
    drives[0].lastNotifications = store::KeptDownload{{Seconds(today), ""}, 3, 3};
    drives[0].lastArchive = store::KeptDownload{{Seconds(today.addDays(-2)), ""}, 320, 318};
    drives[1].lastArchive = store::KeptDownload{{Seconds(today.addDays(-1)), ""}, 320, 320};
    drives[2].lastArchive = store::KeptDownload{{Seconds(today), ""}, {}, {}};
    store::DriveRow& old = drives.emplace_back();
    old.fn = "9999078900000077";
    old.lastResultCode = 0x1;
    model.SetDrives(drives, today);
    EXPECT_EQ(Cell(model, 0, "Маркировка"), QStringLiteral("3"));
    EXPECT_EQ(Cell(model, 1, "Маркировка"), QString());
    EXPECT_EQ(Cell(model, 0, "Выгрузка архива"),
              today.addDays(-2).toString(Qt::ISODate) + QString::fromUtf8(" неполная"));
    EXPECT_EQ(ShadeOf(model, 0, Column(model, "Выгрузка архива")), Shade::Yellow);
    EXPECT_EQ(Cell(model, 1, "Выгрузка архива"),
              today.addDays(-1).toString(Qt::ISODate) + QString::fromUtf8(" полная"));
    EXPECT_EQ(Cell(model, 2, "Выгрузка архива"), today.toString(Qt::ISODate) + QStringLiteral(" ?"));
    EXPECT_EQ(Cell(model, 3, "Выгрузка архива"), QString());
    EXPECT_EQ(Cell(model, 0, "Ждут ОФД"), QStringLiteral("2"));
    EXPECT_EQ(Cell(model, 0, "Ждут, дн."), QStringLiteral("10"));
    EXPECT_EQ(Cell(model, 1, "Ждут ОФД"), QStringLiteral("0"));
    EXPECT_EQ(Cell(model, 1, "Ждут, дн."), QString());
    EXPECT_EQ(Cell(model, 2, "Вердикт"), QString::fromUtf8("нет отчёта о тесте"));
    EXPECT_EQ(ShadeOf(model, 2, verdict), Shade::None);
    EXPECT_EQ(Cell(model, 2, "Документов"), QStringLiteral("8"));
    EXPECT_TRUE(Cell(model, 3, "Вердикт").contains(QString::fromUtf8("Ошибка коммуникации с  ФН")));
    EXPECT_EQ(ShadeOf(model, 3, verdict), Shade::Grey);
}

// Any column sorts both ways; drives without the figure stay at the end either way, and the
// verdict sorts from the worst.
TEST_F(FleetTable, SortsByAnyColumnWithUnknownFiguresLast) {
    const QDate today(2026, 12, 20);
    std::vector<store::DriveRow> drives(4);
    const char* verdicts[] = {"ok", "fault", "remarks", ""};
    const std::optional<int> days[] = {400, -5, 20, std::nullopt};
    for (std::size_t i = 0; i < drives.size(); ++i) {
        drives[i].fn = "999907890000000" + std::to_string(i + 1);
        drives[i].lastVerdict = verdicts[i];
        if (*verdicts[i]) drives[i].lastResultCode = 0;
        if (days[i]) drives[i].validTo = Seconds(today.addDays(*days[i]));
        drives[i].documents = 10 * (4 - i);
    }
    TFleetModel model;
    model.SetDrives(drives, today);
    const auto order = [&] {
        std::string fns;
        for (int r = 0; r < model.rowCount(); ++r) fns += model.Row(r).drive.fn.back();
        return fns;
    };
    EXPECT_EQ(order(), "1234") << "the store's order, by drive";
    QTableView view;
    view.setModel(&model);
    view.horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    view.setSortingEnabled(true);
    const struct {
        const char* column;
        Qt::SortOrder order;
        const char* fns;
    } cases[] = {
        {"Срок, дн.", Qt::AscendingOrder, "2314"},  {"Срок, дн.", Qt::DescendingOrder, "1324"},
        {"Вердикт", Qt::AscendingOrder, "2314"},    {"Вердикт", Qt::DescendingOrder, "1324"},
        {"Документов", Qt::AscendingOrder, "4321"}, {"ФН", Qt::DescendingOrder, "4321"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + (c.order == Qt::AscendingOrder ? " up" : " down"));
        view.sortByColumn(Column(model, c.column), c.order);
        EXPECT_EQ(order(), c.fns);
    }
    // A new read keeps the order asked for, and a chosen drive stays chosen when it moves.
    model.SetDrives(drives, today);
    EXPECT_EQ(order(), "4321");
    view.selectRow(0);
    view.sortByColumn(Column(model, "Срок, дн."), Qt::AscendingOrder);
    EXPECT_EQ(view.currentIndex().row(), 3);
    EXPECT_EQ(model.Row(view.currentIndex().row()).drive.fn, "9999078900000004");
}

// The page over a real store: certified reports of three drives and the archive of a fourth.
class FleetPage : public FleetTable {
protected:
    void SetUp() override {
        FleetTable::SetUp();
        std::string error;
        auto db = store::Store::Open(tavrel::keeping::StoreLocation(tavrel::LoadOptions()), error);
        ASSERT_TRUE(db) << error;
        using store_testing::Drive;
        const TDateTime tested(46371.0);  // 15.12.2026
        const struct {
            const char* fn;
            ulong32 code;
            std::function<void(tavrel::ReportDocument&)> sections;
        } reports[] = {
            {kHealthy, 0, Drive(TDateTime(tested.Val + 400), TDateTime(tested.Val - 1))},
            {kExpired, 0, Drive(TDateTime(tested.Val - 20), std::nullopt)},
            {kFaulty, 0xA0, Drive(TDateTime(tested.Val + 400), std::nullopt)},
        };
        for (const auto& r : reports) {
            store::ImportResult result;
            ASSERT_TRUE(
                tavrel::keeping::AddFile(*db, store_testing::SavedReport(r.code, r.sections, r.fn),
                                         tavrel::documents::kDefaultCertificateConstant, result));
            ASSERT_EQ(result.outcome, store::ImportResult::Outcome::Added) << result.reason;
        }
        store::ImportResult result;
        // Its last document a change of registration: the longest type name there is.
        ASSERT_TRUE(db->AddFile(store_testing::Archive("b.fnc", 1, 8, kArchiveOnly,
                                                       [](ulong32 n, std::vector<uchar>& doc) {
                                                           if (n == 8) doc[0] = 11;
                                                       }),
                                result));
        ASSERT_EQ(result.outcome, store::ImportResult::Outcome::Added) << result.reason;
    }

    // The window with its page "Архивы" shown and its drives read.
    TArchivesPage& Show(TfoTavrelMain& w) {
        auto& page = *Child<TArchivesPage>(w, "ArchivesPage");
        QSignalSpy shown(&page, &TArchivesPage::drivesShown);
        Child<QTabWidget>(w, "PageControl1")->setCurrentIndex(tavrel::shell::kArchivesPage);
        EXPECT_TRUE(shown.wait(60000)) << page.Message().toStdString();
        return page;
    }

    int RowOf(const TFleetModel& m, const char* fn) {
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.Row(r).drive.fn == fn) return r;
        ADD_FAILURE() << fn;
        return 0;
    }

    // What a desktop sends: press and release, then the double click and its release.
    static void DoubleClick(QTableView& view, int row, int column) {
        const QModelIndex index = view.model()->index(row, column);
        view.scrollTo(index);
        const QPoint at = view.visualRect(index).center();
        ASSERT_TRUE(view.viewport()->rect().contains(at));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at);
    }
};

TEST_F(FleetPage, ShowsTheStoresDrivesAndSortsByAClickOnAHeader) {
    TfoTavrelMain w;
    w.show();
    TArchivesPage& page = Show(w);
    const TFleetModel& fleet = page.Fleet();
    ASSERT_EQ(fleet.rowCount(), 4);
    EXPECT_EQ(Cell(fleet, RowOf(fleet, kHealthy), "Вердикт"), QString::fromUtf8("Исправен"));
    EXPECT_EQ(Cell(fleet, RowOf(fleet, kExpired), "Вердикт"),
              QString::fromUtf8("Исправен, есть замечания"));
    EXPECT_EQ(Cell(fleet, RowOf(fleet, kFaulty), "Вердикт"), QString::fromUtf8("Неисправен"));
    EXPECT_EQ(Cell(fleet, RowOf(fleet, kArchiveOnly), "Документов"), QStringLiteral("8"));
    // The expired drive's days, counted to today, are below zero and red.
    const int expiry = Column(fleet, "Срок, дн.");
    EXPECT_LT(Cell(fleet, RowOf(fleet, kExpired), "Срок, дн.").toInt(), -20);
    EXPECT_EQ(ShadeOf(fleet, RowOf(fleet, kExpired), expiry), Shade::Red);

    // A click on the verdict's header: the faulty drive first, the one without a report last.
    auto* table = Child<QTableView>(page, "tblDrives");
    QHeaderView* header = table->horizontalHeader();
    const int verdict = Column(fleet, "Вердикт");
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(verdict) + 5, header->height() / 2));
    const Qt::SortOrder first = header->sortIndicatorOrder();
    EXPECT_EQ(header->sortIndicatorSection(), verdict);
    EXPECT_EQ(fleet.Row(first == Qt::AscendingOrder ? 0 : 2).drive.fn, kFaulty);
    EXPECT_EQ(fleet.Row(3).drive.fn, kArchiveOnly);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(verdict) + 5, header->height() / 2));
    EXPECT_NE(header->sortIndicatorOrder(), first);
    EXPECT_EQ(fleet.Row(first == Qt::AscendingOrder ? 2 : 0).drive.fn, kFaulty);
    EXPECT_EQ(fleet.Row(3).drive.fn, kArchiveOnly);
    EXPECT_TRUE(boxes.empty());
}

// A double click on a drive's verdict opens its last report, taken from the store, in the
// viewer, with the report's card; on the drive's number it lists its documents; a drive with no
// report says so on the page.
TEST_F(FleetPage, DoubleClickOpensTheDrivesLastReportInTheViewer) {
    TfoTavrelMain w;
    w.show();
    TArchivesPage& page = Show(w);
    const TFleetModel& fleet = page.Fleet();
    auto* table = Child<QTableView>(page, "tblDrives");
    auto* pages = Child<QTabWidget>(w, "PageControl1");

    QSignalSpy opened(&page, &TArchivesPage::reportOpened);
    DoubleClick(*table, RowOf(fleet, kFaulty), Column(fleet, "Вердикт"));
    ASSERT_TRUE(opened.wait(60000)) << page.Message().toStdString();
    EXPECT_EQ(pages->currentIndex(), tavrel::shell::kViewerPage);
    const QString protocol = Child<QPlainTextEdit>(w, "memProtocol1")->toPlainText();
    EXPECT_TRUE(protocol.contains(QString::fromLatin1(kFaulty))) << protocol.toStdString();
    auto* card = Child<QWidget>(w, "ViewedCard");
    EXPECT_FALSE(card->isHidden());
    EXPECT_EQ(Child<QLabel>(*card, "lblVerdict")->text(), QString::fromUtf8("Неисправен"));
    // Named by the drive and the day its test ran (when the report was written).
    const QString opened_name = Child<QLineEdit>(w, "edSrcName")->text();
    EXPECT_TRUE(opened_name.contains(QString::fromLatin1(kFaulty) + QLatin1Char('_')) &&
                opened_name.endsWith(QStringLiteral(".tst")))
        << opened_name.toStdString();
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();

    // Another drive's report replaces it.
    pages->setCurrentIndex(tavrel::shell::kArchivesPage);
    DoubleClick(*table, RowOf(fleet, kHealthy), Column(fleet, "Срок, дн."));
    ASSERT_TRUE(opened.wait(60000)) << page.Message().toStdString();
    EXPECT_EQ(Child<QLabel>(*card, "lblVerdict")->text(), QString::fromUtf8("Исправен"));

    // The drive's number lists its documents; a drive with no report stays on the page.
    pages->setCurrentIndex(tavrel::shell::kArchivesPage);
    DoubleClick(*table, RowOf(fleet, kArchiveOnly), Column(fleet, "ФН"));
    EXPECT_EQ(page.Model().rowCount(), 8);
    EXPECT_EQ(Child<QLineEdit>(page, "edFnNumber")->text(), QString::fromLatin1(kArchiveOnly));
    DoubleClick(*table, RowOf(fleet, kArchiveOnly), Column(fleet, "Вердикт"));
    EXPECT_EQ(page.Message(),
              QString::fromUtf8("Отчёта о тесте ФН %1 в хранилище нет").arg(kArchiveOnly));
    EXPECT_EQ(pages->currentIndex(), tavrel::shell::kArchivesPage);
    EXPECT_EQ(opened.size(), 2);
}

// A maximised window on a 1366×768 screen: every column of the drives and of the documents is
// in sight, none cut (but a rare long type name) and no scrolling sideways.
TEST_F(FleetPage, EveryColumnIsInSightAt1366x768) {
    TfoTavrelMain w;
    w.show();
    w.resize(1366, 768);
    TArchivesPage& page = Show(w);
    ASSERT_TRUE(page.Find());
    QApplication::processEvents();
    int cut = 0;
    for (const char* name : {"tblDrives", "tblDocuments"}) {
        SCOPED_TRACE(name);
        auto* table = Child<QTableView>(page, name);
        ASSERT_GT(table->model()->rowCount(), 0);
        const QHeaderView* header = table->horizontalHeader();
        const int width = table->viewport()->width();
        for (int c = 0; c < header->count(); ++c) {
            SCOPED_TRACE(table->model()->headerData(c, Qt::Horizontal).toString().toStdString());
            EXPECT_FALSE(header->isSectionHidden(c));
            EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c), width);
            // Wide enough for its title and its words.
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c));
            for (int r = 0; r < table->model()->rowCount(); ++r) {
                const QModelIndex cell = table->model()->index(r, c);
                const QString text = cell.data().toString();
                if (header->sectionSize(c) > table->fontMetrics().horizontalAdvance(text)) continue;
                ++cut;
                // Only a long type name is cut short, whole in its tooltip.
                EXPECT_EQ(table->objectName(), QStringLiteral("tblDocuments")) << text.toStdString();
                EXPECT_EQ(c, tavrel::shell::TArchivesModel::kType) << text.toStdString();
                EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), text);
            }
        }
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
    }
    EXPECT_EQ(cut, 1) << "the change of registration";
    QTableView* documents = Child<QTableView>(page, "tblDocuments");
    EXPECT_GT(documents->viewport()->height(),
              5 * documents->verticalHeader()->defaultSectionSize());
    EXPECT_GT(Child<QTableView>(page, "tblDrives")->viewport()->height(),
              3 * documents->verticalHeader()->defaultSectionSize());
}

}  // namespace
