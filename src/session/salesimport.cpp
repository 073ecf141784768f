// SPDX-License-Identifier: MIT
#include "salesimport.h"

#include "earnings/salesreportreader.h"

#include <QFile>

#include <memory>

namespace session {

namespace {

// Lines handed to the ledger at once: few enough to hold, many enough that a call costs nothing.
constexpr qsizetype kBatchLines = 512;

} // namespace

history::SalesImportResult importSalesReport(history::HistoryStore &store, const QString &path)
{
    history::SalesImportResult refused;
    refused.path = path;
    // A history that is off says so before the file is opened.
    if (!store.isOpen()) {
        refused.errorString = store.errorString();
        return refused;
    }
    QFile file(path);
    if (!earnings::openSalesReportFile(file, &refused.errorString))
        return refused;
    const std::unique_ptr<history::SalesImport> import = store.beginSalesImport(path);
    if (!import->isOn())
        return import->result();
    earnings::SalesReportReader reader(file);
    QList<earnings::SalesLine> batch;
    batch.reserve(kBatchLines);
    earnings::SalesLine line;
    while (reader.readNext(line)) {
        batch.append(line);
        if (batch.size() == kBatchLines) {
            if (!import->add(batch))
                return import->result();
            batch.clear();
        }
    }
    // The lines before a fault go in first, as they came: a fault of the history among them is the
    // one told.
    if (!import->add(batch))
        return import->result();
    if (reader.failed())
        return import->refuse(reader.errorLine(), reader.errorString());
    return import->commit(reader.currency());
}

QList<history::SalesImportResult> importSalesReports(history::HistoryStore &store, const QStringList &paths)
{
    QList<history::SalesImportResult> results;
    results.reserve(paths.size());
    for (const QString &path : paths)
        results.append(importSalesReport(store, path));
    return results;
}

} // namespace session
