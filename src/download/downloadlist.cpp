// SPDX-License-Identifier: MIT
#include "downloadlist.h"

#include "scan/statstable.h"

#include <algorithm>
#include <limits>

// Keeps a run's items and their ticks as a flat Qt list model, so a view and a download run work
// on the same data. A tick set in a view arrives through setData(), which hands it to setTicked();
// other code calls setTicked() itself, and either way dataChanged tells the views. An item number
// outside the list is accepted and treated as absent. A refill swaps the contents inside a model
// reset, so indexes taken before it must not be used after it.
void DownloadList::refill(const StatsTable &table, bool writing)
{
    beginResetModel();
    m_items.clear();
    if (writing) {
        const qsizetype n = table.rows();
        m_items.reserve(n);
        for (qsizetype r = 0; r < n; ++r)
            m_items.append({table.cell(r, StatsTable::Item), false});
    }
    endResetModel();
}

QString DownloadList::text(qsizetype item) const
{
    return item >= 0 && item < m_items.size() ? m_items[item].address : QString();
}

bool DownloadList::isTicked(qsizetype item) const
{
    return item >= 0 && item < m_items.size() && m_items[item].ticked;
}

void DownloadList::setTicked(qsizetype item, bool ticked)
{
    // A tick that already has the wanted value ends here too, so views hear only of real changes.
    if (item < 0 || item >= m_items.size() || m_items[item].ticked == ticked)
        return;
    m_items[item].ticked = ticked;
    const QModelIndex i = index(int(item));
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

void DownloadList::setAllTicked(bool ticked)
{
    // With no rows, index(rowCount() - 1) would ask for row -1, so an empty list sends no signal.
    if (m_items.isEmpty())
        return;
    for (Item &item : m_items)
        item.ticked = ticked;
    emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
}

qsizetype DownloadList::tickedCount() const
{
    return std::count_if(m_items.cbegin(), m_items.cend(), [](const Item &i) { return i.ticked; });
}

int DownloadList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(std::min<qsizetype>(m_items.size(), std::numeric_limits<int>::max()));
}

QVariant DownloadList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Item &item = m_items[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return item.address;
    case Qt::CheckStateRole:
        return item.ticked ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool DownloadList::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Only Qt::Checked ticks the item; another value, Qt::PartiallyChecked included, unticks it.
    setTicked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags DownloadList::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}
