// SPDX-License-Identifier: MIT
#pragma once

#include "salesline.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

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
    // The key of the six fields alone (what appendKey() writes before "#<repeat>"), in UTF-8: the
    // lines of a file that share it are told apart by their repeat count.
    void appendSharedKey(QByteArray &out) const;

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

// Where a status stands in a line's life, which only moves forward: pending, then to be paid, then
// paid; cancelled ends it from any of those. The report's texts ("pending", "to be paid", "paid",
// "cancelled") are matched as isCancelled() matches its: other capitals, spaces around. A status the
// program does not know stands with pending, the first step: it never sets a known later status
// back, and a known status that follows it replaces it.
enum class StatusStep { Pending = 0, ToBePaid = 1, Paid = 2, Cancelled = 3 };
StatusStep statusStep(QStringView status);

// The rule for a line of a later report whose identity is already known: the report taken last
// gives the line as it now stands (the prices besides the retail one, the countries, the state, the
// currency, its ship date), except what it knows less of than the line kept: a status an earlier
// step than the kept one's does not replace it, and a ship date it does not give keeps the known
// one. `kept` becomes the line so merged; Updated when any of those changed. `statusKept`, when
// given, is set to whether the kept status stood against an earlier step's.
LineOutcome takeLater(SalesLine &kept, const SalesLine &later, bool *statusKept = nullptr);

// How one report went in: one count for each outcome, and what the import's line tells besides.
struct MergeCounts
{
    qsizetype newLines = 0;
    qsizetype known = 0;
    qsizetype updated = 0;
    // Known lines whose status the report could not set back: a newer report gave a later step.
    qsizetype statusKept = 0;
    // Lines of the report whose ship date comes before their order date (kept as they are).
    qsizetype shippedBeforeOrdered = 0;

    friend bool operator==(const MergeCounts &a, const MergeCounts &b)
    {
        return a.newLines == b.newLines && a.known == b.known && a.updated == b.updated
            && a.statusKept == b.statusKept && a.shippedBeforeOrdered == b.shippedBeforeOrdered;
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
