// SPDX-License-Identifier: MIT
#include "changescsvwriter.h"

#include "changesmodel.h"
#include "outputs/textfile.h"

#include <QIODevice>

using namespace Qt::StringLiterals;

namespace history {

namespace {

void appendField(QString &line, const QString &text)
{
    line += u'"';
    for (QChar c : text) {
        if (c == u'"')
            line += u'"';
        line += c;
    }
    line += u'"';
}

} // namespace

bool ChangesCsvWriter::write(const QList<ChangeRow> &rows, QIODevice *device)
{
    m_errorString.clear();
    if (!device) {
        m_errorString = u"No file to write to"_s;
        return false;
    }
    textfile::LineSink sink(*device);
    QString line;
    for (int c = 0; c < ChangesModel::ColumnCount; ++c) {
        if (c > 0)
            line += u',';
        appendField(line, ChangesModel::headerText(c));
    }
    bool ok = sink.writeLine(line);
    for (qsizetype r = 0; ok && r < rows.size(); ++r) {
        line.clear();
        for (int c = 0; c < ChangesModel::ColumnCount; ++c) {
            if (c > 0)
                line += u',';
            appendField(line, ChangesModel::cellText(rows.at(r), c));
        }
        ok = sink.writeLine(line);
    }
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
