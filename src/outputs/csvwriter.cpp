#include "csvwriter.h"

#include "outputs/textfile.h"
#include "scan/statstable.h"

#include <QIODevice>

using namespace Qt::StringLiterals;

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

bool CsvWriter::write(const StatsTable &table, QIODevice *device)
{
    m_error.clear();
    if (!device) {
        m_error = u"No file to write to"_s;
        return false;
    }
    textfile::LineSink sink(*device);
    const int columns = table.columnCount();
    QString line;

    for (int c = 0; c < columns; ++c) {
        if (c > 0)
            line += u',';
        appendField(line, StatsTable::headerText(c));
    }
    bool ok = sink.writeLine(line);

    for (qsizetype r = 0; ok && r < table.rows(); ++r) {
        line.clear();
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                line += u',';
            appendField(line, table.cell(r, c));
        }
        ok = sink.writeLine(line);
    }
    if (ok)
        ok = sink.finish();
    if (!ok)
        m_error = sink.errorString();
    return ok;
}

bool CsvWriter::write(const StatsTable &table, const QString &path)
{
    QString error;
    const bool ok = textfile::save(
        path,
        [&](QIODevice &device, QString &fillError) {
            const bool written = write(table, &device);
            fillError = m_error;
            return written;
        },
        error);
    m_error = ok ? QString() : error;
    return ok;
}
