// The page "Архивы" over a real SQLite store in the test's folder (the default file under
// XDG_DATA_HOME, as the settings name it): searches, sorting and paging done by the store, the
// document text exactly as `tavrel-cli store show` prints it, export and the drives list.
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <set>

#include "drive_fixture.h"
#include "store_files.h"
#include "tavrel/keeping.h"
#include "tavrel/shell/archives_model.h"
#include "tavrel/shell/archives_page.h"
#include "tavrel/shell/fleet_model.h"

namespace {

using drive_fixture::Child;
using tavrel::shell::TArchivesModel;
using tavrel::shell::TArchivesPage;
using tavrel::shell::TfoTavrelMain;
using tavrel::shell::TFleetModel;

constexpr char kOtherFn[] = "9999078900099999";

class ArchivesPage : public shell_fixture::ShellTest {
protected:
    // Two drives: documents 1..40 of the archive tests' drive, 1..8 of another. Document n is a
    // shift opening (n % 4 == 1), a shift closing (n % 4 == 0) or a receipt of 100 + n roubles,
    // made at 16.12.2026 10:15 + n minutes with fiscal sign 1000000 + n.
    void SetUp() override {
        ShellTest::SetUp();
        std::string error;
        auto db = store::Store::Open(tavrel::keeping::StoreLocation(tavrel::LoadOptions()), error);
        ASSERT_TRUE(db) << error;
        for (const auto& file : {store_testing::Archive("a.fnc", 1, 40),
                                 store_testing::Archive("b.fnc", 1, 8, kOtherFn)}) {
            store::ImportResult result;
            ASSERT_TRUE(db->AddFile(file, result)) << db->Error();
            ASSERT_EQ(result.outcome, store::ImportResult::Outcome::Added) << result.reason;
            std::filesystem::remove(file);
        }
    }

    // The window with its page "Архивы" shown.
    TArchivesPage& Show(TfoTavrelMain& w) {
        Child<QTabWidget>(w, "PageControl1")->setCurrentIndex(tavrel::shell::kArchivesPage);
        return *Child<TArchivesPage>(w, "ArchivesPage");
    }

    static void Set(QWidget& page, const char* name, const char* text) {
        Child<QLineEdit>(page, name)->setText(QString::fromUtf8(text));
    }
};

TEST_F(ArchivesPage, FindsByEachFieldAndShowsTheDocumentAsTheCliPrintsIt) {
    TfoTavrelMain w;
    TArchivesPage& page = Show(w);
    ASSERT_TRUE(page.IsOpen()) << page.Message().toStdString();
    EXPECT_EQ(page.Model().rowCount(), 48) << "all documents at once";

    struct Case {
        const char* field;
        const char* text;
        int rows;
    };
    const Case cases[] = {
        {"edFnNumber", kOtherFn, 8},
        {"edDocNumber", "3", 2},
        {"edFiscalSign", "1000017", 1},
        {"edTotal", "115", 1},
        {"edTotal", "115,00", 1},
        {"edDateFrom", "16.12.2026", 48},
        {"edDateTo", "2026-12-15", 0},
        {"edWords", "чек", 24},              // the receipts' text, any letter case
        {"edWords", "ОТКРЫТИИ смены", 12},  // the shift openings
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        Set(page, c.field, c.text);
        Child<QPushButton>(page, "btFind")->click();
        EXPECT_EQ(page.Model().rowCount(), c.rows) << page.Message().toStdString();
        EXPECT_EQ(page.Message(), QString::fromUtf8("Найдено документов: %1").arg(c.rows));
        Set(page, c.field, "");
    }
    // A date and time range, and a type from the list.
    Set(page, "edDateFrom", "16.12.2026 10:20");
    Set(page, "edDateTo", "2026-12-16T10:29");
    EXPECT_TRUE(page.Find());
    EXPECT_EQ(page.Model().rowCount(), 14);  // documents 5..14 and 5..8
    auto* type = Child<QComboBox>(page, "cbDocType");
    type->setCurrentIndex(type->findData(5));
    EXPECT_TRUE(page.Find());
    EXPECT_EQ(page.Model().rowCount(), 3);  // closings 8, 12 and 8
    // A value that is none keeps the table and says why.
    Set(page, "edTotal", "сто");
    EXPECT_FALSE(page.Find());
    EXPECT_TRUE(page.Message().contains(QString::fromUtf8("«сто»"))) << page.Message().toStdString();
    EXPECT_EQ(page.Model().rowCount(), 3);
    Set(page, "edTotal", "");
    // Numbers beyond their fields are refused, never wrapped into another document.
    const struct {
        const char* field;
        const char* text;
        const char* said;
    } beyond[] = {
        {"edDocNumber", "4294967299", "от 0 до 4294967295"},
        {"edFiscalSign", "4294967296", "от 0 до 4294967295"},
        {"edFnNumber", "99990789000123456", "до 16 цифр"},
        {"edDateFrom", "01.01.1969", "с 1970 по 2105 год"},
    };
    for (const auto& b : beyond) {
        SCOPED_TRACE(b.field);
        Set(page, b.field, b.text);
        EXPECT_FALSE(page.Find());
        EXPECT_TRUE(page.Message().contains(QString::fromUtf8(b.said))) << page.Message().toStdString();
        EXPECT_EQ(page.Model().rowCount(), 3);
        Set(page, b.field, "");
    }

    // The receipt 3 of the first drive, chosen in the table.
    for (const char* field : {"edDateFrom", "edDateTo", "edTotal"}) Set(page, field, "");
    type->setCurrentIndex(0);
    Set(page, "edFnNumber", sorrel::testing::kFn);
    Set(page, "edDocNumber", "3");
    ASSERT_TRUE(page.Find());
    ASSERT_EQ(page.Model().rowCount(), 1);
    auto* table = Child<QTableView>(page, "tblDocuments");
    table->selectRow(0);
    const QString shown = Child<QPlainTextEdit>(page, "memDocument")->toPlainText();
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(Folder()));
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(TAVREL_CLI),
              {QStringLiteral("store"), QStringLiteral("show"), QStringLiteral("--db"),
               QString::fromStdString(store::DefaultSqliteFile().string()),
               QString::fromLatin1(sorrel::testing::kFn), QStringLiteral("3")});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QString printed = QString::fromUtf8(cli.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QString::fromUtf8("Кассовый чек"))) << printed.toStdString();
    EXPECT_EQ(shown.toStdString(), printed.toStdString());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ArchivesPage, SortsInTheStoreAndTakesFurtherPagesAsTheTableScrolls) {
    TfoTavrelMain w;
    TArchivesPage& page = Show(w);
    TArchivesModel& model = page.Model();
    model.SetPageSize(10);
    ASSERT_TRUE(page.Find());
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_TRUE(model.canFetchMore({}));
    EXPECT_EQ(page.Message(), QString::fromUtf8("Показано документов: 10"));

    // The greatest sums first: the receipts 39, 38, 35… of the first drive.
    auto* table = Child<QTableView>(page, "tblDocuments");
    table->sortByColumn(TArchivesModel::kTotal, Qt::DescendingOrder);
    ASSERT_EQ(model.rowCount(), 10) << "sorting starts again from the first page";
    EXPECT_EQ(model.Row(0).facts.number, 39u);
    EXPECT_EQ(model.data(model.index(0, TArchivesModel::kTotal)).toString(), QStringLiteral("139.00"));
    EXPECT_EQ(model.Row(1).facts.number, 38u);

    // Page by page to the end: every document once, in the order asked for.
    while (model.canFetchMore({})) {
        const int before = model.rowCount();
        model.fetchMore({});
        ASSERT_GT(model.rowCount(), before);
    }
    ASSERT_EQ(model.rowCount(), 48);
    EXPECT_EQ(page.Message(), QString::fromUtf8("Найдено документов: 48"));
    std::set<std::pair<std::string, std::uint32_t>> seen;
    for (int r = 0; r < model.rowCount(); ++r) {
        seen.insert({model.Row(r).fn, model.Row(r).facts.number});
        if (r > 0) {
            EXPECT_GE(model.Row(r - 1).facts.total.value_or(0), model.Row(r).facts.total.value_or(0))
                << "row " << r;
        }
    }
    EXPECT_EQ(seen.size(), 48u);

    // A new search keeps the order.
    Set(page, "edFnNumber", kOtherFn);
    ASSERT_TRUE(page.Find());
    EXPECT_EQ(model.Row(0).facts.number, 7u);  // 107 roubles
}

TEST_F(ArchivesPage, ExportsTheDocumentsFoundAndListsTheDrives) {
    TfoTavrelMain w;
    w.show();
    QSignalSpy read(Child<TArchivesPage>(w, "ArchivesPage"), &TArchivesPage::drivesShown);
    TArchivesPage& page = Show(w);
    ASSERT_TRUE(read.wait(60000)) << "the drives are read in a worker thread";
    const TFleetModel& fleet = page.Fleet();
    const int documents = fleet.ColumnOf(QString::fromUtf8("Документов"));
    ASSERT_EQ(fleet.rowCount(), 2);
    EXPECT_EQ(fleet.data(fleet.index(0, 0)).toString(), QString::fromLatin1(sorrel::testing::kFn));
    EXPECT_EQ(fleet.data(fleet.index(0, documents)).toString(), QStringLiteral("40"));
    EXPECT_EQ(fleet.data(fleet.index(1, 0)).toString(), QString::fromLatin1(kOtherFn));
    // A double click on a drive's number searches its documents.
    auto* drives = Child<QTableView>(page, "tblDrives");
    drives->scrollTo(fleet.index(1, 0));
    const QPoint at = drives->visualRect(fleet.index(1, 0)).center();
    QTest::mouseClick(drives->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(drives->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(drives->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(page.Model().rowCount(), 8);

    struct Case {
        const char* file;
        int lines;
        const char* firstLineStart;
    };
    const Case cases[] = {
        {"found.jsonl", 8, "{\"fn\":\"9999078900099999\",\"number\":1,"},
        {"found.csv", 9, "\xEF\xBB\xBF"},  // the header row after the byte order mark
        {"found.xlsx", 0, "PK"},          // a workbook: a zip file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.lines == 0 && !TAVREL_XLSX_BUILT) continue;  // built without libxlsxwriter
        const QString file = QString::fromStdString(Folder()) + c.file;
        QSignalSpy ended(&page, &TArchivesPage::exportEnded);
        ASSERT_TRUE(page.StartExport(file));
        ASSERT_TRUE(ended.wait(60000));
        EXPECT_TRUE(ended.at(0).at(0).toBool()) << page.Message().toStdString();
        EXPECT_EQ(page.Message(), QString::fromUtf8("Выгружено документов: 8"));
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        EXPECT_FALSE(QFile::exists(file + ".partial"));
        if (c.lines == 0) {  // XLSX: its cells are read back by the store's tests
            EXPECT_TRUE(bytes.startsWith(c.firstLineStart));
            continue;
        }
        const QList<QByteArray> lines = bytes.trimmed().split('\n');
        EXPECT_EQ(lines.size(), c.lines);
        EXPECT_TRUE(lines.first().startsWith(c.firstLineStart)) << lines.first().toStdString();
        for (const QByteArray& line : lines.mid(1))
            EXPECT_TRUE(line.contains(kOtherFn)) << line.toStdString();
    }
}

TEST_F(ArchivesPage, ClosingTheWindowDuringAnExportLeavesNoHalfFile) {
    const QString file = QString::fromStdString(Folder()) + "all.jsonl";
    {
        TfoTavrelMain w;
        ASSERT_TRUE(Show(w).StartExport(file));
    }  // stops the worker and waits for it; its end is not delivered to the closed page
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(file + ".partial"));
    if (QFile::exists(file)) {  // the export may have ended before the window closed
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll().count('\n'), 48);
    }
}

TEST_F(ArchivesPage, StoreThatCannotBeOpenedIsSaidOnThePage) {
    // The store's file would lie under a plain file: no folder can be made there.
    const std::string blocker = Folder() + "plain-file";
    std::ofstream(blocker) << "x";
    StoreOptions([&](tavrel::TAppOptions& o) { o.StoreUrl = blocker + "/store.sqlite"; });
    TfoTavrelMain w;
    TArchivesPage& page = Show(w);
    EXPECT_FALSE(page.IsOpen());
    EXPECT_TRUE(page.Message().startsWith(QString::fromUtf8("Хранилище архивов недоступно: ")))
        << page.Message().toStdString();
    EXPECT_FALSE(Child<QPushButton>(page, "btFind")->isEnabled());
    EXPECT_FALSE(page.Find());
    EXPECT_FALSE(page.StartExport(QString::fromStdString(Folder()) + "x.jsonl"));
    EXPECT_EQ(page.Model().rowCount(), 0);
    EXPECT_TRUE(boxes.empty()) << "said on the page, not in a box";
}

}  // namespace
