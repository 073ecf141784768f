// SPDX-License-Identifier: MIT
#pragma once
// The save of one scan into the history, in one transaction: its row, its readings written as they
// come, its totals. The import of an earlier export goes through the same steps.

#include "history/scans/scaninfo.h"
#include "history/scans/scanlayout.h"
#include "history/scans/scanresults.h"
#include "history/store/storefault.h"
#include "scan/statstable.h"
#include "site/category.h"

#include <QDateTime>
#include <QSqlError>
#include <QString>

#include <optional>

namespace history {

class StoreConnection;

// Where an imported scan came from: the export's fingerprint and name, and its form.
struct ImportSource
{
    QString sha256;
    QString fileName;
    bool olderForm = false;
};

class ScanSaver
{
public:
    explicit ScanSaver(const StoreConnection &connection);

    // Saves one finished scan: every row it read, private works included.
    SaveResult saveRows(
        Category category, const QDateTime &takenAt, const StatsTable::Rows &rows, bool includePrivate) const;

    // The steps of a save, inside the caller's transaction.
    // The scan's row (and its import's, for an import), its number and id into `info`.
    bool insertScanRow(ScanInfo &info, const ImportSource *source, QSqlError *error) const;
    // The writer of a new scan's readings, compared with the scan before it in time; `later`: a scan
    // of the category comes after it in time, which then states what differs from the new one.
    bool beginReadings(
        qint64 scanId, std::optional<layout::ScanWriter> &writer, bool *later, QSqlError *error) const;
    bool storeTotals(const ScanInfo &info, QSqlError *error) const;
    // "The scan was not saved to the history ...", with what to do for `fault`.
    SaveResult saveFailure(const QString &why, StoreFault fault) const;

private:
    const StoreConnection &m_connection;
};

} // namespace history
