// SPDX-License-Identifier: MIT
#include "historystore.h"

#include "earnings/salesreportreader.h"
#include "saleslines.h"
#include "savesteps.h"
#include "sqlitestatement.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace history {

namespace {

// The connection's checks of the sales lines' references to their texts and report, off while one
// report goes in and on again after: every id a line is written with is one the same transaction
// has just found or written, and a check a reference costs a lookup each, seven a line. The read
// refuses a line whose text the history does not hold all the same.
class ForeignKeysOff
{
public:
    explicit ForeignKeysOff(const QSqlDatabase &db)
        : m_db(db)
    {
        // Outside a transaction only: SQLite takes the setting between transactions.
        QSqlQuery(m_db).exec(u"PRAGMA foreign_keys = OFF"_s);
    }
    ~ForeignKeysOff() { QSqlQuery(m_db).exec(u"PRAGMA foreign_keys = ON"_s); }
    ForeignKeysOff(const ForeignKeysOff &) = delete;
    ForeignKeysOff &operator=(const ForeignKeysOff &) = delete;

private:
    QSqlDatabase m_db;
};

// A page cache that holds what one large report writes, while it goes in: with the connection's
// usual two megabytes the pages of the lines are written out part-way and again at the commit.
// Bounded all the same, and the usual size again after.
class LargerPageCache
{
public:
    explicit LargerPageCache(const QSqlDatabase &db)
        : m_db(db)
    {
        QSqlQuery q(m_db);
        if (q.exec(u"PRAGMA cache_size"_s) && q.next())
            m_was = q.value(0).toLongLong();
        q.finish();
        if (m_was != 0)
            q.exec(u"PRAGMA cache_size = -32768"_s); // KiB
    }
    ~LargerPageCache()
    {
        // A number of SQLite's own, not outside text; PRAGMA takes no bound values.
        if (m_was != 0)
            QSqlQuery(m_db).exec(u"PRAGMA cache_size = "_s + QString::number(m_was));
    }
    LargerPageCache(const LargerPageCache &) = delete;
    LargerPageCache &operator=(const LargerPageCache &) = delete;

private:
    QSqlDatabase m_db;
    qint64 m_was = 0;
};

// The connection's triggers, off while one report goes in and on again after: the triggers on the
// lines forget their packed form, which the writer keeps itself as it writes them.
class TriggersOff
{
public:
    explicit TriggersOff(const QSqlDatabase &db)
        : m_handle(sqlite::handleOf(db))
    {
        // SQLite tells the setting as it stands after a call: first asked, then changed.
        if (m_handle && sqlite3_db_config(m_handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &m_was) == SQLITE_OK)
            sqlite3_db_config(m_handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    }
    ~TriggersOff()
    {
        if (m_handle)
            sqlite3_db_config(m_handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, m_was, nullptr);
    }
    TriggersOff(const TriggersOff &) = delete;
    TriggersOff &operator=(const TriggersOff &) = delete;

private:
    sqlite3 *m_handle;
    int m_was = 1;
};

} // namespace

QString SalesImportResult::message() const
{
    const QString name = QFileInfo(path).fileName();
    if (!ok)
        return u"%1: not imported, nothing of it was kept: %2"_s.arg(name, errorString);
    const qsizetype lines = counts.newLines + counts.known + counts.updated;
    return u"%1: %2 %3: %4 new, %5 already known, %6 updated"_s.arg(name)
        .arg(lines)
        .arg(lines == 1 ? u"line"_s : u"lines"_s)
        .arg(counts.newLines)
        .arg(counts.known)
        .arg(counts.updated);
}

SalesImportResult HistoryStore::importSalesReport(const QString &path)
{
    SalesImportResult result;
    result.path = path;
    if (!m_open) {
        result.errorString = m_errorString;
        return result;
    }
    const auto dbFault = [&](const QSqlError &error) {
        result.errorString = faultMessage(u"could not take the sales report in"_s, error);
        return result;
    };
    QFile file(path);
    QString why;
    if (!earnings::openSalesReportFile(file, &why)) {
        result.errorString = why;
        return result;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    const ForeignKeysOff ownReferences(db);
    const TriggersOff ownPackedForm(db);
    const LargerPageCache roomForTheLines(db);
    // Nothing of a file is kept unless all of it is: every way out before the commit rolls back.
    save::Transaction transaction(db);
    if (!transaction.begin())
        return dbFault(transaction.error());
    QSqlQuery q(db);
    if (!q.prepare(u"INSERT INTO sales_reports (file_name, imported_at, currency, new_lines, known_lines, "
                   "updated_lines) VALUES (?, ?, '', 0, 0, 0)"_s))
        return dbFault(q.lastError());
    q.addBindValue(QFileInfo(path).fileName());
    q.addBindValue(QDateTime::currentMSecsSinceEpoch());
    if (!q.exec())
        return dbFault(q.lastError());
    const qint64 reportId = q.lastInsertId().toLongLong();
    q.finish();

    earnings::SalesReportReader reader(file);
    earnings::LineIdentifier identifier;
    // A line of a report takes a hundred bytes or more: room for the identities of a large file at
    // once, within a bound whatever the file's size.
    identifier.reserve(qsizetype(std::min<qint64>(file.size() / 100, qint64(1) << 20)));
    sales::SalesLineWriter writer(db, reportId);
    earnings::SalesLine line;
    while (reader.readNext(line)) {
        if (!writer.add(line, identifier.identify(line)))
            return dbFault(writer.error());
    }
    if (reader.failed()) {
        result.errorLine = reader.errorLine();
        result.errorString = result.errorLine > 0
            ? u"line %1: %2"_s.arg(result.errorLine).arg(reader.errorString())
            : reader.errorString();
        return result;
    }
    if (!writer.finish())
        return dbFault(writer.error());
    const earnings::MergeCounts counts = writer.counts();
    if (!q.prepare(
            u"UPDATE sales_reports SET currency = ?, new_lines = ?, known_lines = ?, updated_lines = ? "
            "WHERE id = ?"_s))
        return dbFault(q.lastError());
    q.addBindValue(reader.currency());
    q.addBindValue(qint64(counts.newLines));
    q.addBindValue(qint64(counts.known));
    q.addBindValue(qint64(counts.updated));
    q.addBindValue(reportId);
    if (!q.exec())
        return dbFault(q.lastError());
    if (!transaction.commit())
        return dbFault(transaction.error());
    result.ok = true;
    result.counts = counts;
    return result;
}

QList<SalesImportResult> HistoryStore::importSalesReports(const QStringList &paths)
{
    QList<SalesImportResult> results;
    results.reserve(paths.size());
    for (const QString &path : paths)
        results.append(importSalesReport(path));
    return results;
}

Read<EarningsData> HistoryStore::earningsData() const
{
    Read<EarningsData> r;
    if (!m_open) {
        r.errorString = m_errorString;
        return r;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // The lines and the works from one snapshot: a scan or an import saved meanwhile is in both or in
    // neither.
    save::Transaction snapshot(db);
    QSqlError error;
    const auto failed = [&](const QSqlError &e) {
        r.errorString = readFailure(e);
        r.value = EarningsData();
        return r;
    };
    if (!snapshot.begin(false))
        return failed(snapshot.error());
    if (!sales::readSalesLines(db, r.value.lines, error))
        return failed(error);
    // In the same snapshot: the store's read joins the transaction begun here.
    const Read<QList<LatestReading>> latest = latestReadingPerWork();
    if (!latest.ok) {
        r.errorString = latest.errorString;
        r.value = EarningsData();
        return r;
    }
    r.value.works.reserve(latest.value.size());
    for (const LatestReading &reading : latest.value) {
        if (reading.inLatestScan)
            r.value.inLatestScan.append(r.value.works.size());
        r.value.works.append({reading.address, reading.title, reading.item, reading.views});
    }
    r.ok = true;
    return r;
}

} // namespace history
