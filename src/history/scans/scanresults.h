// SPDX-License-Identifier: MIT
#pragma once
// What the scans' part of the history answers with: a save, a comparison, the chart's series, an
// import of an earlier export, and a work as its latest reading shows it.

#include "history/scans/comparison.h"
#include "history/scans/scaninfo.h"
#include "site/category.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace history {

struct SaveResult
{
    bool ok = false;
    ScanInfo scan;
    QString errorString; // why the scan is not in the history, and what to do

    // "Saved to history (scan 12 of Art)"
    QString message() const;
};

struct Comparison
{
    bool ok = false;
    QString errorString;
    ScanInfo earlier, later;
    bool includePrivate = false;
    // Private works are compared but the earlier scan does not know them: its private works are
    // "not in the earlier scan".
    bool earlierPublicOnly = false;
    QList<ChangeRow> rows;

    // The one line that says so, for the tab beside its comparison line; empty otherwise.
    QString scopeNote() const;
};

// One point of the category's totals: what a scan read, and what was gained since the scan before.
struct TotalsPoint
{
    qint64 scanId = 0;
    QDateTime takenAt;
    qint64 works = 0, views = 0, sales = 0;
    // False where private works were asked for and the scan does not know them: its counts are
    // public works only.
    bool withPrivate = false;
    // From the scan before, over the works both scans know, so a scan without private works makes
    // no jump; none for the first scan.
    std::optional<qint64> viewsGain, salesGain;
};

// The totals of `oldestFirst`, each scan's own, with or without private works.
QList<TotalsPoint> totalsSeries(const QList<ScanInfo> &oldestFirst, bool includePrivate);

// One point of a work's series: what a scan read of it.
struct WorkPoint
{
    qint64 scanId = 0;
    QDateTime takenAt;
    qint64 views = 0, sales = 0, comments = 0, favourites = 0;
};

struct ImportResult
{
    // AlreadyInHistory: the file's works and counts are those of a scan already there.
    enum class Outcome { Imported, AlreadyImported, AlreadyInHistory, Refused };
    Outcome outcome = Outcome::Refused;
    QString path;
    ScanInfo scan; // the new scan, or the one already in the history
    qsizetype errorLine = 0; // for a refused file whose content is at fault
    QString errorString; // why it was refused: "line 3: ..." or a file or database fault

    // One line for the person: what became of the file.
    QString message() const;
};

// A work as its latest reading shows it.
struct LatestReading
{
    QString address, title, item;
    qint64 views = 0;
    Category category = Category::Art; // of the scan that read it
    // The latest scan of a category read it: a work still listed.
    bool inLatestScan = false;
};

} // namespace history
