// The window's life: start-up, page changes with the settings exchange and the unsaved-report
// question, the settings page, the status bar and closing.
#include "tavrel/shell/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "dokar/TDokar.h"
#include "quillet/data_files.h"
#include "tavrel/keeping.h"
#include "tavrel/serial_ports.h"
#include "tavrel/shell/archives_page.h"
#include "tavrel/shell/message_box.h"
#include "tavrel/shell/save_tst_form.h"
#include "tavrel/shell/summary_card.h"
#include "tavrel/shell/wait_cursor.h"
#include "tavrel/shell/xedit.h"

namespace tavrel::shell {

namespace {

constexpr int kMinWidth = 797;
constexpr int kMinHeight = 653;

// Both helpers convert through UTF-8, the encoding Qt assumes for std::string, so Cyrillic text
// survives the trip from settings to controls and back.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}

}  // namespace

TfoTavrelMain::TfoTavrelMain(const QStringList& arguments, QWidget* parent) : QMainWindow(parent) {
    WaitCursor wait;
    setObjectName(QStringLiteral("foTavrelMain"));
    setWindowTitle(QString::fromUtf8(kDisplayName));
    version_ = ReadFileVersion();
    // Ends in a slash because file names are appended to it directly, as with "tavrel.svg" below
    // and "Readme.txt" in PrepareDisplay().
    programFolder_ = S(QCoreApplication::applicationDirPath()) + "/";
    // Installed, the icon is the desktop's (hicolor theme); in the build tree it lies beside us.
    setWindowIcon(QIcon::fromTheme(QStringLiteral("tavrel"), QIcon(Q(programFolder_ + "tavrel.svg"))));

    auto* central = new QWidget(this);
    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    const struct {
        const char* name;
        const char* caption;
        void (TfoTavrelMain::*build)(QWidget*);
    } pages[] = {
        {"TabSheet1", "Параметры", &TfoTavrelMain::BuildSettingsPage},
        {"TabSheet2", "Запрос состояния ФН", &TfoTavrelMain::BuildTestPage},
        {"TabSheet3", "Просмотр файлов", &TfoTavrelMain::BuildViewerPage},
        {"TabSheet5", "Архивы", &TfoTavrelMain::BuildArchivesPage},
        {"TabSheet4", "О программе", &TfoTavrelMain::BuildAboutPage},
    };
    // Tabs get their indexes from the order of the table: the first entry is 0, the second 1.
    // Constants such as kTestPage are passed to setCurrentIndex() as such indexes, so a page moved
    // in the table must move in them too.
    for (const auto& p : pages) {
        auto* page = new QWidget(PageControl1);
        page->setObjectName(QString::fromLatin1(p.name));
        (this->*p.build)(page);
        PageControl1->addTab(page, QString::fromUtf8(p.caption));
    }
    btExit = new QPushButton(QString::fromUtf8("Выйти"), central);
    btExit->setObjectName(QStringLiteral("btExit"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btExit);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(bottom);
    setCentralWidget(central);

    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    // Panel 0 takes what panel 1 leaves and wraps a long text onto a second line; panel 1 is as
    // wide as its text. Neither cuts a text off.
    for (int i = 0; i < 2; ++i) {
        statusPanels_[i] = new QLabel(statusBar());
        statusPanels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        statusBar()->addWidget(statusPanels_[i], i == 0 ? 1 : 0);
    }
    statusPanels_[0]->setWordWrap(true);
    statusPanels_[0]->setMinimumWidth(100);
    // Ignored makes the layout disregard the label's width hint, so a long status text cannot
    // widen the window; it wraps within the width left over.
    statusPanels_[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusPanels_[1]->setMinimumWidth(100);
    setMinimumSize(kMinWidth, kMinHeight);
    // Opens at 800 by 653, three pixels wider than the minimum.
    resize(kMinWidth + 3, kMinHeight);

    connect(btStart, &QPushButton::clicked, this, &TfoTavrelMain::btStartClick);
    connect(btSave, &QPushButton::clicked, this, &TfoTavrelMain::btSaveClick);
    connect(btBreak, &QPushButton::clicked, this, &TfoTavrelMain::btBreakClick);
    connect(btPrn, &QPushButton::clicked, this, &TfoTavrelMain::btPrnClick);
    connect(cbSaveArc, &QCheckBox::toggled, this, &TfoTavrelMain::cbSaveArcClick);
    // clicked, not toggled: it fires for the user's own clicks only, so the setChecked() in
    // LoadSettingsPage() does not write the settings back while they are being loaded.
    connect(cbFullDocs, &QCheckBox::clicked, this, &TfoTavrelMain::cbFullDocsClick);
    connect(SpeedButton3, &QToolButton::clicked, this, &TfoTavrelMain::SpeedButton3Click);
    connect(Button4, &QToolButton::clicked, this, &TfoTavrelMain::Button4Click);
    connect(btCAFile, &QToolButton::clicked, this, &TfoTavrelMain::btCAFileClick);
    connect(cbPortRs, &QComboBox::currentTextChanged, this, &TfoTavrelMain::rbI2CClick);
    // Goes through close(), so the button meets the same checks in closeEvent() as the window's
    // own close control.
    connect(btExit, &QPushButton::clicked, this, &QWidget::close);

    // Must come before PrepareDisplay(), which takes the font from options_ and the port shown in
    // the status bar from cbPortRs.
    LoadSettingsPage();
    PrepareDisplay();
    PageControl1->setCurrentIndex(kTestPage);
    // Connected after the first page is chosen, so that choice does not run PageChanged();
    // currentPage_ is therefore set by hand.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TfoTavrelMain::PageChanged);
    currentPage_ = kTestPage;

    // Only the first argument is looked at, and only if it names an existing file; anything else
    // leaves the test page in front.
    if (!arguments.isEmpty() && QFileInfo(arguments.first()).isFile()) {
        PageControl1->setCurrentIndex(kViewerPage);
        OpenViewedFile(arguments.first());
    }
    // Until here PageChanged() merely records the index, so opening a file in the viewer at
    // start-up neither saves the settings nor asks about a report.
    starting_ = false;
}

TfoTavrelMain::~TfoTavrelMain() = default;

QString TfoTavrelMain::ReadFileVersion() {
    // Keeps at most 15 characters; a shorter version passes unchanged.
    return QString::fromLatin1(TAVREL_VERSION).left(15);
}

void TfoTavrelMain::PrepareDisplay() {
    // At start the font is applied only if both name and size are stored; with one missing, the
    // texts keep their default font until a later page change calls ApplyMemoFont().
    if (options_.FontSize != 0 && !options_.FontName.empty()) ApplyMemoFont();
    SetStatus(0, {});
    btStart->setEnabled(true);
    lblAppName->setText(QString::fromUtf8(kTitleLine));
    lblAppVer->setText(QString::fromUtf8("Версия: ") + version_);
    const auto readmeFile = quillet::FindDataFile("Readme.txt", {programFolder_});
    // When the search finds nothing, the path beside the program is tried; if that does not open
    // either, the readme box is left as it is. At most 1 MiB (1 << 20 bytes) is read.
    QFile readme(Q(readmeFile ? readmeFile->string() : programFolder_ + "Readme.txt"));
    if (readme.open(QIODevice::ReadOnly | QIODevice::Text))
        memReadme->setPlainText(QString::fromUtf8(readme.read(1 << 20)));
    MemoLine(QString::fromUtf8("Программа \"Таврель\"готова к работе."));
    rbI2CClick();
}

// ---- Pages ------------------------------------------------------------------------------------

void TfoTavrelMain::PageChanged(int index) {
    // The signal comes after the switch: `index` is already the new page, while currentPage_ still
    // holds the one just left.
    const int left = currentPage_;
    if (starting_) {
        currentPage_ = index;
        return;
    }
    // No question while a test (or its download) runs: its report is not complete yet. The
    // question is asked over the report's own page, which the tab widget has already left.
    if (left == kTestPage && report_ && !busy_) {
        {
            // Blocked so that going back does not re-enter this method. The inner scope ends the
            // block before the question, so the tab widget signals normally while the box and the
            // save dialog are open.
            const QSignalBlocker still(PageControl1);
            PageControl1->setCurrentIndex(kTestPage);
        }
        AskToSaveReport();
        const QSignalBlocker still(PageControl1);
        // Returns to the page the user asked for, again without a signal; the rest of this method
        // does the work for that page.
        PageControl1->setCurrentIndex(index);
    }
    currentPage_ = index;
    // Entering the settings page rereads the stored settings into the controls; entering another
    // page stores the controls. So even a move from the viewer to the archives writes the
    // settings.
    if (index == kSettingsPage) {
        LoadSettingsPage();
    } else {
        SaveSettingsPage();
        ApplyMemoFont();
    }
    // Comes after SaveSettingsPage(), so the store location is worked out from the settings just
    // taken from the page.
    if (index == kArchivesPage) pgArchives->Open(keeping::StoreLocation(options_));
}

void TfoTavrelMain::AskToSaveReport() {
    const BoxRequest question{QString::fromUtf8(kBoxCaption),
                              QString::fromUtf8("Последний отчет не сохранен, сохранить?"),
                              QMessageBox::Question, QMessageBox::Yes | QMessageBox::No};
    // Only an accepted save dialog clears report_. After "No" or a cancelled dialog the report
    // stays, the save button is left alone, and the question returns the next time the test page
    // is left.
    if (ShowBox(this, question) == QMessageBox::Yes) RunSaveDialog();
    if (!report_) btSave->setEnabled(false);
}

void TfoTavrelMain::btSaveClick() {
    if (report_) RunSaveDialog();
    if (!report_) btSave->setEnabled(false);
}

// Needs a report: report_ is dereferenced without a check here, so callers test it first.
void TfoTavrelMain::RunSaveDialog() {
    // The dialog still opens: another file name can be typed there.
    if (const QString problem = PrepareResultFolder(); !problem.isEmpty()) Warn(this, problem);
    // The dialog gets a copy holding the folder actually in use. options_ keeps its empty
    // ResultFolder, so the default documents folder is not stored as if the user had chosen it.
    TAppOptions options = options_;
    options.ResultFolder = ResultFolder();
    TSaveTSTForm dialog(*report_, *memProtocol, options, archiveState_, programFolder_, this);
    if (dialog.exec() == QDialog::Accepted) report_.reset();  // saved
}

// ---- Settings page ----------------------------------------------------------------------------

void TfoTavrelMain::LoadSettingsPage() {
    // Replaces options_ and the controls with what is stored; edits not yet saved are lost. It
    // therefore runs at start and on entering the page, not while the page is in use.
    options_ = tavrel::LoadOptions();
    // Overrides whatever was stored, and the next save writes this value.
    options_.IntfKind = 1;
    ListComPorts();
    if (cbPortRs->count() > 0) cbPortRs->setCurrentIndex(0);
    edOrgCTOName->setText(Q(options_.OrgCTOName));
    edOrgCTOINN->setText(Q(options_.OrgCTOINN));
    edContactPhone->setText(Q(options_.ContactPhone));
    edContactEMail->setText(Q(options_.ContactEMail));
    edContactPerson->setText(Q(options_.ContactPerson));
    edResultFolder->setText(Q(options_.ResultFolder));
    // Shows, in the empty field, the folder that ResultFolder() falls back to.
    edResultFolder->setPlaceholderText(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // An empty name or a zero size means "not chosen" and leaves the present value alone.
    if (!options_.FontName.empty()) fontName_ = options_.FontName;
    if (options_.FontSize != 0) fontSize_ = options_.FontSize;
    ShowReportFont();
    // Must follow ListComPorts() and the selection of the first entry, both of which change the
    // edit text; the stored port has the last word.
    cbPortRs->setEditText(Q(options_.Port));  // shown even when the list lacks it
    cbSendEMail->setChecked(options_.SendEMail);
    cbSSL->setChecked(options_.SSL);
    xedPort->setText(QString::number(options_.SmtpPort));
    edHost->setText(Q(options_.Host));
    edUserId->setText(Q(options_.UserId));
    edPassword->setText(Q(options_.Password));
    edMsgTo->setText(Q(options_.MsgTo));
    edCAFile->setText(Q(options_.CAFile));
    cbFullDocs->setChecked(options_.FullDocuments);
    // Said once, at start; the stored password is kept until a new one is typed.
    if (starting_ && options_.PasswordUnreadable)
        Warn(this, QString::fromUtf8(tavrel::kPasswordUnreadableMessage));
}

void TfoTavrelMain::SaveSettingsPage() {
    options_.OrgCTOName = S(edOrgCTOName->text());
    options_.OrgCTOINN = S(edOrgCTOINN->text());
    options_.ContactPhone = S(edContactPhone->text());
    options_.ContactEMail = S(edContactEMail->text());
    options_.ContactPerson = S(edContactPerson->text());
    options_.ResultFolder = S(edResultFolder->text());
    options_.FontName = fontName_;
    options_.FontSize = fontSize_;
    const QString port = cbPortRs->currentText().trimmed();
    // A blank port field is stored as "COM1", so the port is never saved empty from here.
    options_.Port = port.isEmpty() ? "COM1" : S(port);
    options_.SendEMail = cbSendEMail->isChecked();
    options_.SSL = cbSSL->isChecked();
    bool number = false;
    const int smtpPort = xedPort->text().toInt(&number);  // pasted text may be anything
    // Text that is not a whole number gives 0: "465" is stored as 465, "465x" as 0.
    options_.SmtpPort = number ? smtpPort : 0;
    options_.Host = S(edHost->text());
    options_.UserId = S(edUserId->text());
    options_.Password = S(edPassword->text());
    options_.MsgTo = S(edMsgTo->text());
    options_.CAFile = S(edCAFile->text());
    tavrel::SaveOptions(options_);  // a failed write is not worth a box: the page still holds it
}

void TfoTavrelMain::ListComPorts() {
    // Clearing and refilling an editable combo box changes its edit text, so the text is kept
    // aside and put back. A port that is typed but not listed survives this way.
    const QString typed = cbPortRs->currentText();
    cbPortRs->clear();
    for (const usb::PortInfo& port : usb::ListSerialPorts()) {
        cbPortRs->addItem(Q(port.path));
        // Aliases follow their port as entries of their own, so either name can be picked.
        for (const std::string& alias : port.byId) cbPortRs->addItem(Q(alias));
    }
    cbPortRs->setEditText(typed);
}

void TfoTavrelMain::SpeedButton3Click() {
    // The dialog starts from the memo's font, overlaid with the name and size chosen so far.
    QFont current = memProtocol->font();
    if (!fontName_.empty()) current.setFamily(Q(fontName_));
    if (fontSize_ != 0) current.setPointSize(fontSize_);
    bool ok = false;
    const QFont chosen =
        QFontDialog::getFont(&ok, current, this, QString::fromUtf8("Шрифт для отчетов"));
    if (!ok) return;
    // Changes only the two fields and the label. The report texts take the font on leaving the
    // settings page, when SaveSettingsPage() copies it into options_ and ApplyMemoFont() uses it.
    fontName_ = S(chosen.family());
    // pointSize() is -1 for a font sized in pixels, which becomes 1 here; 300 becomes 255, the
    // most a uchar holds. The lower bound also keeps out 0, which stands for "not chosen".
    fontSize_ = uchar(std::clamp(chosen.pointSize(), 1, 255));
    ShowReportFont();
}

void TfoTavrelMain::ShowReportFont() {
    const QFont memo = memProtocol->font();
    // Whatever is not chosen is shown as the memo's present value, so the label names a complete
    // font.
    const QString name = fontName_.empty() ? memo.family() : Q(fontName_);
    const int size = fontSize_ != 0 ? fontSize_ : memo.pointSize();
    lblFont->setText(QStringLiteral("%1, %2").arg(name).arg(size));
}

void TfoTavrelMain::Button4Click() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, QString::fromUtf8("Папка для выгрузки данных"), QString());
    // A cancelled dialog returns an empty string and leaves the field alone. Otherwise a separator
    // is added: "/home/a" becomes "/home/a/".
    if (!folder.isEmpty())
        edResultFolder->setText(QDir::toNativeSeparators(folder) + QDir::separator());
}

void TfoTavrelMain::ApplyMemoFont() {
    for (QWidget* shown : {static_cast<QWidget*>(memProtocol), static_cast<QWidget*>(memProtocol1),
                           static_cast<QWidget*>(cardSummary)}) {
        // The card starts from the window's font and the two memos from their own, so a name or
        // size missing in options_ falls back to those.
        QFont font = shown == cardSummary ? this->font() : shown->font();
        if (!options_.FontName.empty()) font.setFamily(Q(options_.FontName));
        if (options_.FontSize != 0) font.setPointSize(options_.FontSize);
        shown->setFont(font);
    }
}

void TfoTavrelMain::btCAFileClick() {
    const QString file = QFileDialog::getOpenFileName(
        this, QString::fromUtf8("Сертификаты УЦ почтового сервера"), edCAFile->text(),
        QString::fromUtf8("Сертификаты (*.pem *.crt *.cer);;Все файлы (*)"));
    // Changes only the field; the path reaches options_ with the next SaveSettingsPage().
    if (!file.isEmpty()) edCAFile->setText(QDir::toNativeSeparators(file));
}

std::string TfoTavrelMain::ResultFolder() const {
    // A chosen folder is returned exactly as entered, with or without a final slash; the default
    // one always has it.
    if (!options_.ResultFolder.empty()) return options_.ResultFolder;
    return S(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)) + "/";
}

QString TfoTavrelMain::PrepareResultFolder() const {
    // An empty result means the folder is ready; otherwise the result is the message to show.
    // Callers decide whether to go on: the save dialog still opens, the archive download stops.
    const QString folder = Q(ResultFolder());
    if (QFileInfo(folder).isDir()) return {};
    // The documents folder of a fresh account may not exist yet: it is ours to make. A folder
    // the user chose is not made (it may lie on a disk that is not mounted now).
    if (options_.ResultFolder.empty()) {
        // mkpath() also creates missing parent folders.
        if (QDir().mkpath(folder)) return {};
        return QString::fromUtf8(
                   "Папка для результатов %1 не существует и не может быть "
                   "создана: укажите другую на странице \"Параметры\".")
            .arg(QDir::toNativeSeparators(QDir::cleanPath(folder)));
    }
    return QString::fromUtf8(
               "Папка для результатов %1 не найдена: подключите диск с ней или "
               "укажите другую на странице \"Параметры\".")
        .arg(QDir::toNativeSeparators(QDir::cleanPath(folder)));
}

// ---- Status bar and memo ----------------------------------------------------------------------

void TfoTavrelMain::rbI2CClick() {
    // Runs on each change of the port text, typed or picked, and once from PrepareDisplay() to
    // fill the panel at start.
    SetStatus(1, QString::fromUtf8("RS232, порт %1").arg(cbPortRs->currentText()));
}

void TfoTavrelMain::SetStatus(int panel, const QString& text) {
    // `panel` must be 0 or 1, as it indexes the array directly. The tooltip repeats the text.
    statusPanels_[panel]->setText(text);
    statusPanels_[panel]->setToolTip(text);
}

QString TfoTavrelMain::StatusText(int panel) const {
    // Unlike SetStatus(), accepts any number and answers an unknown panel with an empty string.
    return panel >= 0 && panel < 2 ? statusPanels_[panel]->text() : QString();
}

void TfoTavrelMain::MemoLine(const QString& text) {
    memProtocol->appendPlainText(text);
}

void TfoTavrelMain::RestProgressBar() {
    // Rewound and without a percentage: "0%" would read as a job that did nothing.
    ProgressBar1->setRange(0, 10);
    // reset() puts the value below the minimum, here -1 for the range 0 to 10, and Qt then shows
    // no text in the bar.
    ProgressBar1->reset();
}

void TfoTavrelMain::cbSaveArcClick() {
    // A running download keeps its abort button whatever the box says now.
    btBreak->setVisible(cbSaveArc->isChecked() || downloading_);
    // Full documents matter only when an archive is saved, and the choice is fixed while a
    // download runs. DownloadArchive() calls this method at its end, after clearing downloading_,
    // to bring both controls back in line with the box.
    cbFullDocs->setEnabled(cbSaveArc->isChecked() && !downloading_);
}

void TfoTavrelMain::cbFullDocsClick() {
    // Kept at once, as the technician's choice for the downloads to come.
    options_.FullDocuments = cbFullDocs->isChecked();
    // Writes the whole of options_, not just this flag; edits still only in the settings controls
    // are not included.
    tavrel::SaveOptions(options_);
}

// ---- Closing ----------------------------------------------------------------------------------

void TfoTavrelMain::closeEvent(QCloseEvent* event) {
    if (busy_) {
        // A download polled by this window: offer the abort and close once it has ended. The
        // test itself takes no input, so only the window system can ask meanwhile.
        if (pollTimer_ != nullptr) {
            // btBreakClick() asks first and sets abortRequested_ only if the user agrees. A
            // refusal therefore leaves closeAfterRun_ false and the window open.
            btBreakClick();
            closeAfterRun_ = abortRequested_;
        }
        // Refused in both cases: the run is still on the stack and uses this window's members.
        event->ignore();
        return;
    }
    // Returns without a question unless the archive library still reports a session in good order.
    btBreakClick();
    if (report_) {
        AskToSaveReport();
        // Dropped whatever the answer was, so closing continues without asking again.
        report_.reset();
    }
    WaitCursor wait;
    // Catches edits made on the settings page when the window is closed without changing pages
    // first.
    SaveSettingsPage();
    memProtocol->clear();
    connection_.reset();
    event->accept();
}

}  // namespace tavrel::shell
