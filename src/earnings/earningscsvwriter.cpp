// SPDX-License-Identifier: MIT
#include "earningscsvwriter.h"

#include "outputs/textfile.h"

#include <QIODevice>

using namespace Qt::StringLiterals;

namespace earnings {

namespace {

void appendRecord(QString &line, const QStringList &fields)
{
    line.clear();
    for (qsizetype f = 0; f < fields.size(); ++f) {
        if (f > 0)
            line += u',';
        line += u'"';
        const QString &text = fields.at(f);
        qsizetype done = 0;
        for (qsizetype q = text.indexOf(u'"'); q >= 0; q = text.indexOf(u'"', q + 1)) {
            line += QStringView(text).sliced(done, q + 1 - done);
            line += u'"';
            done = q + 1;
        }
        line += QStringView(text).sliced(done);
        line += u'"';
    }
}

} // namespace

QStringList EarningsCsvWriter::headerTexts()
{
    return {u"Title"_s, u"Item"_s, u"Match"_s, u"Currency"_s, u"Units"_s, u"Earnings"_s, u"Retail"_s,
        u"Last sold"_s, u"Views"_s, u"Earnings per 1000 views"_s};
}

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
    QString line;
    appendRecord(line, headerTexts());
    bool ok = sink.writeLine(line);
    for (qsizetype r = 0; ok && r < rows.size(); ++r) {
        appendRecord(line, cells(rows.at(r)));
        ok = sink.writeLine(line);
    }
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
