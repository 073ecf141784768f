// SPDX-License-Identifier: MIT
#include "statstable.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Gives Qt views a flat table over the packed rows in m_rows and turns edits into model signals.
// Reads go through data or cell to StatsRows, which rebuilds the text of the cell asked for. Each
// change to the rows happens between a begin and an end call, or is followed by dataChanged, so
// that views and their indexes stay in step. Sorting works out an order from keys or texts, then
// rearranges the packed records.
struct ColumnInfo
{
    const char16_t *header;
    int widthTwips;
    bool numeric;
};

// Looked up by column number, so the entries must stay in the order of the Column enum.
constexpr ColumnInfo kColumns[StatsTable::ColumnCount] = {
    {u"Seq", 500, true},
    {u"Title", 3000, false},
    {u"Page", 500, true},
    {u"Item", 500, false},
    {u"Saleable", 3000, false},
    {u"Sales", 1000, true},
    {u"Sales%", 1000, true},
    {u"Comments", 1000, true},
    {u"Comments%", 1500, true},
    {u"Favourtings", 1000, true},
    {u"Favourtings%", 1500, true},
    {u"Views", 1000, true},
};

// Accepts 0 to 11; ColumnCount itself, 12, is refused, as it would read past the end of kColumns.
bool validColumn(int column)
{
    return column >= 0 && column < StatsTable::ColumnCount;
}

} // namespace

QString plainTooltip(const QString &text)
{
    // The wrapper makes Qt read the text as rich text, so the escaped characters show as
    // themselves. An empty text stays empty, so no tooltip appears.
    return text.isEmpty() ? text : QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

// --- The table ------------------------------------------------------------------------------------------

StatsTable::StatsTable(QObject *parent)
    : SortableTableModel(parent)
{
}

QString StatsTable::headerText(int column)
{
    return validColumn(column) ? QString::fromUtf16(kColumns[column].header) : QString();
}

int StatsTable::columnWidthTwips(int column)
{
    return validColumn(column) ? kColumns[column].widthTwips : 0;
}

bool StatsTable::isNumericColumn(int column)
{
    return validColumn(column) && kColumns[column].numeric;
}

int StatsTable::rowCount(const QModelIndex &parent) const
{
    // Qt's views count rows in int; a table beyond that is not shown whole, but nothing overflows.
    return parent.isValid() ? 0 : int(std::min<qsizetype>(m_rows.size(), std::numeric_limits<int>::max()));
}

int StatsTable::columnCount(const QModelIndex &parent) const
{
    // Cells have no children, so a valid parent has no columns.
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant StatsTable::data(const QModelIndex &index, int role) const
{
    // Refuses an index that is invalid, out of range or from another model, because
    // StatsRows::cell needs a row and column in the table.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole)
        return m_rows.cell(index.row(), index.column());
    // A tooltip that looks like markup is shown as rich text: a title from a page is escaped first.
    if (role == Qt::ToolTipRole && index.column() == Title)
        return plainTooltip(m_rows.cell(index.row(), Title));
    return {};
}

QVariant StatsTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && validColumn(section))
        return headerText(section);
    return {};
}

qsizetype StatsTable::appendRow(const QString &seq)
{
    const qsizetype at = m_rows.size();
    beginInsertRows({}, int(at), int(at));
    Row r;
    r[Seq] = seq;
    m_rows.append(r);
    endInsertRows();
    return at;
}

void StatsTable::appendRows(const QList<Row> &rows)
{
    // With no rows the range below would end before it starts, which beginInsertRows does not
    // allow.
    if (rows.isEmpty())
        return;
    const qsizetype at = m_rows.size();
    // The last row is inclusive: 25 rows added to 100 are announced as 100 to 124.
    beginInsertRows({}, int(at), int(at + rows.size() - 1));
    for (const Row &r : rows)
        m_rows.append(r);
    endInsertRows();
}

QString StatsTable::cell(qsizetype row, int column) const
{
    if (row < 0 || row >= m_rows.size() || !validColumn(column))
        return {};
    return m_rows.cell(row, column);
}

void StatsTable::setCell(qsizetype row, int column, const QString &text)
{
    if (row < 0 || row >= m_rows.size() || !validColumn(column))
        return;
    // An unchanged text sends no signal, so views don't repaint for nothing.
    if (m_rows.cell(row, column) == text)
        return;
    m_rows.setCell(row, column, text);
    const QModelIndex i = index(int(row), column);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

void StatsTable::removeRowAt(qsizetype row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows({}, int(row), int(row));
    m_rows.removeAt(row);
    endRemoveRows();
}

void StatsTable::clear()
{
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void StatsTable::replaceRows(const QList<Row> &rows)
{
    // The texts are packed before the reset begins, then moved in by the other overload.
    replaceRows(Rows(rows));
}

void StatsTable::replaceRows(Rows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void StatsTable::SortByColumn(int column)
{
    if (!validColumn(column))
        return;
    m_sorted = false;
    m_sortKey = column;
    // The direction belongs to the table, not the column: a first click on Sales sorts ascending,
    // and a click on Views next sorts descending.
    m_sortOrder = m_sortOrder == Ascending ? Descending : Ascending;
    m_sorted = true;
    sort(column, m_sortOrder == Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void StatsTable::sort(int column, Qt::SortOrder order)
{
    if (!validColumn(column))
        return;
    const qsizetype n = m_rows.size();
    const bool descending = order == Qt::DescendingOrder;
    // Keys are computed once per row, not once per comparison: sorting 100,000 rows stays quick.
    std::vector<qsizetype> rowOrder;
    if (isNumericColumn(column)) {
        const std::vector<double> keys = m_rows.numberKeys(column);
        rowOrder = orderByNumbers(keys, descending);
    } else {
        QList<QString> texts;
        texts.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            texts.append(m_rows.cell(i, column));
        rowOrder = orderByTexts(texts, descending);
    }
    // Only the packed records move. They refer to their texts by position and index, so the shared
    // blocks stay as they are.
    reorderRows(m_rows.m_packed, rowOrder);
    emit sortedBy(column, order);
}
