// TArchivesModel: the documents a search of the archive store finds, as a table that takes them
// page by page (limit and offset) as the view scrolls on, so a large store is never read whole.
// Sorting by a column asks the store to order the search again.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "store/store.h"

namespace tavrel::shell {

class TArchivesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The columns, as `tavrel-cli store find` prints them.
    enum Column { kFn, kNumber, kType, kDateTime, kShift, kFiscalSign, kTotal, kConfirmed, kColumns };

    explicit TArchivesModel(QObject* parent = nullptr);

    // The store searched (not owned); null empties the table.
    void SetStore(store::Store* store);
    // Rows taken from the store at a time (200 by default).
    void SetPageSize(std::size_t rows) { pageSize_ = rows == 0 ? 1 : rows; }
    // A new search (its order, limit and offset are the model's): the first page. False when
    // the store failed; Error() says why and the table is empty.
    bool Search(const store::DocumentQuery& query);
    // The search shown, in its current order, without limit and offset.
    const store::DocumentQuery& Query() const { return query_; }
    const store::DocumentRow& Row(int row) const { return rows_[std::size_t(row)]; }
    const QString& Error() const { return error_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // A search or a further page failed (the store's message).
    void failed(const QString& message);

private:
    bool FetchPage();

    store::Store* store_ = nullptr;
    store::DocumentQuery query_;
    std::vector<store::DocumentRow> rows_;
    std::size_t pageSize_ = 200;
    bool atEnd_ = true;
    QString error_;
};

}  // namespace tavrel::shell
