// SPDX-License-Identifier: MIT
#include "changescsvwriter.h"

#include "history/changesmodel.h"

namespace history {

bool ChangesCsvWriter::write(const QList<ChangeRow> &rows, QIODevice *device)
{
    return writeCsv(
        device, rows.size(),
        [](CsvRecords &header) {
            for (int c = 0; c < ChangesModel::ColumnCount; ++c)
                header.field(ChangesModel::headerText(c));
        },
        [&](CsvRecords &record, qsizetype r) {
            for (int c = 0; c < ChangesModel::ColumnCount; ++c)
                record.field(ChangesModel::cellText(rows.at(r), c));
        });
}

bool ChangesCsvWriter::write(const QList<ChangeRow> &rows, const QString &path)
{
    return saveTo(path, [&](QIODevice *device) { return write(rows, device); });
}

bool ChangesCsvWriter::write(const ChangesModel &model, const QString &path)
{
    return write(model.changeRows(), path);
}

} // namespace history
