// SPDX-License-Identifier: MIT
#pragma once
// The history's one door for the program: a thin facade over its parts. The connection, its
// faults, transactions, the schema steps and the move of older files are in store/; the scans'
// layout, saves, reads, comparison and the import of old exports in scans/; the sales ledger in
// sales/ (HACKING.md, "The history's files").

#include "history/sales/salesledger.h"
#include "history/sales/salesresults.h"
#include "history/scans/comparison.h"
#include "history/scans/scaninfo.h"
#include "history/scans/scanresults.h"
#include "history/scans/trend.h"
#include "history/store/migrations.h"
#include "history/store/read.h"
#include "history/store/storefault.h"
#include "scan/statstable.h"
#include "site/category.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace history {

// The history of finished scans in one SQLite file. Every work a scan read is kept with its cell
// texts, its counts as integers and its availability, so a comparison can keep private works or
// leave them out; a reading is written once and shown again by the scans after it while the work does
// not change (scans/scanlayout.h). Each scan goes in in one transaction; a cron run and an open window
// may write at the same time. A file that cannot be opened, is not a history or has a newer schema is
// left as it is and the store is off: isOpen() false, errorString() says why and where. A file of an
// older schema is brought up to date in place, in one transaction, with a copy of it as it was beside
// it ("history.sqlite.before-migration") until that has succeeded (store/filemove.h).
//
// A store is used on the thread that made it.
class HistoryStore
{
public:
    static constexpr int kSchemaVersion = history::kSchemaVersion;

    // AppDataLocation + "/history.sqlite".
    static QString defaultPath();

    explicit HistoryStore(const QString &path = defaultPath());
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    bool isOpen() const;
    QString path() const;
    // Why the history is off; empty while it is open.
    QString errorString() const;
    // What the move of an older file to the current schema has to tell besides, when it opened
    // (its disk left nearly full); empty when nothing.
    QString moveNote() const;
    // The QtSql connection, for tests that need to reach the file directly.
    QString connectionName() const;

    // Saves one finished scan. `everyWorkRead`: every row the scan read, private works included
    // (the table before its private filter); ratio cells are not needed.
    SaveResult saveScan(Category category, const QDateTime &takenAt,
        const QList<StatsTable::Row> &everyWorkRead, bool includePrivate);
    SaveResult saveScan(Category category, const QDateTime &takenAt, const StatsTable::Rows &everyWorkRead,
        bool includePrivate);
    SaveResult saveScan(
        Category category, const QDateTime &takenAt, const StatsTable &everyWorkRead, bool includePrivate);

    // Every read fails with the reason when the history is off, or when the file cannot be read to
    // the end of what was asked.

    // The category's scans, oldest first (by date, then as saved).
    Read<QList<ScanInfo>> scans(Category category) const;
    // The scan, or none when the history holds no such scan.
    Read<std::optional<ScanInfo>> scan(qint64 scanId) const;
    Read<std::optional<ScanInfo>> latestScan(Category category) const;
    // The scan of the same category saved before `scanId` in time; none for the first.
    Read<std::optional<ScanInfo>> previousScan(qint64 scanId) const;

    // What every work read by `earlierScanId` and `laterScanId` did between them.
    Comparison compare(qint64 earlierScanId, qint64 laterScanId, bool includePrivate) const;
    // The category's latest scan against the one before it: what batch mode writes after a scan.
    Comparison compareWithPrevious(qint64 scanId, bool includePrivate) const;

    // The category's totals per scan, oldest first: what the chart draws.
    Read<QList<TotalsPoint>> totals(Category category, bool includePrivate) const;

    // One work's counts in every scan of its category that read it, oldest first.
    Read<QList<WorkPoint>> workSeries(Category category, const QString &address, bool includePrivate) const;

    // Every work of the category's last `lastScans` scans (all, when fewer) with its counts in each,
    // read in one pass: the History tab's trend column.
    Read<Trends> trends(Category category, bool includePrivate, qsizetype lastScans = 30) const;
    // The category's sums of every count at each scan, oldest first (a scan's row totals only its
    // views and sales): the chart's favourites and comments.
    Read<QList<ScanSums>> scanSums(Category category, bool includePrivate) const;

    // Every work one scan read, in the order read.
    Read<QList<WorkReading>> readings(qint64 scanId) const;
    // The rows one scan read, in the order read, every cell as saved (the ratio cells empty).
    Read<QList<StatsTable::Row>> scanRows(qint64 scanId) const;

    // Every work of the history, in the order the history first met them, as its latest reading
    // shows it: of the categories' latest scans, the latest that read it (the first time it read it);
    // for a work none of them read, its reading written last.
    Read<QList<LatestReading>> latestReadingPerWork() const;

    // Imports an earlier CSV export of the category as one scan, dated by a YYYY-MM-DD in its name or
    // else by its modification time. A file imported before is not imported again. The file is read
    // as a stream, twice (checked, then saved), so its size does not matter; only a regular file is
    // read.
    ImportResult importExport(Category category, const QString &path);
    QList<ImportResult> importExports(Category category, const QStringList &paths);

    // Begins taking one sales report in (the one taken last gives a line's status and prices): the
    // caller reads the file and hands its lines over as they come, then commits, or refuses the
    // report when its reader stops at a fault, and nothing of it is kept
    // (session/salesimport.h does so). `path` names the report. The lines are set aside on disk until
    // the commit, so an import's memory does not grow with its report. The import lives no longer
    // than the store.
    std::unique_ptr<SalesImport> beginSalesImport(const QString &path);

    // The sales lines and the works they are linked against.
    Read<EarningsData> earningsData() const;
    // The same for the earnings CSV of the orders from `from` to `to` (a null date leaves that side
    // open): the lines summed per Work text and currency, the cancelled ones left out, which give the
    // same earnings rows as the lines themselves at a fraction of the read.
    Read<EarningsData> earningsSums(const QDate &from, const QDate &to) const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace history
