// SPDX-License-Identifier: MIT
#include "changescsvwriter.h"

#include "outputs/changescolumns.h"

namespace history {

bool ChangesCsvWriter::write(const QList<ChangeRow> &rows, QIODevice *device)
{
    return writeCsv(
        device, rows.size(),
        [](CsvRecords &header) {
            // Header and records run over the same range of columns, so each field stands under
            // its own header and a column added before ColumnCount is exported without a change
            // here.
            for (int c = 0; c < ChangesColumns::ColumnCount; ++c)
                header.field(ChangesColumns::headerText(c));
        },
        [&](CsvRecords &record, qsizetype r) {
            for (int c = 0; c < ChangesColumns::ColumnCount; ++c)
                record.field(ChangesColumns::cellText(rows.at(r), c));
        });
}

bool ChangesCsvWriter::write(const QList<ChangeRow> &rows, const QString &path)
{
    // The lambda calls the overload for a device, so both ways of writing give the same bytes.
    return saveTo(path, [&](QIODevice *device) { return write(rows, device); });
}

} // namespace history
