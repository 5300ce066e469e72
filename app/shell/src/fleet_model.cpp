/*
 * Presents the drives of the store as a sortable table with coloured verdicts, terms and archive
 * states. SetDrives turns each store row into a FleetRow, with its verdict and day counts worked
 * out for a given day, and sorts the rows. One table of columns drives the rest: each column has a
 * function that makes a whole cell from a row, and both data() and Sort() call it, so the text,
 * colour, tooltip and sort key of a figure come from one place. The chosen column and order are
 * kept in the model, so a new set of drives comes in already sorted.
 */
#include "tavrel/shell/fleet_model.h"

#include <QColor>
#include <algorithm>
#include <numeric>
#include <variant>

#include "store/export.h"
#include "tavrel/fleet_line.h"

namespace tavrel::shell {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The store's date-times are calendar seconds of the register's local time: a day is counted
// from 1970-01-01, Julian day 2440588, whatever this machine's zone.
constexpr std::int64_t kJulianDayOf1970 = 2440588;

// The first ten characters are the date: 86400 gives 1970-01-02.
QString IsoDate(std::int64_t seconds) {
    return Q(store::IsoDateTime(seconds).substr(0, 10));
}

// Light backgrounds under black text, so that the colour adds to the words and never replaces
// them.
enum class Tint { None, Good, Notice, Alarm, Quiet };

QColor Colour(Tint tint) {
    switch (tint) {
        case Tint::Good:
            return QColor(0xC8, 0xE6, 0xC9);  // green
        case Tint::Notice:
            return QColor(0xFF, 0xEC, 0x99);  // yellow
        case Tint::Alarm:
            return QColor(0xF4, 0xB4, 0xB4);  // red
        case Tint::Quiet:
            return QColor(0xDD, 0xDD, 0xDD);  // grey
        // Leads to an invalid colour, which data() does not ask for: it tests for None first.
        case Tint::None:
            break;
    }
    return {};
}

// Empty: the figure is not known; such cells go last whichever way a column is sorted.
using SortKey = std::variant<std::monostate, std::int64_t, QString>;

// The key is separate from the text so that numbers sort by value: 9 comes before 10, though as
// text it would not. A default Cell is a blank one of an unknown figure.
struct Cell {
    QString text;
    SortKey key;
    Tint tint = Tint::None;
    QString tip;
};

// An empty string counts as unknown, so such a row goes last and not first.
Cell Text(const std::string& s) {
    if (s.empty()) return {};
    return {Q(s), Q(s), Tint::None, {}};
}

// Zero is a known figure: it is shown as 0 and sorted as such. Only a missing value leaves the
// cell blank.
Cell Count(const std::optional<std::int64_t>& n) {
    if (!n) return {};
    return {QString::number(*n), *n, Tint::None, {}};
}

// The key keeps the full seconds, so two tests of one day show the same date and still sort by
// their time.
Cell Date(const std::optional<std::int64_t>& seconds) {
    if (!seconds) return {};
    return {IsoDate(*seconds), *seconds, Tint::None, {}};
}

// From the worst, so that sorting by the verdict brings the drives that need a technician first.
int Severity(Verdict v) {
    // The gap at 4 is used by VerdictCell for a test result that has no verdict, which puts it
    // between Unknown and Healthy.
    switch (v) {
        case Verdict::Faulty:
            return 0;
        case Verdict::NoLink:
            return 1;
        case Verdict::Remarks:
            return 2;
        case Verdict::Unknown:
            return 3;
        case Verdict::Healthy:
            return 5;
    }
    // Reached by a value outside the enumeration, ranked as Unknown.
    return 3;
}

Cell VerdictCell(const FleetRow& r) {
    const store::DriveRow& d = r.drive;
    // With no test result the title is still shown, but the empty key sends the drive to the end
    // in both orders.
    if (!d.lastResultCode) return {r.title, {}, Tint::None, {}};
    // Grey is the starting tint; the three lines below replace it for their verdicts, so NoLink,
    // Unknown and a result with no verdict remain grey. An empty verdict compares unequal to each
    // of them.
    Cell c{r.title, std::int64_t(r.verdict ? Severity(*r.verdict) : 4), Tint::Quiet, {}};
    if (r.verdict == Verdict::Healthy) c.tint = Tint::Good;
    if (r.verdict == Verdict::Remarks) c.tint = Tint::Notice;
    if (r.verdict == Verdict::Faulty) c.tint = Tint::Alarm;
    if (d.lastTestDate) c.tip = QString::fromUtf8("Тест %1").arg(IsoDate(*d.lastTestDate));
    if (!d.lastReasons.empty()) c.tip += QLatin1Char('\n') + Q(d.lastReasons);
    return c;
}

Cell ExpiryCell(const FleetRow& r) {
    if (!r.daysLeft) return {};
    Cell c = Count(r.daysLeft);
    // The limit for red is tested first: a count within both limits has to be red, not yellow.
    if (*r.daysLeft <= kExpiryNoticeDays)
        c.tint = Tint::Alarm;
    else if (*r.daysLeft <= kExpiryPlanDays)
        c.tint = Tint::Notice;
    // The wording changes below zero: -1 says that the term has expired, 0 still gives it as the
    // final date. The date is read without a test, so daysLeft may be set only where validTo is.
    c.tip =
        QString::fromUtf8(*r.daysLeft < 0 ? "Срок действия ФН истёк %1" : "Срок действия ФН до %1")
            .arg(IsoDate(*r.drive.validTo));
    return c;
}

Cell WaitingDaysCell(const FleetRow& r) {
    Cell c = Count(r.waitingDays);
    // waitingSince is read without a test, so it has to be present whenever waitingDays is.
    if (r.waitingDays)
        c.tip = QString::fromUtf8("Самый старый ждёт с %1").arg(IsoDate(*r.drive.waitingSince));
    return c;
}

// The latest archive download: its date, and whether it holds every document it was asked for.
Cell ArchiveCell(const FleetRow& r) {
    if (!r.drive.lastArchive) return {};
    // The key stays the time of the download; the word on completeness is added to the text alone
    // and has no part in the sorting.
    Cell c = Date(r.drive.lastArchive->file.writtenAt);
    c.text += QLatin1Char(' ') + QString::fromUtf8(r.drive.lastArchive->CompletenessWord());
    if (r.drive.lastArchive->Complete() == false) c.tint = Tint::Notice;
    return c;
}

// The documents kept, with the dates of the first and the last in the tooltip.
Cell DocumentsCell(const FleetRow& r) {
    // The number is not optional, so a drive with no documents shows 0 and sorts among the known
    // figures.
    Cell c = Count(std::int64_t(r.drive.documents));
    if (r.drive.firstDocument && r.drive.lastDocument)
        c.tip = QString::fromUtf8("Документы с %1 по %2")
                    .arg(IsoDate(*r.drive.firstDocument), IsoDate(*r.drive.lastDocument));
    return c;
}

using A = TFleetModel::Action;

// The columns of the table, in their order: a new figure of a drive is one more line here.
// The figures of the test open the drive's last report; those of its archive its documents.
struct Column {
    const char* title;  // broken into two lines where the column is narrower than its words
    const char* tip;    // what the column tells
    // Also picks the hint that ends the tooltip of each cell in the column.
    A action;
    bool number;  // right-aligned
    // A plain function pointer: the entries below may be lambdas only while they capture nothing,
    // so a cell depends on its row alone.
    Cell (*cell)(const FleetRow&);
};
// The order here is the order on the screen, and the page first sorts by column 0, the drive's
// number. ColumnOf looks a column up by its title, so a changed title changes what its callers
// must ask for.
const Column kColumns[] = {
    {"ФН", "Номер ФН", A::Documents, false, [](const FleetRow& r) { return Text(r.drive.fn); }},
    {"Вердикт", "Вердикт последнего теста", A::LastReport, false, VerdictCell},
    {"Срок,\nдн.", "Дней до конца срока действия ФН (меньше нуля — срок истёк)", A::LastReport,
     true, ExpiryCell},
    {"Ждут\nОФД", "Документов ждут отправки оператору", A::LastReport, true,
     [](const FleetRow& r) { return Count(r.drive.waitingCount); }},
    {"Ждут,\nдн.", "Дней ждёт самый старый из них", A::LastReport, true, WaitingDaysCell},
    {"Последний\nтест", "Дата последнего теста", A::LastReport, false,
     [](const FleetRow& r) { return Date(r.drive.lastTestDate); }},
    {"Маркировка", "Уведомлений о маркировке было в ФН при последней их выгрузке", A::LastReport,
     true,
     [](const FleetRow& r) {
         return r.drive.lastNotifications ? Count(r.drive.lastNotifications->expected) : Cell{};
     }},
    {"Выгрузка\nархива",
     "Последняя выгрузка архива в хранилище: дата и полная ли она (? — сохранена прежней версией "
     "программы)",
     A::Documents, false, ArchiveCell},
    {"Рег. номер\nККТ", "Регистрационный номер ККТ", A::LastReport, false,
     [](const FleetRow& r) { return Text(r.drive.regNumber); }},
    {"ИНН", "ИНН пользователя", A::LastReport, false,
     [](const FleetRow& r) { return Text(r.drive.userInn); }},
    {"Документов", "Документов ФН в хранилище", A::Documents, true, DocumentsCell},
};
constexpr int kColumnCount = int(std::size(kColumns));

QString ActionHint(A action) {
    return QString::fromUtf8(action == A::LastReport ? "Двойной щелчок — последний отчёт о тесте"
                                                     : "Двойной щелчок — документы этого ФН");
}

FleetRow Read(store::DriveRow d, QDate today) {
    // The day becomes seconds at its midnight with no time zone involved: 2 January 1970 is Julian
    // day 2440589, which gives 1 * 86400.
    const FleetLine f = ReadFleetLine(d, (today.toJulianDay() - kJulianDayOf1970) * 86400);
    FleetRow r;
    r.verdict = f.verdict;
    r.title = Q(f.title);
    r.daysLeft = f.daysLeft;
    r.waitingDays = f.waitingDays;
    // The row is moved last, after everything worked out from it has been taken.
    r.drive = std::move(d);
    return r;
}

}  // namespace

TFleetModel::TFleetModel(QObject* parent) : QAbstractTableModel(parent) {}

// The day counts are fixed here for the given day and do not change until the next call.
void TFleetModel::SetDrives(std::vector<store::DriveRow> drives, QDate today) {
    beginResetModel();
    rows_.clear();
    rows_.reserve(drives.size());
    for (store::DriveRow& d : drives) rows_.push_back(Read(std::move(d), today));
    // Sorted inside the reset, so views see just the final order. A reset drops the persistent
    // indexes, so they need no remapping as they do in sort().
    Sort();
    endResetModel();
}

// Titles are compared with their line break read as a space: "Срок, дн." finds the column written
// as "Срок,\nдн.". An unknown title gives -1.
int TFleetModel::ColumnOf(const QString& title) const {
    for (int c = 0; c < kColumnCount; ++c)
        if (title ==
            QString::fromUtf8(kColumns[c].title).replace(QLatin1Char('\n'), QLatin1Char(' ')))
            return c;
    return -1;
}

TFleetModel::Action TFleetModel::ActionOf(int column) const {
    return column >= 0 && column < kColumnCount ? kColumns[column].action : Action::LastReport;
}

// The table is flat: a valid parent is a cell, and cells have no children.
int TFleetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int TFleetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant TFleetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount) return {};
    const Column& column = kColumns[index.column()];
    switch (role) {
        case Qt::TextAlignmentRole:
            // The alignment goes out as a plain int, the form in which views read this role.
            return int(Qt::AlignVCenter | (column.number ? Qt::AlignRight : Qt::AlignLeft));
        case Qt::DisplayRole:
            // The cell is made anew for each role asked for; nothing is cached, so replaced rows
            // leave no stale text behind.
            return column.cell(Row(index.row())).text;
        case Qt::ToolTipRole: {
            const QString tip = column.cell(Row(index.row())).tip;
            return tip.isEmpty() ? ActionHint(column.action)
                                 : tip + QLatin1Char('\n') + ActionHint(column.action);
        }
        case Qt::BackgroundRole:
            if (const Tint tint = column.cell(Row(index.row())).tint; tint != Tint::None)
                return Colour(tint);
            return {};
        case Qt::ForegroundRole:  // black on the light colours, whatever the desktop's theme
            if (column.cell(Row(index.row())).tint != Tint::None) return QColor(Qt::black);
            return {};
        default:
            return {};
    }
}

QVariant TFleetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
    if (role == Qt::DisplayRole) return QString::fromUtf8(kColumns[section].title);
    if (role == Qt::ToolTipRole) return QString::fromUtf8(kColumns[section].tip);
    return {};
}

void TFleetModel::sort(int column, Qt::SortOrder order) {
    // A header with no sort column passes -1; the last order is then kept.
    if (column < 0 || column >= kColumnCount) return;
    sortColumn_ = column;
    sortOrder_ = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Persistent indexes, such as the selection, must follow their drives. Row numbers lose their
    // meaning once the rows move, so the drive's number is noted for each index before sorting and
    // looked up afterwards: a drive going from row 2 to row 0 turns index (2, 3) into (0, 3). This
    // needs drive numbers to be unique among the rows.
    std::vector<std::string> fns;
    for (const QModelIndex& i : before) fns.push_back(Row(i.row()).drive.fn);
    Sort();
    QModelIndexList after;
    for (std::size_t n = 0; n < fns.size(); ++n) {
        const auto at = std::find_if(rows_.begin(), rows_.end(),
                                     [&](const FleetRow& r) { return r.drive.fn == fns[n]; });
        after.push_back(index(int(at - rows_.begin()), before[int(n)].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TFleetModel::Sort() {
    // A negative column means that no order was chosen, and the rows stay as they were given.
    if (sortColumn_ < 0) return;
    const Column& column = kColumns[sortColumn_];
    // Each key is made once, not at every comparison, because making a cell builds its texts too.
    std::vector<SortKey> keys;
    keys.reserve(rows_.size());
    for (const FleetRow& r : rows_) keys.push_back(column.cell(r).key);
    // Positions are sorted instead of rows, so keys[a] and rows_[a] belong to the same drive
    // throughout the comparisons.
    std::vector<std::size_t> order(rows_.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    // Ties keep the drives in their numbers' order, so the table never shuffles between reads.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const bool emptyA = std::holds_alternative<std::monostate>(keys[a]);
        const bool emptyB = std::holds_alternative<std::monostate>(keys[b]);
        // Decided before the direction is looked at, which keeps the unknown last in both orders:
        // 5, empty, 9 sorted descending gives 9, 5, empty.
        if (emptyA != emptyB) return emptyB;
        // Descending swaps the operands rather than negating the result, so equal keys stay equal
        // and std::sort gets the strict ordering it requires.
        if (keys[a] != keys[b]) return descending ? keys[b] < keys[a] : keys[a] < keys[b];
        return rows_[a].drive.fn < rows_[b].drive.fn;
    });
    std::vector<FleetRow> sorted;
    sorted.reserve(rows_.size());
    // The rows are moved out one by one in the new order, which leaves rows_ hollow until the
    // assignment below.
    for (std::size_t i : order) sorted.push_back(std::move(rows_[i]));
    rows_ = std::move(sorted);
}

}  // namespace tavrel::shell
