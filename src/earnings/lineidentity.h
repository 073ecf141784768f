// SPDX-License-Identifier: MIT
#pragma once

#include "salesline.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

namespace earnings {

// What makes a sales line the same line in every report that holds it: its order, the day it was
// ordered, the work's title (unescaped, untrimmed), the product, the quantity and the retail price,
// and which of the report's lines sharing those six it is (the second such line of a file is a
// second line, not the first one again).
struct LineIdentity
{
    qint64 orderNumber = 0;
    QDate orderDate;
    QString work;
    QString product;
    qint64 quantity = 0;
    Cents retailPrice = 0;
    qint64 repeat = 1; // 1 for the first line of a file with these six fields, 2 for the second, ...

    // The same text for the same identity, on every run and machine, and a different one for any
    // other: "123|2023-10-27|1|2432|5:Title|7:Product#1" (texts length-prefixed, so no text can
    // stand for another). Fit for a database key.
    QString key() const;
    // The same key in UTF-8, appended to `out`: what a database holds of it, made without a text
    // of its own.
    void appendKey(QByteArray &out) const;

    friend bool operator==(const LineIdentity &a, const LineIdentity &b)
    {
        return a.orderNumber == b.orderNumber && a.orderDate == b.orderDate && a.quantity == b.quantity
            && a.retailPrice == b.retailPrice && a.repeat == b.repeat && a.work == b.work
            && a.product == b.product;
    }
    friend bool operator!=(const LineIdentity &a, const LineIdentity &b) { return !(a == b); }
};

size_t qHash(const LineIdentity &id, size_t seed = 0);

// Gives the lines of one report their identities, in the order of the file. One identifier a file.
class LineIdentifier
{
public:
    // Room for about `lines` identities, so the table is not grown again and again.
    void reserve(qsizetype lines);
    LineIdentity identify(const SalesLine &line);

private:
    QHash<LineIdentity, qint64> m_seen; // the six fields (repeat 0) and how many lines of the file had them
};

// The identities of one report's lines, in their order.
QList<LineIdentity> identifyLines(const QList<SalesLine> &reportLines);

// What a report's line was to what was known before it.
enum class LineOutcome {
    New, // no line of that identity was known
    Known, // known, and the report says nothing different of it
    Updated, // known, and the report changes its status, ship date, prices or destination
};

// The rule for a line of a later report whose identity is already known: the later report gives the
// line as it now stands (status, ship date, the prices besides the retail one, the countries, the
// state, the currency). `kept` becomes the later line; Updated when any of those changed.
LineOutcome takeLater(SalesLine &kept, const SalesLine &later);

// How one report went in: one count for each outcome.
struct MergeCounts
{
    qsizetype newLines = 0;
    qsizetype known = 0;
    qsizetype updated = 0;

    friend bool operator==(const MergeCounts &a, const MergeCounts &b)
    {
        return a.newLines == b.newLines && a.known == b.known && a.updated == b.updated;
    }
};

// The lines of several reports put together, reports in the order taken: every identity once, as the
// report taken last gave it.
class SalesLedger
{
public:
    // Takes one whole report (the lines of one file, in its order).
    MergeCounts addReport(const QList<SalesLine> &reportLines);

    const QList<SalesLine> &lines() const { return m_lines; }
    const QList<LineIdentity> &identities() const { return m_identities; }

private:
    QList<SalesLine> m_lines;
    QList<LineIdentity> m_identities;
    QHash<LineIdentity, qsizetype> m_index; // identity -> position in m_lines
};

} // namespace earnings
