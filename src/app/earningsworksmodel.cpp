// SPDX-License-Identifier: MIT
#include "earningsworksmodel.h"

#include "earnings/worklinker.h"

#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace earnings;

// Holds the rows behind a table view, each paired by position with its top product. setRows
// replaces them inside a model reset; text makes the localized cell text, sortValue the raw value
// to sort by, and data hands out one or the other by role. sort reorders the stored entries
// themselves, so a row number of the view, rowAt and topProductAt mean the same entry until the
// next sort or setRows.
void EarningsWorksModel::setRows(const QList<EarningsRow> &rows, const QStringList &topProducts)
{
    beginResetModel();
    m_entries.clear();
    m_entries.reserve(rows.size());
    // value() returns an empty string past the end, so a product list shorter than the rows leaves
    // the remaining rows without a product.
    for (qsizetype i = 0; i < rows.size(); ++i)
        m_entries.append({rows.at(i), topProducts.value(i)});
    endResetModel();
}

// The pointer leads into m_entries and holds until the next setRows or sort. The row of an invalid
// index, -1, gives null.
const EarningsRow *EarningsWorksModel::rowAt(int row) const
{
    return row >= 0 && row < m_entries.size() ? &m_entries.at(row).row : nullptr;
}

QString EarningsWorksModel::topProductAt(int row) const
{
    return row >= 0 && row < m_entries.size() ? m_entries.at(row).topProduct : QString();
}

int EarningsWorksModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int EarningsWorksModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString EarningsWorksModel::text(const Entry &e, int column) const
{
    const EarningsRow &r = e.row;
    switch (column) {
    case Title:
        return r.title;
    case Item:
        // A row of no single work says which it is where a work's address stands.
        return r.match == Match::Work ? r.item : matchText(r.match);
    case Units:
        return QLocale().toString(r.units);
    case Earnings:
        return localizedCents(r.earnings, QLocale());
    case Retail:
        return localizedCents(r.retail, QLocale());
    case LastSold:
        return QLocale().toString(r.lastSold, QLocale::ShortFormat);
    case Views:
        return r.match == Match::Work ? QLocale().toString(r.views) : QString();
    case EarningsPer1000Views:
        return localizedDecimal(r.earningsPer1000ViewsText(), QLocale());
    case TopProduct:
        return e.topProduct;
    default:
        return {};
    }
}

// Numbers and dates stay typed here, since as text "1,000" would come before "999". Title, Item
// and TopProduct fall through to their text.
QVariant EarningsWorksModel::sortValue(const Entry &e, int column) const
{
    const EarningsRow &r = e.row;
    switch (column) {
    case Units:
        return r.units;
    case Earnings:
        return r.earnings;
    case Retail:
        return r.retail;
    case LastSold:
        return r.lastSold;
    case Views:
        // The rows of no single work have no views: below every work's.
        return r.match == Match::Work ? r.views : qint64(-1);
    case EarningsPer1000Views:
        // 250 cents over 500 views sort as 500.0. Zero views would divide by zero, so such a row
        // gets -1, just under a viewed work that earned nothing (0.0).
        return r.match == Match::Work && r.views > 0 ? double(r.earnings) * 1000.0 / double(r.views) : -1.0;
    default:
        return text(e, column);
    }
}

QVariant EarningsWorksModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size() || index.column() >= ColumnCount)
        return {};
    const Entry &e = m_entries.at(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return text(e, column);
    case SortRole:
        return sortValue(e, column);
    case Qt::TextAlignmentRole:
        // LastSold lies inside the range of number columns, so it is taken out by name; a column
        // added between Units and EarningsPer1000Views is right-aligned too.
        if (column >= Units && column <= EarningsPer1000Views && column != LastSold)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ToolTipRole:
        if (column == Item && e.row.match == Match::SeveralWorks)
            return u"Two or more of your works have this title: its sales go to none of them."_s;
        if (column == Item && e.row.match == Match::NoWork)
            return u"No work in the history has this title: sold before your first scan, deleted, or never "
                   "scanned."_s;
        if (column == Title || column == Item)
            return text(e, column);
        return {};
    default:
        return {};
    }
}

QVariant EarningsWorksModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    // In the order of the Column enum, one for each: a new column needs its header at the same
    // place, or at() reads the wrong entry or runs past the end.
    static const QStringList headers = {u"Title"_s, u"Item"_s, u"Units"_s, u"Earnings"_s, u"Retail"_s,
        u"Last sold"_s, u"Views (latest scan)"_s, u"Earnings per 1,000 views"_s, u"Top product"_s};
    if (role == Qt::DisplayRole)
        return headers.at(section);
    // Counts, money and dates: the largest or latest first at the first click.
    if (role == Qt::InitialSortOrderRole)
        return int(section == Title || section == Item || section == TopProduct ? Qt::AscendingOrder
                                                                                : Qt::DescendingOrder);
    return {};
}

void EarningsWorksModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    // Sent before anything moves, so that listeners can still save their place by the old rows.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<qsizetype> order0(m_entries.size());
    for (qsizetype i = 0; i < order0.size(); ++i)
        order0[i] = i;
    // One key per entry, made once instead of at each comparison, and indexed by the old row, as
    // are `a` and `b` below.
    QList<QVariant> keys;
    keys.reserve(m_entries.size());
    for (const Entry &e : std::as_const(m_entries))
        keys.append(sortValue(e, column));
    const auto less = [&keys](qsizetype a, qsizetype b) {
        const QVariant &x = keys.at(a);
        const QVariant &y = keys.at(b);
        if (x.typeId() == QMetaType::QString)
            return x.toString().localeAwareCompare(y.toString()) < 0;
        return QVariant::compare(x, y) == QPartialOrdering::Less;
    };
    // Descending swaps the arguments instead of negating the result: rows with equal keys keep
    // their present order both ways, and the comparison stays strict, as the sort requires.
    std::stable_sort(order0.begin(), order0.end(),
        [&](qsizetype a, qsizetype b) { return order == Qt::AscendingOrder ? less(a, b) : less(b, a); });
    QList<Entry> sorted;
    sorted.reserve(m_entries.size());
    // The inverse of order0: with order0 = {2, 0, 1} the old row 2 comes first, and newRowOf is
    // {1, 2, 0}.
    QList<int> newRowOf(m_entries.size());
    for (qsizetype i = 0; i < order0.size(); ++i) {
        sorted.append(std::move(m_entries[order0.at(i)]));
        newRowOf[order0.at(i)] = int(i);
    }
    m_entries = std::move(sorted);
    // These indexes still carry old rows. Mapping them through newRowOf keeps a selection on its
    // entry instead of on its row number.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &i : before)
        after.append(index(newRowOf.at(i.row()), i.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
