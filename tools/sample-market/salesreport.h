// SPDX-License-Identifier: MIT
#pragma once

#include "account.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

// The account's sales as the marketplace's sales reports give them: one line per product sold. Pure
// functions of the account, the seed and the calendar day the market has reached, like the pages.
namespace samplemarket {

// The calendar day of the account's first day (day 0) when nothing else is asked for.
QDate defaultFirstDay();

// The currency the market's reports name in their price headers.
QString reportCurrency();

struct SaleLine
{
    QDate orderDate;
    QDate shipDate; // null: "N/A" (not shipped yet, or cancelled)
    qint64 workId = 0; // 0: a work the listing no longer shows
    QString title; // the work's title, plain text
    QString workText; // the Work field as the report writes it: HTML-escaped, or raw (CSV doubles quotes)
    qint64 orderNumber = 0;
    QString product;
    QString fulfilmentCountry; // a cancelled line's holds a sentence instead
    QString destinationCountry;
    QString destinationState; // "none" or "Select a region..." where there is none
    QString status; // "paid", "to be paid", "pending" or "cancelled"
    qint64 quantity = 0;
    qint64 retailCents = 0, manufacturingCents = 0, marginCents = 0; // the line's totals

    bool isCancelled() const { return status == u"cancelled"; }
};

// Every line made up to `today`, newest first: for each work, lines whose quantities add up to its
// sales count (cancelled lines come on top of them), each day's sales dated on that day (day 0's over
// the year before `firstDay`), and lines of a few works that are no longer in the account. A line's
// status and ship date follow its age on `today`: pending (not shipped) for a day, then "to be paid",
// then, a month on, "paid". The same account, seed and days give the same lines.
QList<SaleLine> salesLines(const Account &account, quint32 seed, QDate firstDay, int day);

// The report of the lines whose order date is in [from, to] (a null end: no bound): the header with
// the currency (reportCurrency()), then one line each, CR LF, fields quoted where CSV needs it.
QByteArray salesReportCsv(const QList<SaleLine> &lines, QDate from, QDate to);
// "sales-2026-06-01-to-2026-11-30.csv"; a null end is "start" or "end".
QString salesReportFileName(QDate from, QDate to);

// What the reports of a period add up to for one work and currency, as a reader of them should find
// it: the sums over the work's lines that are not cancelled and whose order date is in the period.
struct WorkEarnings
{
    qint64 workId = 0; // 0: a work the listing no longer shows, told apart by its title
    QString title; // the work's title, plain text (the report's Work field unescaped and trimmed)
    QString currency;
    qint64 units = 0; // the sum of Quantity
    qint64 earningsCents = 0; // the sum of Artist Margin
    qint64 retailCents = 0; // the sum of Retail Price
    QDate lastSold; // the latest Order Date
};

// One entry per work with a line counted in [from, to] (a null end: no bound), in the order of the
// works' ids, then those of works no longer shown, by title. Works that share a title have an entry
// each: a reader that goes by titles sees their sums together.
QList<WorkEarnings> expectedEarnings(const QList<SaleLine> &lines, QDate from, QDate to);

// The sales page of a period: a form for its two ends, what was sold in it and the "Download CSV" link.
QByteArray salesPage(const QList<SaleLine> &lines, QDate from, QDate to);

} // namespace samplemarket
