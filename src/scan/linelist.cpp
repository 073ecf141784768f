// SPDX-License-Identifier: MIT
#include "linelist.h"

#include <limits>

using namespace Qt::StringLiterals;

// Serves a list of strings as a two-column table whose first column is computed from the row, not
// stored. The list is replaced inside a model reset, so attached views drop their old indexes and
// read again.
void LineList::setLines(QStringList lines)
{
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

int LineList::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(std::min<qsizetype>(m_lines.size(), std::numeric_limits<int>::max()));
}

int LineList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant LineList::data(const QModelIndex &index, int role) const
{
    // The index check keeps m_lines.at() within the list.
    if (role != Qt::DisplayRole
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return index.column() == 0 ? QVariant(QString::number(index.row() + 1))
                               : QVariant(m_lines.at(index.row()));
}

QVariant LineList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return u"Seq"_s;
    if (section == 1)
        return u"Data"_s;
    return {};
}
