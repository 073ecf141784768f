// SPDX-License-Identifier: MIT
#pragma once
// A work's trend over the category's last scans: its counts at each scan that read it, what it gained
// per day from one to the next, and whether it gains faster in the newer half of those scans than in
// the older (rising) or slower (falling).

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace history {

// What a chart or a trend shows of a work or a category.
enum class Measure { Views, Sales, Favourites, Comments };

// Every measure, in the order above.
QList<Measure> allMeasures();
// "Views", "Sales", "Favourites", "Comments"; lowercase for use inside a sentence.
QString measureCaption(Measure measure);
QString measureWord(Measure measure);

// A work's counts as one scan of the trend read them.
struct TrendPoint
{
    qint32 scan = 0; // into Trends::scans
    qint64 views = 0, sales = 0, favourites = 0, comments = 0;

    qint64 count(Measure measure) const;
};

// The category's last scans, and every work they read with its counts in each: one read.
struct Trends
{
    QList<QDateTime> scans; // oldest first
    // By the work's address; each work's points oldest first, one per scan that read it.
    QHash<QString, QList<TrendPoint>> works;
};

// A category's sums at one scan, over the works it read.
struct ScanSums
{
    QDateTime takenAt;
    qint64 works = 0, views = 0, sales = 0, favourites = 0, comments = 0;

    qint64 count(Measure measure) const;
};

// One work's trend in one measure.
struct TrendLine
{
    // What the work gained per day from each of its scans to the next; scans less than an hour after
    // the one before are passed over (a day's rate from minutes is noise).
    QList<double> perDay;
    // The gain per day over the newer half of its scans minus that over the older half; none with
    // fewer than three scans to split.
    std::optional<double> change;
};

TrendLine trendLine(const QList<QDateTime> &scans, const QList<TrendPoint> &points, Measure measure);

// How many works gain faster and slower, and which gain speed most and lose it most.
struct TrendTally
{
    int rising = 0, falling = 0;
    qsizetype fastest = -1, slowest = -1; // positions in the lines given; -1: none
};
// Over `lines` (null: a work without a trend); equal changes keep the first met.
TrendTally tallyTrends(const QList<const TrendLine *> &lines);

// What a screen reader says of a trend, and its tooltip: "Views per day: 12, 15, 22".
QString trendText(const TrendLine &line, Measure measure);

} // namespace history
