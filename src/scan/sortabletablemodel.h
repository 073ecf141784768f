// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <cstddef>
#include <utility>
#include <vector>

// A table model whose rows a header click sorts: the orders a column gives, and the move of the rows
// into one with the views' persistent indexes kept on their rows.
class SortableTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The row order that sorts `keys` (one number a row), stable: equal keys keep their order.
    static std::vector<qsizetype> orderByNumbers(const std::vector<double> &keys, bool descending);
    // The row order that sorts `texts` (one a row) as a person reads them: in the user's language
    // (English where none is set, since the C locale collates by code point), case ignored, numbers by
    // value. Stable. A collation key is made once per distinct text.
    static std::vector<qsizetype> orderByTexts(const QList<QString> &texts, bool descending);

protected:
    // Puts `rows` in `order` (order[i]: the position before of the row that goes to i) and tells the
    // views, whose persistent indexes follow their rows.
    template<typename Row> void reorderRows(QList<Row> &rows, const std::vector<qsizetype> &order)
    {
        const qsizetype n = rows.size();
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        QList<Row> sorted;
        sorted.reserve(n);
        std::vector<int> newPosition(static_cast<size_t>(n));
        for (qsizetype i = 0; i < n; ++i) {
            sorted.append(std::move(rows[order[size_t(i)]]));
            newPosition[size_t(order[size_t(i)])] = int(i);
        }
        rows = std::move(sorted);
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex &i : before)
            after.append(index(newPosition[size_t(i.row())], i.column()));
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
};
