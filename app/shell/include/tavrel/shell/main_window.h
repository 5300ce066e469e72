// TfoTavrelMain: the Tavrel window. Five pages — settings, the drive test, the file viewer, the
// archive store and the about page — with the status bar below them. Runs the diagnostic test on the window's
// thread (the window repaints but takes no input meanwhile), the archive download through the
// archive library's C interface (polled by a timer; the window stays usable so that the download
// can be aborted), the save dialog and the viewer.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "quillet/types.h"
#include "tavrel/connect.h"
#include "tavrel/documents/product.h"
#include "tavrel/report_document.h"
#include "tavrel/settings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class TDokar;

namespace pugi {
class xml_document;
}
namespace tavrel::documents {
class FormTemplate;
}

namespace tavrel::shell {

class TArchivesPage;
class TXEdit;
class TSummaryCard;

// The product's display name (the window's caption) and the title line of the about page and
// of the report, shared with the command-line tool.
using documents::kDisplayName;
using documents::kTitleLine;

// The viewer's Open dialog: reports and forms together first.
inline constexpr const char* kViewerFileFilter =
    "Отчеты и заявки (*.tst *.faf);;Тестовый файл (*.tst);;Файл заявки (*.faf);;Все файлы (*)";

enum Page { kSettingsPage = 0, kTestPage = 1, kViewerPage = 2, kArchivesPage = 3, kAboutPage = 4 };

// Archive state after a test: the item of the save dialog's archive-state list.
enum ArchiveOutcome : ulong32 { kArchiveNotDone = 0, kArchiveFailed = 1, kArchiveSaved = 2 };

class TfoTavrelMain : public QMainWindow {
    Q_OBJECT
public:
    // `arguments` without the program's name: the first, when it names an existing file, opens in
    // the viewer.
    explicit TfoTavrelMain(const QStringList& arguments = {}, QWidget* parent = nullptr);
    ~TfoTavrelMain() override;

    // ---- Routines of the window ---------------------------------------------------------------
    void LoadSettingsPage();
    void SaveSettingsPage();
    void ListComPorts();
    bool ConnectFN();
    // The archive download after a test; returns the archive state (ArchiveOutcome).
    ulong32 DownloadArchive();
    // Opens a report or form file in the viewer page.
    void OpenViewedFile(const QString& fileName);

    // The program's file version (at most 15 characters).
    static QString ReadFileVersion();

    // ---- State, for the dialogs and the tests -------------------------------------------------
    bool HasReport() const { return report_ != nullptr; }
    ulong32 ArchiveStateIndex() const { return archiveState_; }
    const TAppOptions& Options() const { return options_; }
    QString StatusText(int panel) const;
    const std::string& ProgramFolder() const { return programFolder_; }

    // ---- Knobs for tests and demos ------------------------------------------------------------
    // Pauses of the connection (the adapter needs the defaults; a virtual drive none).
    void SetConnectWaits(const ConnectWaits& waits) { connectWaits_ = waits; }
    // The read timeout of the drive's answers in seconds (5 by default).
    void SetReadTimeout(uchar seconds) { readTimeout_ = seconds; }
    // Interval between polls of a running archive download (1 s by default).
    void SetArchivePollInterval(std::chrono::milliseconds interval) { pollInterval_ = interval; }
    // Shows a filled application form; the default is the print preview.
    using FormPreview = std::function<void(const documents::FormTemplate&)>;
    void SetFormPreview(FormPreview preview) { formPreview_ = std::move(preview); }

signals:
    // A running archive download was polled (`done` documents of `count` written).
    void archivePolled(unsigned done, unsigned count);

public slots:
    void btStartClick();
    void btSaveClick();
    void btBreakClick();
    void btPrnClick();
    // Opens the file named in the viewer's name field (Enter there).
    void OpenTypedFile();
    void cbSaveArcClick();
    void cbFullDocsClick();
    void SpeedButton3Click();
    void Button4Click();
    void btCAFileClick();
    void rbI2CClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildSettingsPage(QWidget* page);
    void BuildTestPage(QWidget* page);
    void BuildViewerPage(QWidget* page);
    void BuildArchivesPage(QWidget* page);
    void BuildAboutPage(QWidget* page);
    void PrepareDisplay();
    void PageChanged(int index);
    void AskToSaveReport();
    void RunSaveDialog();
    void ApplyMemoFont();
    void ShowReportFont();
    void SetStatus(int panel, const QString& text);
    void PrintApplicationForm(const pugi::xml_document& form);
    void ShowFormPreview(const documents::FormTemplate& tmpl);
    void MemoLine(const QString& text);
    // Where the archive and the reports go: the result folder, or the user's documents folder
    // when none is set.
    std::string ResultFolder() const;
    // Makes the default result folder when it is missing; the message that names the folder
    // when the result folder cannot be used, empty when it can.
    QString PrepareResultFolder() const;
    // The progress bar between jobs: rewound, no percentage shown.
    void RestProgressBar();
    // The driver's code in words: what is wrong with the port and how to mend it.
    QStringList PortProblem() const;
    // For a drive that does not answer: cable, power, seating, other programs on the port.
    QString SilentDriveAdvice() const;
    // Whether the archive may go to `fileName`: yes when no file has the name, else the user
    // is asked before anything is overwritten.
    bool MayWriteArchive(const std::string& fileName);

    // Window state.
    std::unique_ptr<TDokar> connection_;
    std::unique_ptr<ReportDocument> report_;
    TAppOptions options_;
    QString version_;
    ulong32 archiveState_ = kArchiveNotDone;
    std::string programFolder_;
    // The font dialog's font; empty and 0 until the settings or the user name one.
    std::string fontName_;
    uchar fontSize_ = 0;
    int currentPage_ = kTestPage;
    bool starting_ = true;        // page changes during start-up load and save nothing
    bool busy_ = false;           // a test run (with its download) is under way
    bool downloading_ = false;    // the archive download of a test run is under way
    bool closeAfterRun_ = false;  // closing waits for the aborted download to end
    bool abortRequested_ = false;
    ConnectWaits connectWaits_;
    uchar readTimeout_ = 5;
    std::chrono::milliseconds pollInterval_{1000};
    QTimer* pollTimer_ = nullptr;  // set while a download is polled
    FormPreview formPreview_;

    // Controls (object names as in the window layout).
    QTabWidget* PageControl1 = nullptr;
    QLineEdit *edOrgCTOName = nullptr, *edOrgCTOINN = nullptr;
    QLineEdit *edContactPhone = nullptr, *edContactEMail = nullptr, *edContactPerson = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QLabel* lblFont = nullptr;
    QLineEdit* edResultFolder = nullptr;
    QToolButton* Button4 = nullptr;
    QComboBox* cbPortRs = nullptr;
    QGroupBox* GroupBox7 = nullptr;
    QLineEdit *edUserId = nullptr, *edHost = nullptr, *edPassword = nullptr, *edMsgTo = nullptr;
    TXEdit* xedPort = nullptr;
    QCheckBox *cbSSL = nullptr, *cbSendEMail = nullptr;
    QLineEdit* edCAFile = nullptr;
    QToolButton* btCAFile = nullptr;

    QPushButton *btStart = nullptr, *btSave = nullptr, *btBreak = nullptr;
    QCheckBox *cbSaveArc = nullptr, *cbPresent = nullptr, *cbFullDocs = nullptr;
    TSummaryCard* cardSummary = nullptr;
    QPlainTextEdit* memProtocol = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

    QLineEdit* edSrcName = nullptr;
    QPushButton* btPrn = nullptr;
    TSummaryCard* cardViewed = nullptr;  // the opened report at a glance
    QPlainTextEdit* memProtocol1 = nullptr;
    QProgressBar* ProgressBar2 = nullptr;

    TArchivesPage* pgArchives = nullptr;

    QLabel *lblAppName = nullptr, *lblAppVer = nullptr;
    QPlainTextEdit* memReadme = nullptr;

    QPushButton* btExit = nullptr;
    QLabel* statusPanels_[2] = {nullptr, nullptr};
};

}  // namespace tavrel::shell
