// SPDX-License-Identifier: MIT
#include "changesmodel.h"

#include "scan/statstable.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

namespace history {

namespace {

// Turns comparison rows into a table a view can show and sort. The static text functions serve
// both display and sorting: data() hands out the cell text, and sort() collates that same text for
// the title and state, while number columns go through a numeric key. The rows themselves are
// reordered, with no proxy or index map between, so a view's row number is a position in m_rows.
// Replacing the rows resets the model, whereas sorting is announced as a layout change that
// carries persistent indexes along.
QString signedText(const std::optional<qint64> &value)
{
    // Tests for a value, not for zero: a change of 0 shows as "0", a missing one as an empty cell.
    if (!value)
        return {};
    return *value > 0 ? u"+"_s + QString::number(*value) : QString::number(*value);
}

// The value a numeric column sorts by; a cell without a value sorts below every number.
double sortValue(const ChangeRow &row, int column)
{
    // Minus infinity lies below even the largest loss, so rows without a value come first
    // ascending and last descending.
    constexpr double none = -std::numeric_limits<double>::infinity();
    // A double holds whole numbers exactly up to 2^53; larger counts that round to the same double
    // tie and keep their order.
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
    : QAbstractTableModel(parent)
{
}

QString ChangesModel::headerText(int column)
{
    switch (column) {
    case Title:
        return u"Title"_s;
    case Sales:
        return u"Sales"_s;
    case SalesDelta:
        return u"\u0394 Sales"_s;
    case Comments:
        return u"Comments"_s;
    case CommentsDelta:
        return u"\u0394 Comments"_s;
    case Favourites:
        return u"Favourites"_s;
    case FavouritesDelta:
        return u"\u0394 Favourites"_s;
    case Views:
        return u"Views"_s;
    case ViewsDelta:
        return u"\u0394 Views"_s;
    case ViewsPerDay:
        return u"Views per day"_s;
    case State:
        return u"State"_s;
    default:
        return {};
    }
}

QString ChangesModel::cellText(const ChangeRow &row, int column)
{
    switch (column) {
    case Title:
        return row.title;
    case Sales:
        return QString::number(row.sales);
    case SalesDelta:
        return signedText(row.salesDelta);
    case Comments:
        return QString::number(row.comments);
    case CommentsDelta:
        return signedText(row.commentsDelta);
    case Favourites:
        return QString::number(row.favourites);
    case FavouritesDelta:
        return signedText(row.favouritesDelta);
    case Views:
        return QString::number(row.views);
    case ViewsDelta:
        return signedText(row.viewsDelta);
    case ViewsPerDay:
        // Two decimals with a point whatever the locale, and no plus sign: 2.5 gives "2.50".
        return row.viewsPerDay ? QString::number(*row.viewsPerDay, 'f', 2) : QString();
    case State:
        return stateText(row.state);
    default:
        return {};
    }
}

// Takes the rows in the order given and applies no sort. The reset invalidates persistent indexes,
// and pointers from changeRow() must not be used afterwards.
void ChangesModel::setRows(QList<ChangeRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// The pointer leads into m_rows, so it holds only until the next setRows() or sort(). A row out of
// range gives null.
const ChangeRow *ChangesModel::changeRow(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

int ChangesModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, hence 0 under a valid parent.
    return parent.isValid() ? 0 : int(std::min<qsizetype>(m_rows.size(), std::numeric_limits<int>::max()));
}

int ChangesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ChangesModel::data(const QModelIndex &index, int role) const
{
    // Also refuses an index past the current rows, which is what makes the unguarded at() below
    // sound.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChangeRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, index.column());
    case Qt::ToolTipRole:
        return index.column() == Title ? QVariant(plainTooltip(row.title)) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == Title || index.column() == State
            ? QVariant()
            : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant ChangesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers get no text, so no row numbers are shown.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return headerText(section);
    return {};
}

void ChangesModel::sort(int column, Qt::SortOrder order)
{
    // Column -1 is Qt's usual way to ask for no sorting; the present order stays and no signal
    // goes out.
    if (column < 0 || column >= ColumnCount)
        return;
    const qsizetype n = m_rows.size();
    // perm[i] is the old position of the row that goes to i. Only these numbers are sorted, so
    // rows move once, at the end.
    std::vector<qsizetype> perm(static_cast<size_t>(n));
    std::iota(perm.begin(), perm.end(), qsizetype(0));
    const bool descending = order == Qt::DescendingOrder;
    if (column == Title || column == State) {
        QLocale locale;
        // The C locale compares by code unit and ignores the collator's options, so case folding
        // and numeric order need a real language.
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English);
        QCollator collator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Digits compare as numbers: "Part 2" comes before "Part 10".
        collator.setNumericMode(true);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(static_cast<size_t>(n));
        for (const ChangeRow &r : m_rows)
            keys.push_back(collator.sortKey(cellText(r, column)));
        std::stable_sort(perm.begin(), perm.end(), [&](qsizetype a, qsizetype b) {
            // Descending swaps the operands instead of negating the result: equal rows then still
            // compare as equal, and the stable sort keeps their previous order in both directions.
            return descending ? keys[size_t(b)].compare(keys[size_t(a)]) < 0
                              : keys[size_t(a)].compare(keys[size_t(b)]) < 0;
        });
    } else {
        std::vector<double> keys(static_cast<size_t>(n));
        for (qsizetype i = 0; i < n; ++i)
            keys[size_t(i)] = sortValue(m_rows.at(i), column);
        std::stable_sort(perm.begin(), perm.end(), [&](qsizetype a, qsizetype b) {
            return descending ? keys[size_t(b)] < keys[size_t(a)] : keys[size_t(a)] < keys[size_t(b)];
        });
    }

    // Must come before the persistent indexes are read below: listeners may store their selection
    // or current cell as persistent indexes in answer to it.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<ChangeRow> sorted;
    sorted.reserve(n);
    // The inverse of perm, from old position to new. Keys 30, 10, 20 ascending give perm 1, 2, 0
    // and newPosition 2, 0, 1: the first row ends up last.
    std::vector<int> newPosition(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        // Each old position occurs once in perm, so no row is read after it was moved from.
        sorted.append(std::move(m_rows[perm[size_t(i)]]));
        newPosition[size_t(perm[size_t(i)])] = int(i);
    }
    m_rows = std::move(sorted);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    // Same column, new row: a selected work stays selected wherever it went.
    for (const QModelIndex &i : before)
        after.append(index(newPosition[size_t(i.row())], i.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace history
