// SPDX-License-Identifier: MIT
#include "historystore.h"

#include "history/sales/salesledger.h"
#include "history/scans/exportimport.h"
#include "history/scans/scanreader.h"
#include "history/scans/scansaver.h"
#include "history/scans/trendreader.h"
#include "history/store/connection.h"

#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace history {

// Every part works on the one connection, made and opened first and let go last.
struct HistoryStore::Parts
{
    // The initialisers follow the order the members are declared in, because the later parts are
    // handed the earlier ones: `exports` needs `reads` and `saver`, `sales` needs `reads`.
    explicit Parts(const QString &path)
        : connection(path)
        , reads(connection)
        , saver(connection)
        , exports(connection, reads, saver)
        , sales(connection, reads)
    {
    }

    // C++ builds members in the order they are declared here, whatever the initialiser list says,
    // and destroys them in reverse. A new part goes below whatever it is given.
    StoreConnection connection;
    ScanReader reads;
    ScanSaver saver;
    ExportImport exports;
    SalesLedger sales;
};

QString HistoryStore::defaultPath()
{
    // Qt builds this folder from the application's and organisation's names, so those have to be
    // set before the first call. The folder need not exist yet: Qt only names it.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/history.sqlite"_s;
}

// `m_parts` is set for the store's whole life, whether or not the file opened, so the methods
// below use it without a check. A caller learns of a failed opening from isOpen().
HistoryStore::HistoryStore(const QString &path)
    : m_parts(std::make_unique<Parts>(path))
{
}

// Defaulted here and not in the header, because unique_ptr can delete Parts only where the struct
// is complete.
HistoryStore::~HistoryStore() = default;

// A unique_ptr does not pass const on to what it points to, so the const methods here can still
// call non-const ones on the parts.
bool HistoryStore::isOpen() const
{
    return m_parts->connection.isOpen();
}

QString HistoryStore::path() const
{
    return m_parts->connection.path();
}

QString HistoryStore::errorString() const
{
    return m_parts->connection.errorString();
}

QString HistoryStore::moveNote() const
{
    return m_parts->connection.moveNote();
}

QString HistoryStore::connectionName() const
{
    return m_parts->connection.name();
}

// Wraps the plain list in StatsTable::Rows, so that all three overloads end in the same saveRows()
// call.
SaveResult HistoryStore::saveScan(Category category, const QDateTime &takenAt,
    const QList<StatsTable::Row> &everyWorkRead, bool includePrivate)
{
    return m_parts->saver.saveRows(category, takenAt, StatsTable::Rows(everyWorkRead), includePrivate);
}

SaveResult HistoryStore::saveScan(
    Category category, const QDateTime &takenAt, const StatsTable::Rows &everyWorkRead, bool includePrivate)
{
    return m_parts->saver.saveRows(category, takenAt, everyWorkRead, includePrivate);
}

// Hands over allRows() and passes `includePrivate` on beside it: no row is left out here on
// account of that flag.
SaveResult HistoryStore::saveScan(
    Category category, const QDateTime &takenAt, const StatsTable &everyWorkRead, bool includePrivate)
{
    return m_parts->saver.saveRows(category, takenAt, everyWorkRead.allRows(), includePrivate);
}

Read<QList<ScanInfo>> HistoryStore::scans(Category category) const
{
    return m_parts->reads.scans(category);
}

Read<std::optional<ScanInfo>> HistoryStore::scan(qint64 scanId) const
{
    return m_parts->reads.scan(scanId);
}

Read<std::optional<ScanInfo>> HistoryStore::latestScan(Category category) const
{
    return m_parts->reads.latestScan(category);
}

Read<std::optional<ScanInfo>> HistoryStore::previousScan(qint64 scanId) const
{
    return m_parts->reads.previousScan(scanId);
}

Comparison HistoryStore::compare(qint64 earlierScanId, qint64 laterScanId, bool includePrivate) const
{
    return m_parts->reads.compare(earlierScanId, laterScanId, includePrivate);
}

// Only the later scan is named; choosing the earlier one is left to the reader.
Comparison HistoryStore::compareWithPrevious(qint64 scanId, bool includePrivate) const
{
    return m_parts->reads.compareWithPrevious(scanId, includePrivate);
}

Read<QList<TotalsPoint>> HistoryStore::totals(Category category, bool includePrivate) const
{
    return m_parts->reads.totals(category, includePrivate);
}

Read<QList<WorkPoint>> HistoryStore::workSeries(
    Category category, const QString &address, bool includePrivate) const
{
    return m_parts->reads.workSeries(category, address, includePrivate);
}

// Trends come from a free function working straight on the connection, not from `reads`.
// `lastScans` goes through as given, with no range check here.
Read<Trends> HistoryStore::trends(Category category, bool includePrivate, qsizetype lastScans) const
{
    return readTrends(m_parts->connection, category, includePrivate, lastScans);
}

Read<QList<ScanSums>> HistoryStore::scanSums(Category category, bool includePrivate) const
{
    return readScanSums(m_parts->connection, category, includePrivate);
}

Read<QList<WorkReading>> HistoryStore::readings(qint64 scanId) const
{
    return m_parts->reads.readings(scanId);
}

Read<QList<StatsTable::Row>> HistoryStore::scanRows(qint64 scanId) const
{
    return m_parts->reads.scanRows(scanId);
}

Read<QList<LatestReading>> HistoryStore::latestReadingPerWork() const
{
    return m_parts->reads.latestReadingPerWork();
}

// ExportImport was given the same reader and saver at construction that scans() and saveScan()
// use.
ImportResult HistoryStore::importExport(Category category, const QString &path)
{
    return m_parts->exports.importExport(category, path);
}

// The whole list goes over in one call and is not looped over importExport() here, so how the
// files of a batch are treated together is decided in ExportImport.
QList<ImportResult> HistoryStore::importExports(Category category, const QStringList &paths)
{
    return m_parts->exports.importExports(category, paths);
}

// The caller owns the import, so destroying the store does not end it: the caller has to let it go
// first.
std::unique_ptr<SalesImport> HistoryStore::beginSalesImport(const QString &path)
{
    return m_parts->sales.beginImport(path);
}

Read<EarningsData> HistoryStore::earningsData() const
{
    return m_parts->sales.earningsData();
}

// Null dates are passed on unchanged, since they stand for an open side of the span.
Read<EarningsData> HistoryStore::earningsSums(const QDate &from, const QDate &to) const
{
    return m_parts->sales.earningsSums(from, to);
}

} // namespace history
