// SPDX-License-Identifier: MIT
#include "changescolumns.h"

using namespace Qt::StringLiterals;

namespace history {

namespace {

QString signedText(const std::optional<qint64> &value)
{
    // No value gives an empty cell, which keeps it apart from a change of 0.
    if (!value)
        return {};
    // QString::number writes the minus itself, so only a value above zero needs its sign added.
    return *value > 0 ? u"+"_s + QString::number(*value) : QString::number(*value);
}

} // namespace

QString ChangesColumns::headerText(int column)
{
    // Chosen by the column's name and not by its position, so reordering the enum moves a header
    // together with its cells. A new column needs a case here and in cellText(), or it shows up
    // blank.
    switch (column) {
    case Title:
        return u"Title"_s;
    case Item:
        return u"Item"_s;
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

QString ChangesColumns::cellText(const ChangeRow &row, int column)
{
    switch (column) {
    case Title:
        return row.title;
    case Item:
        return row.address;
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
        // Two decimals with a point whatever the locale: a third of a view per day gives "0.33",
        // and a rate of zero gives "0.00", not an empty cell.
        return row.viewsPerDay ? QString::number(*row.viewsPerDay, 'f', 2) : QString();
    case State:
        return stateText(row.state);
    default:
        return {};
    }
}

} // namespace history
