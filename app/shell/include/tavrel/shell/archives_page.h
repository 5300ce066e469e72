// TArchivesPage: the window's page "Архивы" over the archive store — the search fields of
// `tavrel-cli store find`, the documents found (sorted and paged by the store), the chosen
// document's text as `tavrel-cli store show` renders it, the export of the documents found and
// the fleet of drives as `tavrel-cli store fleet` tells it (read in a worker thread; a double
// click opens a drive's last report or lists its documents). A store that cannot be opened is
// said on the page.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/store.h"

class QAbstractItemModel;
class QComboBox;
class QModelIndex;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTemporaryDir;
class QTimer;

namespace tavrel::shell {

class ArchiveExportJob;
class TArchivesModel;
class TFleetModel;
class StoreReadJob;

class TArchivesPage : public QWidget {
    Q_OBJECT
public:
    explicit TArchivesPage(QWidget* parent = nullptr);
    ~TArchivesPage() override;

    // Opens the store at `location` (again only when it is another one or the last try failed)
    // and shows its drives and the first documents; the same store again only lists its drives
    // anew.
    void Open(const store::Location& location);
    bool IsOpen() const { return store_ != nullptr; }
    // The search of the fields (the "Найти" button); false after a message on the page.
    bool Find();
    // Writes the documents of the search shown into `file` (CSV when it ends in ".csv", XLSX in
    // ".xlsx", else JSON Lines) in a worker thread; exportEnded follows. False when none could
    // start.
    bool StartExport(const QString& file);
    TArchivesModel& Model() const { return *model_; }
    TFleetModel& Fleet() const { return *fleet_; }
    QString Message() const;

signals:
    void exportEnded(bool written);
    // The fleet table shows the drives just read from the store.
    void drivesShown();
    // A drive's last report, taken from the store into `file`, is to be shown in the viewer.
    void reportOpened(const QString& file);

private:
    static bool SameLocation(const store::Location& a, const store::Location& b);
    void BuildControls();
    // A table of whole rows, one line each, sorted by `sortColumn` to begin with.
    QTableView* RowsTable(const char* name, QAbstractItemModel* model, int sortColumn);
    // A read of the store shown in a worker thread; `ended` follows on the window's thread.
    std::unique_ptr<StoreReadJob> StartRead(std::function<bool(store::Store&)> read,
                                            void (TArchivesPage::*ended)());
    // Ends `job` (`ok` and `error` as its Finish tells): whether it read the store still shown,
    // for a read of a store left meanwhile tells nothing of it.
    bool EndRead(std::unique_ptr<StoreReadJob>& job, bool& ok, std::string& error);
    void ReadDrives();
    void DrivesRead();
    void DriveChosen(const QModelIndex& index);
    void ReadReport(const store::DriveRow& drive);
    void ReportRead();
    void ShowDocument(const QModelIndex& current);
    void ShowMessage(const QString& text, bool error);
    void ShowCount();
    void btExportClick();
    void ExportEnded();
    void ShowExportProgress();

    std::unique_ptr<store::Store> store_;
    store::Location location_;
    TArchivesModel* model_ = nullptr;
    std::unique_ptr<ArchiveExportJob> export_;
    QTimer* exportTimer_ = nullptr;
    TFleetModel* fleet_ = nullptr;
    // One read of the drives at a time; asked again meanwhile, another follows it. What a job
    // writes is declared before it, so that the job ends (its thread joined) first.
    std::vector<store::DriveRow> drivesRead_;
    std::unique_ptr<StoreReadJob> drivesJob_;
    bool drivesAgain_ = false;
    // One report taken at a time; the drive chosen last is the one shown.
    std::vector<uchar> reportRead_;
    std::unique_ptr<StoreReadJob> reportJob_;
    store::DriveRow reportDrive_, reportWanted_;
    std::unique_ptr<QTemporaryDir> reports_;  // the reports taken, while the window lives

    QLineEdit *edFnNumber = nullptr, *edDocNumber = nullptr, *edFiscalSign = nullptr;
    QComboBox* cbDocType = nullptr;
    QLineEdit *edDateFrom = nullptr, *edDateTo = nullptr, *edTotal = nullptr, *edWords = nullptr;
    QPushButton *btFind = nullptr, *btExport = nullptr, *btStopExport = nullptr;
    QLabel* lblMessage = nullptr;
    QTableView* tblDrives = nullptr;
    QTableView* tblDocuments = nullptr;
    QPlainTextEdit* memDocument = nullptr;
    QProgressBar* pbExport = nullptr;
};

}  // namespace tavrel::shell
