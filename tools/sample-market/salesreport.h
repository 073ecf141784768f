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
// the currency (USD), then one line each, CR LF, fields quoted where CSV needs it.
QByteArray salesReportCsv(const QList<SaleLine> &lines, QDate from, QDate to);
// "sales-2026-06-01-to-2026-11-30.csv"; a null end is "start" or "end".
QString salesReportFileName(QDate from, QDate to);

// The sales page of a period: a form for its two ends, what was sold in it and the "Download CSV" link.
QByteArray salesPage(const QList<SaleLine> &lines, QDate from, QDate to);

} // namespace samplemarket
