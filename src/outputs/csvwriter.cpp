// SPDX-License-Identifier: MIT
#include "csvwriter.h"

#include "outputs/csvrecords.h"
#include "outputs/textfile.h"
#include "scan/statstable.h"

#include <QIODevice>

using namespace Qt::StringLiterals;

// Turns the header and the rows into CSV bytes in one CsvRecords block, which goes to a LineSink
// each time it is full enough. A refused write ends the row loop, and the sink's reason becomes
// m_errorString. The path overload runs this one inside textfile::save().
bool CsvWriter::write(const StatsTable &table, QIODevice *device)
{
    m_errorString.clear();
    if (!device) {
        m_errorString = u"No file to write to"_s;
        return false;
    }
    textfile::LineSink sink(*device);
    const int columns = table.columnCount();
    CsvRecords records;
    for (int c = 0; c < columns; ++c)
        records.field(StatsTable::headerText(c));
    records.endRecord();

    bool ok = true;
    const StatsTable::Rows &rows = table.allRows();
    QString scratch;
    for (qsizetype r = 0; ok && r < rows.size(); ++r) {
        for (int c = 0; c < columns; ++c)
            records.field(rows.cellView(r, c, scratch));
        records.endRecord();
        ok = records.writeIfFull(sink);
    }
    // The order matters: the block's remainder must reach the sink before finish() passes on what
    // the sink still holds.
    ok = ok && records.write(sink);
    if (ok)
        ok = sink.finish();
    if (!ok)
        m_errorString = sink.errorString();
    return ok;
}

bool CsvWriter::write(const StatsTable &table, const QString &path)
{
    QString errorString;
    const bool ok = textfile::save(
        path,
        [&](QIODevice &device, QString &fillErrorString) {
            const bool written = write(table, &device);
            fillErrorString = m_errorString;
            return written;
        },
        errorString);
    // save() can also fail before or after the inner write, so its own text decides.
    m_errorString = ok ? QString() : errorString;
    return ok;
}
