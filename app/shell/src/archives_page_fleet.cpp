// The page "Архивы": the fleet of drives, read from the store in a worker thread, and what a
// double click on a drive asks for — its last report in the viewer, or its documents.
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include "store/export.h"
#include "store_read_job.h"
#include "tavrel/shell/archives_page.h"
#include "tavrel/shell/fleet_model.h"

namespace tavrel::shell {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

void TArchivesPage::ReadDrives() {
    if (!store_) return;
    if (drivesJob_) {
        drivesAgain_ = true;  // files kept since that read began
        return;
    }
    drivesAgain_ = false;
    drivesJob_ = StartRead([this](store::Store& s) { return s.Drives(drivesRead_); },
                           &TArchivesPage::DrivesRead);
}

std::unique_ptr<StoreReadJob> TArchivesPage::StartRead(std::function<bool(store::Store&)> read,
                                                       void (TArchivesPage::*ended)()) {
    // The queued call runs on the window's thread; a page destroyed first joins the job in its
    // destructor, and Qt drops the call.
    return std::make_unique<StoreReadJob>(location_, std::move(read), [this, ended] {
        QMetaObject::invokeMethod(this, ended, Qt::QueuedConnection);
    });
}

bool TArchivesPage::EndRead(std::unique_ptr<StoreReadJob>& job, bool& ok, std::string& error) {
    ok = job->Finish(error);
    const bool current = store_ && SameLocation(job->Location(), location_);
    job.reset();
    return current;
}

void TArchivesPage::DrivesRead() {
    if (!drivesJob_) return;
    bool ok = false;
    std::string error;
    const bool current = EndRead(drivesJob_, ok, error);
    std::vector<store::DriveRow> drives = std::move(drivesRead_);
    drivesRead_.clear();
    if (!current || drivesAgain_) {
        ReadDrives();
        return;
    }
    if (!ok) {
        ShowMessage(Q(error), true);
        return;
    }
    fleet_->SetDrives(std::move(drives));
    tblDrives->resizeColumnsToContents();
    emit drivesShown();
}

void TArchivesPage::DriveChosen(const QModelIndex& index) {
    if (!index.isValid() || !store_) return;
    const FleetRow& row = fleet_->Row(index.row());
    if (fleet_->ActionOf(index.column()) == TFleetModel::Action::Documents) {
        edFnNumber->setText(Q(row.drive.fn));
        Find();
        return;
    }
    if (row.drive.lastReport.empty()) {
        ShowMessage(QString::fromUtf8("Отчёта о тесте ФН %1 в хранилище нет").arg(Q(row.drive.fn)),
                    true);
        return;
    }
    reportWanted_ = row.drive;
    if (!reportJob_) ReadReport(reportWanted_);
}

void TArchivesPage::ReadReport(const store::DriveRow& drive) {
    reportDrive_ = drive;
    ShowMessage(QString::fromUtf8("Отчёт о тесте ФН %1 берётся из хранилища...").arg(Q(drive.fn)),
                false);
    reportJob_ = StartRead(
        [this, sha256 = drive.lastReport](store::Store& s) {
            // A report gone from the store (another bench's cleaning) is no failure of the store.
            return s.FileBytes(sha256, reportRead_) || s.Error().empty();
        },
        &TArchivesPage::ReportRead);
}

void TArchivesPage::ReportRead() {
    if (!reportJob_) return;
    bool ok = false;
    std::string error;
    const bool current = EndRead(reportJob_, ok, error);
    const std::vector<uchar> bytes = std::move(reportRead_);
    reportRead_.clear();
    if (!current) return;
    if (reportWanted_.fn != reportDrive_.fn ||
        reportWanted_.lastReport != reportDrive_.lastReport) {
        ReadReport(reportWanted_);  // another drive was chosen meanwhile
        return;
    }
    const QString fn = Q(reportDrive_.fn);
    if (!ok || bytes.empty()) {
        ShowMessage(ok ? QString::fromUtf8("Отчёта о тесте ФН %1 больше нет в хранилище").arg(fn)
                       : QString::fromUtf8("Отчёт о тесте ФН %1 не прочитан: %2").arg(fn, Q(error)),
                    true);
        return;
    }
    // The viewer opens files: the report goes into a folder of the window's own, named after
    // its drive and test day.
    if (!reports_) reports_ = std::make_unique<QTemporaryDir>();
    const QString day = reportDrive_.lastTestDate
                            ? Q(store::IsoDateTime(*reportDrive_.lastTestDate).substr(0, 10))
                            : QString();
    const QString file = reports_->filePath(
        fn + (day.isEmpty() ? QString() : QLatin1Char('_') + day) + QStringLiteral(".tst"));
    QFile out(file);
    if (!reports_->isValid() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) !=
            qint64(bytes.size()) ||
        !out.flush()) {
        ShowMessage(QString::fromUtf8("Отчёт о тесте ФН %1 не записан во временную папку: %2")
                        .arg(fn, reports_->isValid() ? out.errorString() : reports_->errorString()),
                    true);
        return;
    }
    out.close();
    ShowMessage(QString::fromUtf8("Отчёт о тесте ФН %1 открыт в окне просмотра").arg(fn), false);
    emit reportOpened(file);
}

}  // namespace tavrel::shell
