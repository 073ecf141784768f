// SPDX-License-Identifier: MIT
#pragma once

#include "salesline.h"
#include "worklinker.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>

namespace earnings {

// A period of order dates, both ends included; a null end leaves that side open.
struct Period
{
    QDate from;
    QDate to;

    bool contains(const QDate &day) const
    {
        return (from.isNull() || day >= from) && (to.isNull() || day <= to);
    }
};

// What one work earned in one currency over a period, or the lines of one Work text that belong to no
// single work.
struct EarningsRow
{
    Match match = Match::NoWork;
    qsizetype work = -1; // the work's position in the works linked against, for Match::Work
    QString title; // the work's title; for the other rows the Work text unescaped and trimmed
    QString item; // the Item cell of the work's latest reading; empty for the other rows
    QString currency;
    qint64 units = 0; // the sum of Quantity
    Cents earnings = 0; // the sum of Artist Margin
    Cents retail = 0; // the sum of Retail Price
    QDate lastSold; // the latest Order Date
    qint64 views = 0; // the views of the work's latest reading; 0 for the other rows

    // The cells of the earnings CSV, in its column order.
    QString viewsText() const; // empty for the rows of no single work
    QString earningsPer1000ViewsText() const; // empty for those and when the views are 0
};

// The rows of a period: one per work and currency with at least one line not cancelled ordered in the
// period, one per distinct unmatched Work text (unescaped and trimmed) and currency. `links` holds the
// link of every line, in the same order. Cancelled lines count nowhere. Sums that would pass the
// 64-bit range stay at its end. Ordered by earnings, highest first, then title, item and currency in
// plain code-point order.
QList<EarningsRow> earningsRows(
    const QList<SalesLine> &lines, const QList<Link> &links, const QList<Work> &works, const Period &period);

// "12.16", "-0.05", "0.00": cents with two decimals and a point.
QString centsText(Cents cents);

// A number as centsText() writes it ("-282957.88") in the person's own form: the locale's digit
// groups, decimal point and minus sign ("-282,957.88"). Anything else is given back as it is.
QString localizedDecimal(const QString &plain, const QLocale &locale);
// Cents with two decimals, in the person's own form: "282,957.88".
QString localizedCents(Cents cents, const QLocale &locale);

// Earnings x 1000 / views with two decimals, rounded half away from zero; empty when views is 0.
QString earningsPer1000Views(Cents earnings, qint64 views);

// Plain code-point order of two texts (a character past U+FFFF comes after every other).
int compareCodePoints(QStringView a, QStringView b);

} // namespace earnings
