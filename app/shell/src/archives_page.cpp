// The page "Архивы": its controls, the store it opens, the search and the document shown.
#include "tavrel/shell/archives_page.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include "archive_export_job.h"
#include "make_widget.h"
#include "store_read_job.h"
#include "dokar/tlv_render.h"
#include "store/export.h"
#include "tavrel/shell/archives_model.h"
#include "tavrel/shell/fleet_model.h"
#include "tavrel/shell/wait_cursor.h"
#include "tavrel/store_search.h"

namespace tavrel::shell {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The document types a search may name, in the order of a drive's life.
constexpr ushort kDocumentTypes[] = {1, 11, 2, 3, 31, 4, 41, 5, 21, 6};

}  // namespace

bool TArchivesPage::SameLocation(const store::Location& a, const store::Location& b) {
    return a.engine == b.engine && a.target == b.target && a.password == b.password;
}

TArchivesPage::TArchivesPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ArchivesPage"));
    BuildControls();
}

TArchivesPage::~TArchivesPage() = default;

QTableView* TArchivesPage::RowsTable(const char* name, QAbstractItemModel* model, int sortColumn) {
    auto* table = Make<QTableView>(name, this);
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->setWordWrap(false);
    // One line a row, the same height for all: no row is measured, however many there are.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setSortIndicator(sortColumn, Qt::AscendingOrder);
    table->setSortingEnabled(true);
    return table;
}

void TArchivesPage::BuildControls() {
    edFnNumber = Make<QLineEdit>("edFnNumber", this);
    edFnNumber->setPlaceholderText(QString::fromUtf8("номер ФН"));
    edDocNumber = Make<QLineEdit>("edDocNumber", this);
    edFiscalSign = Make<QLineEdit>("edFiscalSign", this);
    cbDocType = Make<QComboBox>("cbDocType", this);
    cbDocType->addItem(QString::fromUtf8("Все"), -1);
    // As wide as the other fields; the open list shows the long names whole.
    cbDocType->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbDocType->setMinimumContentsLength(12);
    for (ushort type : kDocumentTypes)
        cbDocType->addItem(
            QStringLiteral("%1 %2").arg(type).arg(
                Q(store::DocumentTypeName(type, dokar::DefaultTagDictionary()))),
            int(type));
    edDateFrom = Make<QLineEdit>("edDateFrom", this);
    edDateTo = Make<QLineEdit>("edDateTo", this);
    for (QLineEdit* date : {edDateFrom, edDateTo})
        date->setPlaceholderText(QString::fromUtf8("16.12.2026"));
    edTotal = Make<QLineEdit>("edTotal", this);
    edTotal->setPlaceholderText(QString::fromUtf8("1500.50"));
    edWords = Make<QLineEdit>("edWords", this);
    edWords->setPlaceholderText(QString::fromUtf8("слова текста документа"));
    btFind = Make<QPushButton>("btFind", this, QString::fromUtf8("Найти"));
    btFind->setDefault(true);
    btExport = Make<QPushButton>("btExport", this, QString::fromUtf8("Выгрузить..."));
    btExport->setToolTip(QString::fromUtf8("Все найденные документы в файл JSON Lines, CSV или XLSX"));

    auto* fields = new QGridLayout;
    auto label = [&](const char* text, QWidget* buddy, int row, int column) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setBuddy(buddy);
        fields->addWidget(l, row, column);
        fields->addWidget(buddy, row, column + 1);
    };
    label("&ФН:", edFnNumber, 0, 0);
    label("Ф&Д:", edDocNumber, 0, 2);
    label("Ф&П:", edFiscalSign, 0, 4);
    label("Дата &с:", edDateFrom, 1, 0);
    label("п&о:", edDateTo, 1, 2);
    label("С&умма:", edTotal, 1, 4);
    label("&Тип:", cbDocType, 2, 0);
    auto* words = new QLabel(QString::fromUtf8("С&лова:"), this);
    words->setBuddy(edWords);
    fields->addWidget(words, 2, 2);
    fields->addWidget(edWords, 2, 3, 1, 3);  // over the columns of two fields
    for (int column : {1, 3, 5}) fields->setColumnStretch(column, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btFind);
    buttons->addWidget(btExport);
    auto* top = new QHBoxLayout;
    top->addLayout(fields, 1);
    top->addLayout(buttons);

    lblMessage = Make<QLabel>("lblMessage", this);
    lblMessage->setWordWrap(true);
    lblMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);

    fleet_ = new TFleetModel(this);
    tblDrives = RowsTable("tblDrives", fleet_, 0);
    tblDrives->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblDrives->horizontalHeader()->setStretchLastSection(true);
    model_ = new TArchivesModel(this);
    tblDocuments = RowsTable("tblDocuments", model_, TArchivesModel::kFn);

    memDocument = Make<QPlainTextEdit>("memDocument", this);
    memDocument->setReadOnly(true);
    memDocument->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memDocument->setLineWrapMode(QPlainTextEdit::NoWrap);

    pbExport = Make<QProgressBar>("pbExport", this);
    pbExport->setRange(0, 0);  // the count is not known before the end
    pbExport->hide();
    btStopExport = Make<QPushButton>("btStopExport", this, QString::fromUtf8("Прервать выгрузку"));
    btStopExport->hide();

    auto* documents = new QSplitter(Qt::Horizontal, this);
    documents->addWidget(tblDocuments);
    documents->addWidget(memDocument);
    // The table's columns whole on a 1366-pixel screen, the document's lines beside them.
    documents->setSizes({600, 400});
    auto* parts = new QSplitter(Qt::Vertical, this);
    parts->addWidget(tblDrives);
    parts->addWidget(documents);
    parts->setSizes({200, 300});  // a dozen drives in sight, and the documents below
    auto* exportRow = new QHBoxLayout;
    exportRow->addWidget(pbExport, 1);
    exportRow->addWidget(btStopExport);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lblMessage);
    layout->addWidget(parts, 1);
    layout->addLayout(exportRow);

    exportTimer_ = new QTimer(this);
    exportTimer_->setInterval(250);
    connect(exportTimer_, &QTimer::timeout, this, &TArchivesPage::ShowExportProgress);
    connect(btFind, &QPushButton::clicked, this, &TArchivesPage::Find);
    for (QLineEdit* edit : {edFnNumber, edDocNumber, edFiscalSign, edDateFrom, edDateTo, edTotal, edWords})
        connect(edit, &QLineEdit::returnPressed, this, &TArchivesPage::Find);
    connect(btExport, &QPushButton::clicked, this, &TArchivesPage::btExportClick);
    connect(btStopExport, &QPushButton::clicked, this, [this] {
        if (export_) export_->Stop();
    });
    connect(tblDocuments->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TArchivesPage::ShowDocument);
    connect(tblDrives, &QTableView::doubleClicked, this, &TArchivesPage::DriveChosen);
    connect(model_, &QAbstractItemModel::modelReset, memDocument, &QPlainTextEdit::clear);
    connect(model_, &TArchivesModel::failed, this,
            [this](const QString& message) { ShowMessage(message, true); });
    // The count shown follows the pages the table has taken.
    connect(model_, &QAbstractItemModel::rowsInserted, this, &TArchivesPage::ShowCount);
}

void TArchivesPage::Open(const store::Location& location) {
    if (store_ && SameLocation(location, location_)) {
        ReadDrives();  // files kept since the page was last shown
        return;
    }
    WaitCursor wait;
    model_->SetStore(nullptr);
    store_.reset();
    memDocument->clear();
    fleet_->SetDrives({});
    location_ = location;
    std::string error;
    store_ = store::Store::Open(location, error);
    for (QWidget* control : {static_cast<QWidget*>(btFind), static_cast<QWidget*>(btExport)})
        control->setEnabled(store_ != nullptr);
    if (!store_) {
        ShowMessage(QString::fromUtf8("Хранилище архивов недоступно: %1").arg(Q(error)), true);
        return;
    }
    model_->SetStore(store_.get());
    ReadDrives();
    Find();
}

QString TArchivesPage::Message() const {
    return lblMessage->text();
}

void TArchivesPage::ShowMessage(const QString& text, bool error) {
    lblMessage->setText(text);
    lblMessage->setStyleSheet(error ? QStringLiteral("color: #b00020;") : QString());
}

bool TArchivesPage::Find() {
    if (!store_) return false;
    store::DocumentQuery query;
    auto bad = [&](const char* what, const QLineEdit* edit) {
        ShowMessage(QString::fromUtf8("%1, а не «%2»").arg(QString::fromUtf8(what), edit->text()),
                    true);
        return false;
    };
    auto text = [](const QLineEdit* edit) { return edit->text().trimmed().toStdString(); };
    if (!text(edFnNumber).empty()) query.fn = text(edFnNumber);
    if (!text(edFnNumber).empty() && !keeping::IsDriveNumber(text(edFnNumber)))
        return bad("Номер ФН — это до 16 цифр", edFnNumber);
    if (!text(edDocNumber).empty() &&
        !(query.number = keeping::ParseWhole(text(edDocNumber), keeping::kMaxDocumentNumber)))
        return bad("Номер ФД — это число от 0 до 4294967295", edDocNumber);
    if (!text(edFiscalSign).empty() &&
        !(query.fiscalSign = keeping::ParseWhole(text(edFiscalSign), keeping::kMaxFiscalSign)))
        return bad("ФП — это число от 0 до 4294967295", edFiscalSign);
    if (const int type = cbDocType->currentData().toInt(); type >= 0) query.type = ushort(type);
    if (!text(edDateFrom).empty() && !(query.from = keeping::ParseDateSeconds(text(edDateFrom), false)))
        return bad("Дата «с» — это дата с 1970 по 2105 год (16.12.2026 или 2026-12-16)", edDateFrom);
    if (!text(edDateTo).empty() && !(query.to = keeping::ParseDateSeconds(text(edDateTo), true)))
        return bad("Дата «по» — это дата с 1970 по 2105 год (16.12.2026 или 2026-12-16)", edDateTo);
    if (!text(edTotal).empty() && !(query.total = keeping::ParseKopecks(text(edTotal))))
        return bad("Сумма — это рубли с копейками (1500.50)", edTotal);
    query.text = edWords->text().trimmed().toStdString();

    WaitCursor wait;
    if (!model_->Search(query)) return false;  // the model's message is on the page
    tblDocuments->resizeColumnsToContents();   // of the first page: cheap, and the columns stay put
    // The rare long type names (a change of registration, the drive's closing) are cut short,
    // whole in their tooltips, rather than pushing the date and the sum out of sight.
    const int typeWidth =
        tblDocuments->fontMetrics().horizontalAdvance(
            QStringLiteral("2 ") + Q(store::DocumentTypeName(2, dokar::DefaultTagDictionary()))) +
        2 * tblDocuments->fontMetrics().averageCharWidth();
    if (tblDocuments->columnWidth(TArchivesModel::kType) > typeWidth)
        tblDocuments->setColumnWidth(TArchivesModel::kType, typeWidth);
    ShowCount();
    return true;
}

void TArchivesPage::ShowCount() {
    // The whole count is known only once the last page is in.
    const int rows = model_->rowCount();
    ShowMessage(model_->canFetchMore({}) ? QString::fromUtf8("Показано документов: %1").arg(rows)
                                         : QString::fromUtf8("Найдено документов: %1").arg(rows),
                false);
}

void TArchivesPage::ShowDocument(const QModelIndex& current) {
    memDocument->clear();
    if (!store_ || !current.isValid()) return;
    const store::DocumentRow& row = model_->Row(current.row());
    std::vector<uchar> record;
    if (!store_->Document(row.fn, row.facts.number, record)) {
        ShowMessage(Q(store_->Error().empty() ? "документа больше нет в хранилище" : store_->Error()),
                    true);
        return;
    }
    std::string text;
    dokar::RenderTlv(record, dokar::DefaultTagDictionary(), text);  // as `store show` prints it
    memDocument->setPlainText(Q(text));
    if (row.conflicts != 0)
        ShowMessage(QString::fromUtf8("Документ приходил ещё %1 раз(а) с другим содержимым; "
                                      "показан первый.")
                        .arg(row.conflicts),
                    true);
}

}  // namespace tavrel::shell
