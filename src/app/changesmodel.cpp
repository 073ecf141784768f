// SPDX-License-Identifier: MIT
#include "changesmodel.h"

#include "scan/statstable.h"

#include <QLocale>

#include <algorithm>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

using history::ChangeRow;

namespace {

// The value a numeric column sorts by; a cell without a value sorts below every number.
double sortValue(const ChangeRow &row, int column)
{
    constexpr double none = -std::numeric_limits<double>::infinity();
    const auto opt = [](const std::optional<qint64> &v) { return v ? double(*v) : none; };
    switch (column) {
    case ChangesModel::Sales:
        return double(row.sales);
    case ChangesModel::SalesDelta:
        return opt(row.salesDelta);
    case ChangesModel::Comments:
        return double(row.comments);
    case ChangesModel::CommentsDelta:
        return opt(row.commentsDelta);
    case ChangesModel::Favourites:
        return double(row.favourites);
    case ChangesModel::FavouritesDelta:
        return opt(row.favouritesDelta);
    case ChangesModel::Views:
        return double(row.views);
    case ChangesModel::ViewsDelta:
        return opt(row.viewsDelta);
    case ChangesModel::ViewsPerDay:
        return row.viewsPerDay ? *row.viewsPerDay : none;
    default:
        return 0;
    }
}

} // namespace

ChangesModel::ChangesModel(QObject *parent)
    : SortableTableModel(parent)
{
}

void ChangesModel::setRows(QList<ChangeRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

const ChangeRow *ChangesModel::changeRow(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

int ChangesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(std::min<qsizetype>(m_rows.size(), std::numeric_limits<int>::max()));
}

int ChangesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ChangesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChangeRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, index.column());
    case Qt::ToolTipRole:
        if (index.column() == Item)
            return plainTooltip(row.address);
        return index.column() == Title ? QVariant(plainTooltip(row.title)) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == Title || index.column() == Item || index.column() == State
            ? QVariant()
            : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant ChangesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return headerText(section);
    return {};
}

void ChangesModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    const bool descending = order == Qt::DescendingOrder;
    std::vector<qsizetype> rowOrder;
    if (column == Title || column == Item || column == State) {
        QList<QString> texts;
        texts.reserve(m_rows.size());
        for (const ChangeRow &r : std::as_const(m_rows))
            texts.append(cellText(r, column));
        rowOrder = orderByTexts(texts, descending);
    } else {
        std::vector<double> keys;
        keys.reserve(size_t(m_rows.size()));
        for (const ChangeRow &r : std::as_const(m_rows))
            keys.push_back(sortValue(r, column));
        rowOrder = orderByNumbers(keys, descending);
    }
    reorderRows(m_rows, rowOrder);
}
