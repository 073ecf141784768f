// SPDX-License-Identifier: MIT
#include "finishing.h"

#include "site/availability.h"
#include "statstable.h"
#include "text/numberformat.h"
#include "text/textops.h"

using namespace Qt::StringLiterals;

void finishTable(StatsTable &table, bool includePrivate)
{
    if (table.rows() == 0)
        return;
    // The whole table is rewritten in place, in one step: row by row removal would move every row
    // behind it, and a copy of the rows would cost as much again.
    table.editRows([includePrivate](QList<StatsTable::Row> &rows) {
        for (StatsTable::Row &r : rows) {
            const qint64 views = text::leadingCount(r[StatsTable::Views]);
            if (views < 1) {
                r[StatsTable::SalesPercent] = r[StatsTable::CommentsPercent]
                    = r[StatsTable::FavourtingsPercent] = u"0.00%"_s;
            } else {
                const double v = double(views);
                r[StatsTable::SalesPercent]
                    = text::percentPattern(double(text::leadingCount(r[StatsTable::Sales])), v);
                r[StatsTable::CommentsPercent]
                    = text::percentPattern(double(text::leadingCount(r[StatsTable::Comments])), v);
                r[StatsTable::FavourtingsPercent]
                    = text::percentPattern(double(text::leadingCount(r[StatsTable::Favourtings])), v);
            }
        }
        if (!includePrivate)
            rows.removeIf([](const StatsTable::Row &r) { return isNotPublic(r[StatsTable::Saleable]); });
    });
}
