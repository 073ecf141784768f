// SPDX-License-Identifier: MIT
#pragma once

#include "history/scans/comparison.h"

#include <QString>

namespace history {

// The columns of the changes between two scans, as the History tab shows them and the changes CSV
// writes them: one row per work.
struct ChangesColumns
{
    enum Column {
        Title = 0,
        Item, // the work's address, which tells works of one title apart
        Sales,
        SalesDelta,
        Comments,
        CommentsDelta,
        Favourites,
        FavouritesDelta,
        Views,
        ViewsDelta,
        ViewsPerDay,
        State,
        ColumnCount
    };

    static QString headerText(int column);
    // The text a cell shows and the export writes: counts in decimal, changes with their sign
    // ("+12", "-3", "0"), views per day with two decimals; empty where a work has no value.
    static QString cellText(const ChangeRow &row, int column);
};

} // namespace history
