// SPDX-License-Identifier: MIT
#pragma once
// The import of an earlier CSV export as one scan: the store's side of it. The export is read as a
// stream, twice (checked and fingerprinted, then saved), by exportreader.h.

#include "history/scans/scanreader.h"
#include "history/scans/scanresults.h"
#include "history/scans/scansaver.h"
#include "site/category.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace history {

class StoreConnection;

class ExportImport
{
public:
    ExportImport(const StoreConnection &connection, const ScanReader &reads, const ScanSaver &saver);

    // Imports an export of the category as one scan, dated by a YYYY-MM-DD in its name or else by
    // its modification time. A file imported before is not imported again; only a regular file is
    // read.
    ImportResult importExport(Category category, const QString &path) const;
    QList<ImportResult> importExports(Category category, const QStringList &paths) const;

private:
    SaveResult saveImport(Category category, const QDateTime &takenAt, const QString &path,
        const ImportSource &source, qsizetype *errorLine, std::optional<ScanInfo> *alreadyThere) const;
    // A scan of the history with the same works and counts as the one imported.
    Read<std::optional<ScanInfo>> sameScan(const ScanInfo &imported) const;

    const StoreConnection &m_connection;
    const ScanReader &m_reads;
    const ScanSaver &m_saver;
};

} // namespace history
