// SPDX-License-Identifier: MIT
#pragma once

#include "outputs/changescolumns.h"
#include "scan/sortabletablemodel.h"

#include <QList>

// The changes between two scans, one row per work, for the History tab's view. Every column sorts by
// its value: the counts and changes as numbers, the title, address and state as text.
class ChangesModel : public SortableTableModel, public history::ChangesColumns
{
    Q_OBJECT
public:
    explicit ChangesModel(QObject *parent = nullptr);

    // The rows in the order shown.
    void setRows(QList<history::ChangeRow> rows);
    const QList<history::ChangeRow> &changeRows() const { return m_rows; }
    const history::ChangeRow *changeRow(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QList<history::ChangeRow> m_rows;
};
