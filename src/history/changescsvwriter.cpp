// SPDX-License-Identifier: MIT
#include "changescsvwriter.h"

#include "changesmodel.h"
#include "outputs/csvrecords.h"
#include "outputs/textfile.h"

#include <QIODevice>

using namespace Qt::StringLiterals;

namespace history {

// Writes change rows as CSV, with header and cell texts taken from ChangesModel, so the file's
// columns follow the model's. The overload for a device does the work; the one for a path runs it
// inside textfile::save(), and the one for a model passes on its rows. They share m_errorString,
// which holds the outcome of the last call.
bool ChangesCsvWriter::write(const QList<ChangeRow> &rows, QIODevice *device)
{
    m_errorString.clear();
    if (!device) {
        m_errorString = u"No file to write to"_s;
        return false;
    }
    textfile::LineSink sink(*device);
    CsvRecords records;
    for (int c = 0; c < ChangesModel::ColumnCount; ++c)
        records.field(ChangesModel::headerText(c));
    records.endRecord();
    bool ok = true;
    for (qsizetype r = 0; ok && r < rows.size(); ++r) {
        for (int c = 0; c < ChangesModel::ColumnCount; ++c)
            records.field(ChangesModel::cellText(rows.at(r), c));
        records.endRecord();
        ok = records.writeIfFull(sink);
    }
    // The remaining records go out before finish(), and neither step runs after a failure.
    ok = ok && records.write(sink);
    if (ok)
        ok = sink.finish();
    if (!ok)
        m_errorString = sink.errorString();
    return ok;
}

bool ChangesCsvWriter::write(const QList<ChangeRow> &rows, const QString &path)
{
    QString errorString;
    const bool ok = textfile::save(
        path,
        [&](QIODevice &device, QString &fillErrorString) {
            const bool written = write(rows, &device);
            // save() gets the reason through this argument.
            fillErrorString = m_errorString;
            return written;
        },
        errorString);
    m_errorString = ok ? QString() : errorString;
    return ok;
}

bool ChangesCsvWriter::write(const ChangesModel &model, const QString &path)
{
    return write(model.changeRows(), path);
}

} // namespace history
