#include "finishing.h"

#include "statstable.h"
#include "text/numberformat.h"
#include "text/textops.h"

using namespace Qt::StringLiterals;

namespace {

// A work the page shows as not public: its availability text begins with "not " in any letter case
// ("Not Visible", "Not available in any shape or size").
bool isNotPublic(const QString &saleable)
{
    return text::startsWithCi(saleable, u"not ");
}

} // namespace

void finishTable(StatsTable &table, bool includePrivate)
{
    if (table.rows() == 0)
        return;
    // The whole table is rewritten in one step: row by row removal would move every row behind it.
    QList<StatsTable::Row> rows = table.allRows();
    QList<StatsTable::Row> kept;
    kept.reserve(rows.size());
    for (StatsTable::Row &r : rows) {
        const qint64 sales = text::leadingCount(r[StatsTable::Sales]);
        const qint64 comments = text::leadingCount(r[StatsTable::Comments]);
        const qint64 favourtings = text::leadingCount(r[StatsTable::Favourtings]);
        const qint64 views = text::leadingCount(r[StatsTable::Views]);
        if (views < 1) {
            r[StatsTable::SalesPercent] = r[StatsTable::CommentsPercent] = r[StatsTable::FavourtingsPercent] =
                u"0.00%"_s;
        } else {
            const double v = double(views);
            r[StatsTable::SalesPercent] = text::percentPattern(double(sales), v);
            r[StatsTable::CommentsPercent] = text::percentPattern(double(comments), v);
            r[StatsTable::FavourtingsPercent] = text::percentPattern(double(favourtings), v);
        }
        if (includePrivate || !isNotPublic(r[StatsTable::Saleable]))
            kept.append(std::move(r));
    }
    table.replaceRows(std::move(kept));
}
