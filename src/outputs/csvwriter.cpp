// SPDX-License-Identifier: MIT
#include "csvwriter.h"

#include "scan/statstable.h"

// Feeds the table to the shared CSV loop through two callbacks, one for the header and one per
// row; both use the same column count, so every record has equally many fields.
bool CsvWriter::write(const StatsTable &table, QIODevice *device)
{
    const int columns = table.columnCount();
    const StatsTable::Rows &rows = table.allRows();
    QString scratch;
    return writeCsv(
        device, rows.size(),
        [&](CsvRecords &header) {
            for (int c = 0; c < columns; ++c)
                header.field(StatsTable::headerText(c));
        },
        [&](CsvRecords &record, qsizetype r) {
            for (int c = 0; c < columns; ++c)
                record.field(rows.cellView(r, c, scratch));
        });
}

bool CsvWriter::write(const StatsTable &table, const QString &path)
{
    // The pointer argument selects the device overload, so this does not recurse.
    return saveTo(path, [&](QIODevice *device) { return write(table, device); });
}
