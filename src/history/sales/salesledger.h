// SPDX-License-Identifier: MIT
#pragma once
// The sales ledger: the sales lines of the history, taken in report by report, and the read the
// earnings make of them. It takes lines, never files: whoever reads a report hands its lines over as
// they come (session/salesimport.h).

#include "earnings/salesline.h"
#include "history/sales/salesresults.h"
#include "history/store/read.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>
#include <memory>

namespace history {

class StoreConnection;
class ScanReader;

// One sales report going into the history, in one transaction: begun by the ledger, fed the report's
// lines as its reader gives them, then committed, or given up when the reader stops at a fault, and
// then nothing of the report is kept. The connection's reference checks and triggers are off, its
// page cache larger and its temporary database on disk, while it is on. It lives no longer than its store, on
// the store's thread; one at a time.
class SalesImport
{
public:
    ~SalesImport();
    SalesImport(const SalesImport &) = delete;
    SalesImport &operator=(const SalesImport &) = delete;

    // False once a fault ended it (result() says why; nothing is kept), or once it is committed or
    // refused.
    bool isOn() const { return m_on; }

    // The report's next lines, in the order of its file; false when the history could not take them.
    bool add(const earnings::SalesLine &line);
    bool add(const QList<earnings::SalesLine> &lines);
    // After the last line: the report's row completed with its currency and counts, and all of it
    // committed.
    SalesImportResult commit(const QString &currency);
    // The reader stopped at line `errorLine` (0 when not at a line) because of `why`: all of it is
    // rolled back.
    SalesImportResult refuse(qsizetype errorLine, const QString &why);

    // As it stands: the fault that ended it, the outcome of commit() or refuse(), else not ok.
    SalesImportResult result() const { return m_result; }

private:
    friend class SalesLedger;
    struct Open;
    SalesImport(const StoreConnection &connection, const QString &path);
    bool failed(const QSqlError &error);
    void close();

    const StoreConnection &m_connection;
    SalesImportResult m_result;
    std::unique_ptr<Open> m_open;
    bool m_on = false;
};

class SalesLedger
{
public:
    // `scans`: the works the lines are linked against come from the scans' part of the same store.
    SalesLedger(const StoreConnection &connection, const ScanReader &scans);

    // Begins the import of the report at `path` (its file name is kept with it). An import that
    // cannot begin is off, with the reason in its result.
    std::unique_ptr<SalesImport> beginImport(const QString &path) const;

    // The sales lines and the works they are linked against, from one snapshot.
    Read<EarningsData> earningsData() const;
    // The same, with the lines summed as the earnings CSV reads them (sales::readSalesSums()).
    Read<EarningsData> earningsSums(const QDate &from, const QDate &to) const;

private:
    using LinesRead = std::function<bool(const QSqlDatabase &, QList<earnings::SalesLine> *, QSqlError *)>;
    Read<EarningsData> linesAndWorks(const LinesRead &readLines) const;

    const StoreConnection &m_connection;
    const ScanReader &m_scans;
};

} // namespace history
