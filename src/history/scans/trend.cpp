// SPDX-License-Identifier: MIT
#include "trend.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace history {

namespace {

// Turns a work's counts at successive scans into gains per day and judges whether they speed up or
// slow down. trendLine() picks the points far enough apart, takes a rate between neighbours, then
// compares the two halves; tallyTrends() sums up many such lines, and trendText() words one.
// Nothing is kept between calls, and a measure is picked out through count().
constexpr qint64 kHourMs = 60LL * 60 * 1000;
constexpr double kDayMs = 24.0 * 60 * 60 * 1000;

// The gain scaled to a full day: 12 views in 6 hours give 48. A span under an hour has no rate,
// and neither has a negative one, so the division never meets zero.
std::optional<double> perDayBetween(qint64 fromMs, qint64 toMs, qint64 gain)
{
    const qint64 ms = toMs - fromMs;
    if (ms < kHourMs)
        return std::nullopt;
    return double(gain) * kDayMs / double(ms);
}

// A rate as a person reads it in a row of them: whole numbers from ten on, one decimal below.
QString rateText(double value)
{
    // The precision follows the unrounded value: 12.4 reads "12" and 3.14 reads "3.1", while 9.96
    // takes the one-decimal path and loses its ".0" to read "10".
    const double rounded = std::abs(value) >= 10 ? std::round(value) : std::round(value * 10) / 10;
    QString text = QString::number(rounded, 'f', std::abs(value) >= 10 ? 0 : 1);
    if (text.endsWith(u".0"_s))
        text.chop(2);
    // A slight loss such as -0.04 rounds to a negative zero, whose sign must not show.
    return text == u"-0"_s ? u"0"_s : text;
}

} // namespace

QList<Measure> allMeasures()
{
    return {Measure::Views, Measure::Sales, Measure::Favourites, Measure::Comments};
}

QString measureCaption(Measure measure)
{
    switch (measure) {
    case Measure::Views:
        return u"Views"_s;
    case Measure::Sales:
        return u"Sales"_s;
    case Measure::Favourites:
        return u"Favourites"_s;
    case Measure::Comments:
        return u"Comments"_s;
    }
    return {};
}

QString measureWord(Measure measure)
{
    return measureCaption(measure).toLower();
}

qint64 TrendPoint::count(Measure measure) const
{
    switch (measure) {
    case Measure::Views:
        return views;
    case Measure::Sales:
        return sales;
    case Measure::Favourites:
        return favourites;
    case Measure::Comments:
        return comments;
    }
    return 0;
}

qint64 ScanSums::count(Measure measure) const
{
    // Goes through a TrendPoint so that the choice by measure stands in one place; its scan of 0
    // plays no part.
    return TrendPoint {0, views, sales, favourites, comments}.count(measure);
}

TrendLine trendLine(const QList<QDateTime> &scans, const QList<TrendPoint> &points, Measure measure)
{
    TrendLine line;
    QList<qint64> at;
    at.reserve(scans.size());
    for (const QDateTime &t : scans)
        at.append(t.toMSecsSinceEpoch());
    // The points the rates run between: each at least an hour after the one before.
    QList<qsizetype> kept;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const qint32 scan = points.at(i).scan;
        if (scan < 0 || scan >= scans.size())
            continue;
        if (!kept.isEmpty()) {
            // Compared with the last point kept, not the last seen: with scans at 0, 40 and 80
            // minutes the second is passed over and the third is measured from the first.
            const TrendPoint &before = points.at(kept.constLast());
            const std::optional<double> rate = perDayBetween(
                at.at(before.scan), at.at(scan), points.at(i).count(measure) - before.count(measure));
            if (!rate)
                continue;
            line.perDay.append(*rate);
        }
        kept.append(i);
    }
    if (kept.size() < 3)
        return line;
    // The middle scan ends the older half and starts the newer one.
    const TrendPoint &first = points.at(kept.constFirst());
    // With four points kept the middle is the second, so the newer half gets the extra span. Daily
    // counts of 100, 110 and 130 give rates of 10 and 20, and a change of 10.
    const TrendPoint &middle = points.at(kept.at((kept.size() - 1) / 2));
    const TrendPoint &last = points.at(kept.constLast());
    const std::optional<double> older
        = perDayBetween(at.at(first.scan), at.at(middle.scan), middle.count(measure) - first.count(measure));
    const std::optional<double> newer
        = perDayBetween(at.at(middle.scan), at.at(last.scan), last.count(measure) - middle.count(measure));
    if (older && newer)
        line.change = *newer - *older;
    return line;
}

TrendTally tallyTrends(const QList<const TrendLine *> &lines)
{
    TrendTally tally;
    double most = 0, least = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines.at(i) || !lines.at(i)->change)
            continue;
        const double change = *lines.at(i)->change;
        if (change > 0) {
            ++tally.rising;
            // The test for -1 lets the first rising line in whatever its change. Changes of 2, 5,
            // 0 and -1 give two rising, one falling, fastest 1 and slowest 3.
            if (tally.fastest < 0 || change > most) {
                tally.fastest = i;
                most = change;
            }
        } else if (change < 0) {
            ++tally.falling;
            if (tally.slowest < 0 || change < least) {
                tally.slowest = i;
                least = change;
            }
        }
    }
    return tally;
}

QString trendText(const TrendLine &line, Measure measure)
{
    if (line.perDay.isEmpty())
        return {};
    QStringList rates;
    rates.reserve(line.perDay.size());
    for (const double rate : line.perDay)
        rates.append(rateText(rate));
    return u"%1 per day: %2"_s.arg(measureCaption(measure), rates.join(u", "_s));
}

} // namespace history
