// TArchivesPage: the window's page "Архивы" over the archive store — the search fields of
// `tavrel-cli store find`, the documents found (sorted and paged by the store), the chosen
// document's text as `tavrel-cli store show` renders it, the export of the documents found and
// the list of drives. A store that cannot be opened is said on the page.
#pragma once

#include <QWidget>
#include <memory>

#include "store/store.h"

class QComboBox;
class QModelIndex;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;
class QTimer;

namespace tavrel::shell {

class ArchiveExportJob;
class TArchivesModel;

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
    QString Message() const;

signals:
    void exportEnded(bool written);

private:
    void BuildControls();
    void ShowDrives();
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

    QLineEdit *edFnNumber = nullptr, *edDocNumber = nullptr, *edFiscalSign = nullptr;
    QComboBox* cbDocType = nullptr;
    QLineEdit *edDateFrom = nullptr, *edDateTo = nullptr, *edTotal = nullptr, *edWords = nullptr;
    QPushButton *btFind = nullptr, *btExport = nullptr, *btStopExport = nullptr;
    QLabel* lblMessage = nullptr;
    QTableWidget* tblDrives = nullptr;
    QTableView* tblDocuments = nullptr;
    QPlainTextEdit* memDocument = nullptr;
    QProgressBar* pbExport = nullptr;
};

}  // namespace tavrel::shell
