// TFleetModel: every drive of the archive store at a glance, as `tavrel-cli store fleet` tells
// it — the latest test's verdict, the days of validity left (negative once expired), the
// documents waiting for the operator and how long the oldest has waited, counted to today —
// with what the store knows of the drive's archive beside it. The verdict and the days left are
// coloured as well as written; any column sorts. The columns come from one description, a line
// each.
#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <optional>
#include <vector>

#include "store/store.h"
#include "tavrel/drive_verdict.h"

namespace tavrel::shell {

// Validity shown yellow when fewer days than this are left (red from kExpiryNoticeDays down, as
// the verdict's remark): time to order the next drive.
inline constexpr long kExpiryPlanDays = 90;

// One drive with the figures read from its row, counted to a day.
struct FleetRow {
    store::DriveRow drive;
    std::optional<Verdict> verdict;  // none: no report, or one kept before verdicts were
    QString title;                   // the verdict in words (or the old report's code in words)
    std::optional<std::int64_t> daysLeft, waitingDays;
};

class TFleetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // What a double click on a column's cell asks for.
    enum class Action { LastReport, Documents };

    explicit TFleetModel(QObject* parent = nullptr);

    // The drives as the store lists them, counted to `today` (the local date), in the order last
    // asked for.
    void SetDrives(std::vector<store::DriveRow> drives, QDate today = QDate::currentDate());
    const FleetRow& Row(int row) const { return rows_[std::size_t(row)]; }
    // The column whose header says `title` (on one line); -1 when there is none.
    int ColumnOf(const QString& title) const;
    Action ActionOf(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Empty cells go last in either order; the verdict sorts from the worst.
    void sort(int column, Qt::SortOrder order) override;

private:
    void Sort();

    std::vector<FleetRow> rows_;
    int sortColumn_ = -1;  // the store's order (by drive) until one is asked for
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace tavrel::shell
