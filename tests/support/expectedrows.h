/*
 * Builds two lists of rows of cell texts in the same shape, one computed from the market's account
 * data and one read out of a StatsTable, so a test can compare them directly.
 */
#pragma once

// The stats table the tool must show for a category of the sample market, made from the market's own
// account data: the ground truth the end-to-end tests compare every cell with.

#include "samplemarket.h"
#include "scan/statstable.h"
#include "text/numberformat.h"
#include "text/textops.h"

#include <QStringList>

inline QList<QStringList> expectedRows(const samplemarket::Account &account, const QString &category,
                                       const QString &siteRoot, bool includePrivate)
{
    using namespace Qt::StringLiterals;
    QList<QStringList> rows;
    const QList<samplemarket::Work> works = account.works(category);
    for (qsizetype i = 0; i < works.size(); ++i) {
        const samplemarket::Work &w = works[i];
        QString saleable = w.availability;
        // The fallbacks for unpublished writing and for other categories begin with "Not ", so the
        // filter below drops those works too unless includePrivate is set.
        if (text::isBlank(saleable)) {
            if (category == u"writing")
                saleable = w.unpublished ? u"Not Visible"_s : u"Visible"_s;
            else
                saleable = u"Not available in any shape or size"_s;
        }
        // Row numbers come from the position in the unfiltered list, so a skipped work leaves a
        // gap: with the second of three dropped, the rows are 00001 and 00003.
        if (!includePrivate && text::startsWithCi(saleable, u"not "))
            continue;
        const qint64 views = w.hasViewsLine ? w.views : 0;
        // A work without a views line counts as 0 views, which gets the fixed text instead of a
        // division by zero.
        auto ratio = [views](qint64 n) {
            return views < 1 ? u"0.00%"_s : text::percentPattern(double(n), double(views));
        };
        // Cells must stand in StatsTable's column order, because tableRows reads them by column
        // index.
        rows.append({text::zeroPadded(i + 1, 5), w.title, text::zeroPadded(w.page, 3), siteRoot + w.editPath(),
                     saleable, text::zeroPadded(w.sales, 4), ratio(w.sales), text::zeroPadded(w.comments, 4),
                     ratio(w.comments), text::zeroPadded(w.favoritings, 4), ratio(w.favoritings),
                     text::zeroPadded(views, 4)});
    }
    return rows;
}

inline QList<QStringList> tableRows(const StatsTable &table)
{
    QList<QStringList> rows;
    for (qsizetype r = 0; r < table.rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < StatsTable::ColumnCount; ++c)
            cells << table.cell(r, c);
        rows.append(cells);
    }
    return rows;
}
