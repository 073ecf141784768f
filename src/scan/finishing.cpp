// SPDX-License-Identifier: MIT
#include "finishing.h"

#include "site/availability.h"
#include "statstable.h"
#include "text/numberformat.h"
#include "text/textops.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kAhead = 8; // how many rows ahead the pass asks for the texts it reads

// A count per view in the "#0.00%" pattern; no count is the common case and costs no new text.
QString ratio(QStringView count, double views)
{
    const qint64 n = text::leadingCount(count);
    return n == 0 ? u"0.00%"_s : text::percentPattern(double(n), views);
}

void writeRatios(StatsTable::Row &r)
{
    const qint64 views = text::leadingCount(r[StatsTable::Views]);
    if (views < 1) {
        r[StatsTable::SalesPercent] = r[StatsTable::CommentsPercent] = r[StatsTable::FavourtingsPercent]
            = u"0.00%"_s;
        return;
    }
    const double v = double(views);
    r[StatsTable::SalesPercent] = ratio(r[StatsTable::Sales], v);
    r[StatsTable::CommentsPercent] = ratio(r[StatsTable::Comments], v);
    r[StatsTable::FavourtingsPercent] = ratio(r[StatsTable::Favourtings], v);
}

} // namespace

void finishTable(StatsTable &table, bool includePrivate)
{
    if (table.rows() == 0)
        return;
    // The whole table is rewritten in place, in one step and one pass: the rows that stay move up over
    // the ones that go, which get no ratios; row by row removal would move every row behind it, and a
    // copy of the rows would cost as much again.
    table.editRows([includePrivate](QList<StatsTable::Row> &rows) {
        auto kept = rows.begin();
        const auto end = rows.end();
        for (auto it = rows.begin(); it != end; ++it) {
            // Each cell's text lives in a block of its own: ask for a row's texts a few rows ahead, so
            // the pass does not wait on memory for every cell it reads.
            if (end - it > kAhead) {
                const StatsTable::Row &ahead = *(it + kAhead);
                for (const int c : {StatsTable::Saleable, StatsTable::Sales, StatsTable::Comments,
                         StatsTable::Favourtings, StatsTable::Views})
                    __builtin_prefetch(ahead[c].constData());
            }
            if (!includePrivate && isNotPublic((*it)[StatsTable::Saleable]))
                continue;
            writeRatios(*it);
            if (kept != it)
                *kept = std::move(*it);
            ++kept;
        }
        rows.erase(kept, rows.end());
    });
}
