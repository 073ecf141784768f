// SPDX-License-Identifier: MIT
#include "historystore.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace history {

QString SalesImportResult::message() const
{
    const QString name = QFileInfo(path).fileName();
    if (!ok)
        return u"%1: not imported, nothing of it was kept: %2"_s.arg(name, errorString);
    return u"%1: %2 new lines, %3 already known, %4 updated"_s.arg(name)
        .arg(counts.newLines)
        .arg(counts.known)
        .arg(counts.updated);
}

QList<SalesImportResult> HistoryStore::importSalesReports(const QStringList &paths)
{
    QList<SalesImportResult> results;
    for (const QString &path : paths) {
        SalesImportResult r;
        r.path = path;
        r.errorString = u"sales reports cannot be imported yet"_s;
        results.append(r);
    }
    return results;
}

Read<EarningsData> HistoryStore::earningsData() const
{
    Read<EarningsData> r;
    r.ok = isOpen();
    if (!r.ok)
        r.errorString = errorString();
    return r;
}

} // namespace history
