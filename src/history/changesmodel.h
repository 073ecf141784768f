// SPDX-License-Identifier: MIT
#pragma once

#include "scan/sortabletablemodel.h"

#include "history/scans/comparison.h"

#include <QAbstractTableModel>
#include <QList>

namespace history {

// The changes between two scans, one row per work, for a view. Every column sorts by its value:
// the counts and changes as numbers, the title, address and state as text.
class ChangesModel : public SortableTableModel
{
    Q_OBJECT
public:
    enum Column {
        Title = 0,
        Item, // the work's address, which tells works of one title apart
        Sales,
        SalesDelta,
        Comments,
        CommentsDelta,
        Favourites,
        FavouritesDelta,
        Views,
        ViewsDelta,
        ViewsPerDay,
        State,
        ColumnCount
    };

    explicit ChangesModel(QObject *parent = nullptr);

    static QString headerText(int column);
    // The text a cell shows and the export writes: counts in decimal, changes with their sign
    // ("+12", "-3", "0"), views per day with two decimals; empty where a work has no value.
    static QString cellText(const ChangeRow &row, int column);

    void setRows(QList<ChangeRow> rows);
    const QList<ChangeRow> &changeRows() const { return m_rows; }
    const ChangeRow *changeRow(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QList<ChangeRow> m_rows;
};

} // namespace history
