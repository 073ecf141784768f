// SPDX-License-Identifier: MIT
#include "earningscsvwriter.h"

#include "outputs/csvrecords.h"
#include "outputs/textfile.h"

#include <QIODevice>

using namespace Qt::StringLiterals;

namespace earnings {

namespace {

// Turns earnings rows into CSV records and sends them to a device or a file. Records gather in a
// CsvRecords buffer, header first, which is offered to the line sink after each row and written
// out at the end, before the sink is finished. The path overload runs the device overload inside
// textfile::save, so both give the same content.
void appendRecord(CsvRecords &records, const QStringList &fields)
{
    for (const QString &text : fields)
        records.field(text);
    records.endRecord();
}

} // namespace

QStringList EarningsCsvWriter::headerTexts()
{
    return {u"Title"_s, u"Item"_s, u"Match"_s, u"Currency"_s, u"Units"_s, u"Earnings"_s, u"Retail"_s,
        u"Last sold"_s, u"Views"_s, u"Earnings per 1000 views"_s};
}

// The order must stay that of headerTexts(), since only its position ties a cell to its column.
QStringList EarningsCsvWriter::cells(const EarningsRow &row)
{
    return {row.title, row.item, matchText(row.match), row.currency, QString::number(row.units),
        centsText(row.earnings), centsText(row.retail),
        row.lastSold.isValid() ? row.lastSold.toString(Qt::ISODate) : QString(), row.viewsText(),
        row.earningsPer1000ViewsText()};
}

bool EarningsCsvWriter::write(const QList<EarningsRow> &rows, QIODevice *device)
{
    m_errorString.clear();
    if (!device) {
        m_errorString = u"No file to write to"_s;
        return false;
    }
    textfile::LineSink sink(*device);
    CsvRecords records;
    appendRecord(records, headerTexts());
    bool ok = true;
    // A refused write ends the loop, and `ok` then skips the last write and finish(), so the
    // sink's error is read right after the failure.
    for (qsizetype r = 0; ok && r < rows.size(); ++r) {
        appendRecord(records, cells(rows.at(r)));
        ok = records.writeIfFull(sink);
    }
    ok = ok && records.write(sink);
    if (ok)
        ok = sink.finish();
    if (!ok)
        m_errorString = sink.errorString();
    return ok;
}

bool EarningsCsvWriter::write(const QList<EarningsRow> &rows, const QString &path)
{
    QString errorString;
    const bool ok = textfile::save(
        path,
        [&](QIODevice &device, QString &fillErrorString) {
            const bool written = write(rows, &device);
            fillErrorString = m_errorString;
            return written;
        },
        errorString);
    m_errorString = ok ? QString() : errorString;
    return ok;
}

} // namespace earnings
