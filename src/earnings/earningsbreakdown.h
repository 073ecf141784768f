// SPDX-License-Identifier: MIT
#pragma once

#include "earningsrows.h"
#include "salesline.h"
#include "worklinker.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// What the Earnings tab shows besides the rows per work: the sums per month, product type and
// destination country, the top product of a row, the works that never sold and the lines of one row.
// Every sum is of one currency and leaves cancelled lines out.
namespace earnings {

// The periods a person picks from.
enum class PeriodChoice {
    All,
    Last30Days, // today and the 29 days before it
    ThisYear,
    LastYear,
    Dates, // from and to as given (a null end is open)
};

// The period `choice` stands for on `today`; `from` and `to` are read for Dates only (swapped when
// given the wrong way round).
Period periodOf(PeriodChoice choice, const QDate &today, const QDate &from = {}, const QDate &to = {});

// The currencies the lines are in, the one with the most lines not cancelled first (the artist's
// own), then in plain code-point order.
QStringList currenciesOf(const QList<SalesLine> &lines);

// Whether a line counts in the sums of `period` and `currency`.
bool counts(const SalesLine &line, const Period &period, const QString &currency);

struct MonthTotal
{
    QDate month; // its first day
    qint64 units = 0;
    Cents earnings = 0;
};

// The earnings of every month from the first sale of the period to its last, months without a sale
// included (their sums are 0), oldest first.
QList<MonthTotal> earningsPerMonth(
    const QList<SalesLine> &lines, const Period &period, const QString &currency);

// The sums of one product type or one destination country.
struct GroupTotal
{
    QString name;
    qint64 units = 0;
    Cents earnings = 0;
    Cents retail = 0;
};

// Highest earnings first, then more units, then the name in plain code-point order.
QList<GroupTotal> earningsPerProduct(
    const QList<SalesLine> &lines, const Period &period, const QString &currency);
QList<GroupTotal> earningsPerCountry(
    const QList<SalesLine> &lines, const Period &period, const QString &currency);

// Whether `line` (linked by `link`) is one of the lines `row` sums, cancelled or not, in any period.
bool isLineOf(const EarningsRow &row, const SalesLine &line, const Link &link);

// The positions of the row's lines ordered in the period, cancelled ones too, newest first (then as
// the lines stand).
QList<qsizetype> linesOf(
    const EarningsRow &row, const QList<SalesLine> &lines, const QList<Link> &links, const Period &period);

// The product that earned the row the most in the period (more units, then the name, break a tie);
// empty when none of its lines counts. One per row, in the order of `rows`.
QStringList topProducts(const QList<EarningsRow> &rows, const QList<SalesLine> &lines,
    const QList<Link> &links, const Period &period);

// The works whose title another work shares (as the linker compares titles) and whose title names lines
// not cancelled and ordered in the period, in any currency: those lines went to "several works", so
// whether the work sold cannot be told. Positions in `works`, in their order.
QList<qsizetype> sharingTitlesWithLines(
    const QList<Work> &works, const QList<SalesLine> &lines, const QList<Link> &links, const Period &period);

// The works of `candidates` (positions in `works`) that have no line linked to them that is not
// cancelled and ordered in the period, in any currency, and whose title names no such line of
// "several works" (sharingTitlesWithLines()): most views first, then title in plain code-point order.
// A position given twice, or outside `works`, is taken once or not at all.
QList<qsizetype> neverSold(const QList<qsizetype> &candidates, const QList<Work> &works,
    const QList<SalesLine> &lines, const QList<Link> &links, const Period &period);

// What the period holds in one currency, for the line above the Earnings tab's tables.
struct PeriodSummary
{
    QList<EarningsRow> rows; // the rows of the currency, as earningsRows() gives them
    qint64 units = 0; // summed over those rows
    Cents earnings = 0;
    // Of every line held, in any period and currency, cancelled ones too.
    qsizetype lines = 0;
    QDate firstOrder, lastOrder;
};
PeriodSummary summarize(const QList<SalesLine> &lines, const QList<Link> &links, const QList<Work> &works,
    const Period &period, const QString &currency);

} // namespace earnings
