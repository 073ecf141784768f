// SPDX-License-Identifier: MIT
#pragma once
// Sales reports taken into a shop's history: the report's file is read here, as a stream, and its
// lines handed to the history's sales ledger as they come, one transaction a file. For the window
// and the command line alike.

#include "history/historystore.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace session {

// Takes the report at `path` in. A file that is not a sales report is refused with its line, and
// nothing of it is kept; only a regular file is read.
history::SalesImportResult importSalesReport(history::HistoryStore &store, const QString &path);

// Takes the reports in, in the order given: the one taken last gives a line's status and prices.
QList<history::SalesImportResult> importSalesReports(history::HistoryStore &store, const QStringList &paths);

} // namespace session
