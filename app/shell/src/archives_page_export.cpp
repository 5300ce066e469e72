// The page "Архивы": the export of the documents found, in a worker thread with its progress.
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include "archive_export_job.h"
#include "tavrel/shell/archives_model.h"
#include "tavrel/shell/archives_page.h"

namespace tavrel::shell {

// A cancelled dialog returns an empty name, and then nothing starts.
void TArchivesPage::btExportClick() {
    const QString file = QFileDialog::getSaveFileName(
        this, QString::fromUtf8("Выгрузка найденных документов"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
            QStringLiteral("/documents.jsonl"),
        QString::fromUtf8("JSON Lines (*.jsonl);;CSV (*.csv);;Excel (*.xlsx)"));
    if (!file.isEmpty()) StartExport(file);
}

// Runs one export at a time; false means no open store or an export still running. The name's
// ending picks the format, whatever its case: a.XLSX gives Xlsx, while a.txt or a name with no
// ending gives JSON Lines. The job gets the location and the model's query, not the page's own
// store.
bool TArchivesPage::StartExport(const QString& file) {
    if (!store_ || export_) return false;
    const auto format = file.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)
                            ? keeping::ExportFormat::Csv
                        : file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)
                            ? keeping::ExportFormat::Xlsx
                            : keeping::ExportFormat::JsonLines;
    // The queued call runs on the window's thread; a page destroyed first stops and joins the
    // job in its destructor, and Qt drops the call.
    export_ = std::make_unique<ArchiveExportJob>(
        location_, model_->Query(), format, file.toStdString(),
        [this] { QMetaObject::invokeMethod(this, &TArchivesPage::ExportEnded, Qt::QueuedConnection); });
    btExport->setEnabled(false);
    pbExport->show();
    btStopExport->show();
    exportTimer_->start();
    ShowMessage(QString::fromUtf8("Выгрузка в %1...").arg(file), false);
    return true;
}

// The count is read while the worker is still running.
void TArchivesPage::ShowExportProgress() {
    if (export_)
        ShowMessage(QString::fromUtf8("Выгрузка... документов: %1").arg(export_->Count()), false);
}

void TArchivesPage::ExportEnded() {
    // export_ is the mark of a running export; without one there is nothing to finish.
    if (!export_) return;
    exportTimer_->stop();
    std::string error;
    // The result and the count must be taken before the reset below destroys the job.
    const bool written = export_->Finish(error);
    const std::size_t count = export_->Count();
    export_.reset();
    pbExport->hide();
    btStopExport->hide();
    // The store may have been replaced or failed to open while the export ran, so the button
    // follows store_ and is not simply enabled.
    btExport->setEnabled(store_ != nullptr);
    if (written)
        ShowMessage(QString::fromUtf8("Выгружено документов: %1").arg(count), false);
    else
        ShowMessage(QString::fromUtf8("Выгрузка не удалась: %1").arg(QString::fromStdString(error)),
                    true);
    // Emitted last, when export_ is empty and the controls are restored, so a listener may start
    // another export at once.
    emit exportEnded(written);
}

}  // namespace tavrel::shell
