// SPDX-License-Identifier: MIT
#pragma once

#include "history/historystore.h"
#include "site/category.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace session {

// What one category sold between two scans: the sales gained, by work, and the works that are new.
struct CategorySales
{
    Category category = Category::Art;
    QDateTime since; // when the earlier scan was taken
    qint64 sales = 0;
    struct Work
    {
        QString title;
        qint64 gained = 0;
    };
    QList<Work> works; // the works that sold, most first
    qint64 newWorks = 0;
    // The works that gained the most views, most first.
    QList<Work> rising;
};

CategorySales salesOf(const history::Comparison &comparison);

// "yesterday", "Monday" (within the week), or the day as 2024-01-31; "earlier today" for today.
QString dayWord(const QDate &day, const QDate &today);

// "Art: 3 sales since yesterday (Sunset over the Owl +2, Lanterns at Dusk +1); 2 new works".
QString salesLine(const CategorySales &sales, const QDate &today);

// "Since Monday: 14 sales, 3 new works, 2 works rising fastest: A, B": what the scans saved after
// `lastOpen` found, each category's latest scan against the last one before `lastOpen`. Empty when no
// scan was saved since, or nothing sold, came or rose.
QString sinceLastLooked(const history::HistoryStore &store, const QDateTime &lastOpen, const QDateTime &now);

} // namespace session
