// SPDX-License-Identifier: MIT
#include "earningscsvwriter.h"

using namespace Qt::StringLiterals;

namespace earnings {

namespace {

// Turns earnings rows into CSV. The overload for a path has saveTo() supply a device and passes it
// on to the overload for devices, which gives writeCsv() one callback for the header and one that
// fills a record from a row's index. headerTexts() and cells() must keep the same ten columns in
// the same order, as nothing here ties a cell to its heading.
void appendFields(CsvRecords &record, const QStringList &fields)
{
    for (const QString &text : fields)
        record.field(text);
}

} // namespace

QStringList EarningsCsvWriter::headerTexts()
{
    return {u"Title"_s, u"Item"_s, u"Match"_s, u"Currency"_s, u"Units"_s, u"Earnings"_s, u"Retail"_s,
        u"Last sold"_s, u"Views"_s, u"Earnings per 1000 views"_s};
}

QStringList EarningsCsvWriter::cells(const EarningsRow &row)
{
    // An invalid lastSold gives an empty cell, so the columns after it stay in place.
    return {row.title, row.item, matchText(row.match), row.currency, QString::number(row.units),
        centsText(row.earnings), centsText(row.retail),
        row.lastSold.isValid() ? row.lastSold.toString(Qt::ISODate) : QString(), row.viewsText(),
        row.earningsPer1000ViewsText()};
}

bool EarningsCsvWriter::write(const QList<EarningsRow> &rows, QIODevice *device)
{
    return writeCsv(
        device, rows.size(), [](CsvRecords &header) { appendFields(header, headerTexts()); },
        [&](CsvRecords &record, qsizetype r) { appendFields(record, cells(rows.at(r))); });
}

bool EarningsCsvWriter::write(const QList<EarningsRow> &rows, const QString &path)
{
    return saveTo(path, [&](QIODevice *device) { return write(rows, device); });
}

} // namespace earnings
