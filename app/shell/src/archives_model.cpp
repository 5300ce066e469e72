#include "tavrel/shell/archives_model.h"

#include "dokar/tlv_dictionary.h"
#include "store/export.h"

namespace tavrel::shell {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QString Amount(std::uint64_t kopecks) {
    return QStringLiteral("%1.%2").arg(kopecks / 100).arg(kopecks % 100, 2, 10, QLatin1Char('0'));
}

}  // namespace

TArchivesModel::TArchivesModel(QObject* parent) : QAbstractTableModel(parent) {}

void TArchivesModel::SetStore(store::Store* store) {
    beginResetModel();
    store_ = store;
    rows_.clear();
    atEnd_ = true;
    endResetModel();
}

bool TArchivesModel::Search(const store::DocumentQuery& query) {
    const auto order = query_.order;
    const bool descending = query_.descending;
    query_ = query;
    query_.order = order;
    query_.descending = descending;
    query_.limit = 0;
    query_.offset = 0;
    beginResetModel();
    rows_.clear();
    atEnd_ = false;
    const bool ok = FetchPage();
    endResetModel();
    return ok;
}

bool TArchivesModel::FetchPage() {
    error_.clear();
    if (store_ == nullptr) {
        atEnd_ = true;
        return true;
    }
    store::DocumentQuery page = query_;
    page.limit = pageSize_;
    page.offset = rows_.size();
    std::vector<store::DocumentRow> rows;
    if (!store_->Find(page, rows)) {
        atEnd_ = true;
        error_ = Q(store_->Error());
        emit failed(error_);
        return false;
    }
    atEnd_ = rows.size() < pageSize_;
    if (rows.empty()) return true;
    const bool inserting = !rows_.empty();
    if (inserting) beginInsertRows({}, int(rows_.size()), int(rows_.size() + rows.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    if (inserting) endInsertRows();
    return true;
}

int TArchivesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int TArchivesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant TArchivesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const store::DocumentRow& row = rows_[std::size_t(index.row())];
    const auto& f = row.facts;
    if (role == Qt::TextAlignmentRole) {
        const bool number = index.column() == kNumber || index.column() == kShift ||
                            index.column() == kFiscalSign || index.column() == kTotal;
        return int(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role == Qt::ToolTipRole && row.conflicts != 0)
        return QString::fromUtf8("Документ приходил ещё %1 раз(а) с другим содержимым; показан "
                                 "первый.")
            .arg(row.conflicts);
    // A long type name may be cut in its column: whole here.
    if (role == Qt::ToolTipRole && index.column() == kType) return data(index, Qt::DisplayRole);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case kFn:
            return Q(row.fn);
        case kNumber:
            return f.number;
        case kType:
            return QStringLiteral("%1 %2").arg(f.type).arg(
                Q(store::DocumentTypeName(f.type, dokar::DefaultTagDictionary())));
        case kDateTime:
            if (!f.dateTime) return {};
            return Q(store::IsoDateTime(*f.dateTime).replace(10, 1, " ").substr(0, 16));
        case kShift:
            return f.shift ? QVariant(*f.shift) : QVariant();
        case kFiscalSign:
            return f.fiscalSign ? QVariant(qulonglong(*f.fiscalSign)) : QVariant();
        case kTotal:
            return f.total ? QVariant(Amount(*f.total)) : QVariant();
        case kConfirmed:
            return QString::fromUtf8(f.confirmed ? "да" : "нет") +
                   (row.conflicts != 0 ? QString::fromUtf8(" (есть расхождения)") : QString());
        default:
            return {};
    }
}

QVariant TArchivesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const names[kColumns] = {"ФН",    "ФД", "Тип",   "Дата и время",
                                                "Смена", "ФП", "Сумма", "Подтв."};
    return section >= 0 && section < kColumns ? QString::fromUtf8(names[section]) : QVariant();
}

void TArchivesModel::sort(int column, Qt::SortOrder order) {
    using O = store::DocumentQuery::Order;
    static const O orders[kColumns] = {O::Drive, O::Number,     O::Type,  O::DateTime,
                                       O::Shift, O::FiscalSign, O::Total, O::Confirmed};
    if (column < 0 || column >= kColumns) return;
    store::DocumentQuery query = query_;
    query_.order = orders[column];
    query_.descending = order == Qt::DescendingOrder;
    if (store_ != nullptr) Search(query);
}

bool TArchivesModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !atEnd_;
}

void TArchivesModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent)) FetchPage();
}

}  // namespace tavrel::shell
