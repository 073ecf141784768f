// SPDX-License-Identifier: MIT
#pragma once

// The stats tables of the sample market's default account (seed 1, day 0), as the program exported
// them once and as they were checked by hand against the market's pages: tests/fixtures/golden/*.csv
// ("art", "art-private", "writing", "writing-private"). The market listens on a port of its own in
// each run, so the fixtures write the site root as @SITE_ROOT@.

#include "scan/statstable.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The CSV bytes of the fixture `name`, for a market at `siteRoot`.
inline QByteArray goldenCsv(const QString &name, const QString &siteRoot)
{
    QFile f(QStringLiteral(TALLYWICK_FIXTURES "/golden/") + name + QStringLiteral(".csv"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing golden fixture %s", qPrintable(name));
    return f.readAll().replace("@SITE_ROOT@", siteRoot.toUtf8());
}

// Strict reading of the CSV the program writes: every field quoted, "" inside, CR LF after every line.
// Nothing when the text has any other shape.
inline std::optional<QList<QStringList>> csvRows(const QByteArray &csv)
{
    const QString text = QString::fromUtf8(csv);
    QList<QStringList> rows;
    QStringList row;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) != u'"')
            return std::nullopt;
        QString field;
        for (++i;; ++i) {
            if (i >= text.size())
                return std::nullopt;
            if (text.at(i) == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            field += text.at(i);
        }
        row << field;
        if (i < text.size() && text.at(i) == u',') {
            ++i;
        } else if (text.mid(i, 2) == QStringLiteral("\r\n")) {
            i += 2;
            rows << row;
            row.clear();
        } else {
            return std::nullopt;
        }
    }
    if (!row.isEmpty())
        return std::nullopt;
    return rows;
}

// The table rows of the fixture `name`, header left out.
inline QList<QStringList> goldenRows(const QString &name, const QString &siteRoot)
{
    std::optional<QList<QStringList>> rows = csvRows(goldenCsv(name, siteRoot));
    if (!rows || rows->isEmpty())
        qFatal("golden fixture %s is no CSV of the program's shape", qPrintable(name));
    rows->removeFirst();
    return *rows;
}

inline QList<QStringList> tableRows(const StatsTable &table)
{
    QList<QStringList> rows;
    for (qsizetype r = 0; r < table.rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < StatsTable::ColumnCount; ++c)
            cells << table.cell(r, c);
        rows.append(cells);
    }
    return rows;
}
