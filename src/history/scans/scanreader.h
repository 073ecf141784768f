// SPDX-License-Identifier: MIT
#pragma once
// The reads of the scans kept: the scans themselves, a scan's readings and rows, a comparison of two,
// the chart's series, and every work as its latest reading shows it. Every read answers with its
// error (read.h).

#include "history/scans/comparison.h"
#include "history/scans/scaninfo.h"
#include "history/scans/scanresults.h"
#include "history/store/read.h"
#include "scan/statstable.h"
#include "site/category.h"

#include <QList>
#include <QString>

#include <optional>

class QSqlQuery;

namespace history {

class StoreConnection;

class ScanReader
{
public:
    explicit ScanReader(const StoreConnection &connection);

    // The category's scans, oldest first (by date, then as saved).
    Read<QList<ScanInfo>> scans(Category category) const;
    // The scan, or none when the history holds no such scan.
    Read<std::optional<ScanInfo>> scan(qint64 scanId) const;
    Read<std::optional<ScanInfo>> latestScan(Category category) const;
    // The scan of the same category saved before `scanId` in time; none for the first.
    Read<std::optional<ScanInfo>> previousScan(qint64 scanId) const;

    // What every work read by `earlierScanId` and `laterScanId` did between them.
    Comparison compare(qint64 earlierScanId, qint64 laterScanId, bool includePrivate) const;
    // The category's latest scan against the one before it.
    Comparison compareWithPrevious(qint64 scanId, bool includePrivate) const;

    // The category's totals per scan, oldest first: what the chart draws.
    Read<QList<TotalsPoint>> totals(Category category, bool includePrivate) const;
    // One work's counts in every scan of its category that read it, oldest first.
    Read<QList<WorkPoint>> workSeries(Category category, const QString &address, bool includePrivate) const;

    // Every work one scan read, in the order read.
    Read<QList<WorkReading>> readings(qint64 scanId) const;
    // The rows one scan read, in the order read, every cell as saved (the ratio cells empty).
    Read<QList<StatsTable::Row>> scanRows(qint64 scanId) const;

    // Every work of the history, in the order the history first met them, as its latest reading
    // shows it (historystore.h says which that is).
    Read<QList<LatestReading>> latestReadingPerWork() const;

private:
    Read<std::optional<ScanInfo>> atMostOneScan(QSqlQuery &q) const;

    const StoreConnection &m_connection;
};

} // namespace history
