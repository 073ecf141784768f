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
    // Negative infinity and not 0, because a change can itself be zero or negative: a work that
    // lost 3 favourites still sorts above one whose change is unknown. sort() uses the same value
    // for works without a trend.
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
    // The text columns and Trend don't get here: sort() takes them in branches of their own before
    // it falls back to this function.
    default:
        return 0;
    }
}

} // namespace

ChangesModel::ChangesModel(QObject *parent)
    : SortableTableModel(parent)
{
}

// The lines in m_lines are left alone: they are keyed by address and not by row, so trends set
// earlier fit the new rows at once. The reset drops the view's selection and its persistent
// indexes.
void ChangesModel::setRows(QList<ChangeRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ChangesModel::setTrends(history::Trends trends)
{
    m_trends = std::move(trends);
    makeLines();
}

void ChangesModel::setMeasure(history::Measure measure)
{
    if (measure == m_measure)
        return;
    m_measure = measure;
    makeLines();
}

// Works out a line for every work in the trends, not only for those in the rows, so rows and
// trends may be set in either order. Clearing first drops works the new trends no longer hold, and
// also ends the life of any pointer trendLine() gave out earlier.
void ChangesModel::makeLines()
{
    m_lines.clear();
    m_lines.reserve(m_trends.works.size());
    for (auto it = m_trends.works.cbegin(); it != m_trends.works.cend(); ++it)
        m_lines.insert(it.key(), history::trendLine(m_trends.scans, it.value(), m_measure));
    // Without rows the last index would be for row -1, so the cells are announced only when there
    // are some. The header is announced regardless, since its tooltip names the measure and the
    // number of scans.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, Trend), index(rowCount() - 1, Trend));
    emit headerDataChanged(Qt::Horizontal, Trend, Trend);
}

// Looks the line up by the row's address, so it stays right after a sort has moved the rows. Use
// the pointer at once: the next setTrends() or change of measure rebuilds the hash it points into.
const history::TrendLine *ChangesModel::trendLine(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    const auto it = m_lines.constFind(m_rows.at(row).address);
    return it == m_lines.cend() ? nullptr : &*it;
}

// Null for a row out of range. The pointer goes into m_rows, so don't keep it over a setRows() or
// a sort.
const ChangeRow *ChangesModel::changeRow(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

int ChangesModel::rowCount(const QModelIndex &parent) const
{
    // A table has no children, so a valid parent has no rows. The size is capped because the
    // model's interface counts in int while the list counts in qsizetype.
    return parent.isValid() ? 0 : int(std::min<qsizetype>(m_rows.size(), std::numeric_limits<int>::max()));
}

int ChangesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ViewColumnCount;
}

QVariant ChangesModel::data(const QModelIndex &index, int role) const
{
    // Turns away invalid indexes, indexes of other models and rows past the end, which the
    // unchecked m_rows.at() below depends on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChangeRow &row = m_rows.at(index.row());
    // Trend lies past the exported columns, so it is answered in full here and never reaches
    // cellText().
    if (index.column() == Trend) {
        const history::TrendLine *line = trendLine(index.row());
        switch (role) {
        // What a screen reader says of the cell is its figures, which its tooltip shows too.
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole:
            return line ? history::trendText(*line, m_measure) : QString();
        case TrendRole:
            return line ? QVariant::fromValue(line->perDay) : QVariant();
        default:
            return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, index.column());
    case Qt::ToolTipRole:
        if (index.column() == Item)
            return plainTooltip(row.address);
        return index.column() == Title ? QVariant(plainTooltip(row.title)) : QVariant();
    case Qt::TextAlignmentRole:
        // The text columns return no alignment and so keep the view's default; the numbers line up
        // on the right.
        return index.column() == Title || index.column() == Item || index.column() == State
            ? QVariant()
            : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant ChangesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (section == Trend) {
        if (role == Qt::DisplayRole)
            return u"Trend"_s;
        if (role == Qt::ToolTipRole)
            return u"%1 per day over the last %2 scans"_s.arg(history::measureCaption(m_measure))
                .arg(m_trends.scans.size());
        return {};
    }
    if (role == Qt::DisplayRole)
        return headerText(section);
    return {};
}

void ChangesModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ViewColumnCount)
        return;
    const bool descending = order == Qt::DescendingOrder;
    std::vector<qsizetype> rowOrder;
    if (column == Trend) {
        // By the change, works of equal change in title order whichever way: the titles' order first,
        // then a stable sort by the change on top of it.
        QList<QString> titles;
        titles.reserve(m_rows.size());
        for (const ChangeRow &r : std::as_const(m_rows))
            titles.append(r.title);
        // Example: rows C, A, B with changes 5, 1, 5. byTitle is {1, 2, 0}, so the keys in title
        // order are {1, 5, 5}. Descending, byChange is {1, 2, 0}, positions in byTitle and not
        // rows; mapping them back gives rows {2, 0, 1}: B, C, A. The titles are ordered ascending
        // even here, which is what keeps B before C.
        const std::vector<qsizetype> byTitle = orderByTexts(titles, false);
        std::vector<double> keys;
        keys.reserve(byTitle.size());
        for (const qsizetype i : byTitle) {
            const history::TrendLine *line = trendLine(int(i));
            keys.push_back(line && line->change ? *line->change : -std::numeric_limits<double>::infinity());
        }
        const std::vector<qsizetype> byChange = orderByNumbers(keys, descending);
        rowOrder.reserve(byChange.size());
        for (const qsizetype i : byChange)
            rowOrder.push_back(byTitle[size_t(i)]);
    } else if (column == Title || column == Item || column == State) {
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
    // Each branch leaves the old row numbers in their new order. m_lines needs no such step, being
    // keyed by address.
    reorderRows(m_rows, rowOrder);
}

// ChangesHeaderModel asks this to choose the first click's direction. A new numeric column has to
// be added here as well as in sortValue().
bool ChangesModel::isCountColumn(int column)
{
    static const QList<int> counts = {Sales, SalesDelta, Comments, CommentsDelta, Favourites, FavouritesDelta,
        Views, ViewsDelta, ViewsPerDay, Trend};
    return counts.contains(column);
}
