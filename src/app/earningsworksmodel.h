// SPDX-License-Identifier: MIT
#pragma once

#include "earnings/earningsrows.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// The Earnings tab's table of works: one row per work of one currency, and one per Work text that
// belongs to several works or to none. Sorted by any column, counts and money as numbers.
class EarningsWorksModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        Title,
        Item,
        Units,
        Earnings,
        Retail,
        LastSold,
        Views,
        EarningsPer1000Views,
        TopProduct,
        ColumnCount
    };
    // The value a column sorts by: a number for counts and money, a date, or the text.
    static constexpr int SortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    // `topProducts` holds one product per row, in the order of `rows`.
    void setRows(const QList<earnings::EarningsRow> &rows, const QStringList &topProducts);
    // The row shown at `row`; null past the end.
    const earnings::EarningsRow *rowAt(int row) const;
    QString topProductAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct Entry
    {
        earnings::EarningsRow row;
        QString topProduct;
    };
    QVariant sortValue(const Entry &e, int column) const;
    QString text(const Entry &e, int column) const;

    QList<Entry> m_entries;
};
