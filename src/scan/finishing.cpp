// SPDX-License-Identifier: MIT
#include "finishing.h"

#include "site/availability.h"
#include "statstable.h"

void finishTable(StatsTable &table, bool includePrivate)
{
    if (table.rows() == 0)
        return;
    // One step and one pass in place: the rows that stay move up over the ones that go; the ratios are
    // made from the counts whenever a cell is read, so the pass only marks them.
    table.editRows([includePrivate](StatsTable::Rows &rows) { rows.finish(includePrivate, isNotPublic); });
}
