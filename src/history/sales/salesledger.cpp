// SPDX-License-Identifier: MIT
#include "salesledger.h"

#include "earnings/lineidentity.h"
#include "history/sales/saleslinereader.h"
#include "history/sales/saleslinewriter.h"
#include "history/scans/scanreader.h"
#include "history/store/connection.h"
#include "history/store/sqlitestatement.h"
#include "history/store/transaction.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace history {

namespace {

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
    QString said = u"%1: %2 %3: %4 new, %5 already known, %6 updated"_s.arg(name)
                       .arg(lines)
                       .arg(lines == 1 ? u"line"_s : u"lines"_s)
                       .arg(counts.newLines)
                       .arg(counts.known)
                       .arg(counts.updated);
    if (counts.statusKept > 0)
        said += u", %1 kept the newer status"_s.arg(counts.statusKept);
    if (counts.shippedBeforeOrdered > 0) {
        said += counts.shippedBeforeOrdered == 1
            ? u", 1 shipped before it was ordered"_s
            : u", %1 shipped before they were ordered"_s.arg(counts.shippedBeforeOrdered);
    }
    return said;
}

// What an import holds while it is on, made and let go in this order: the connection's settings
// first and back last, outside the transaction, which SQLite needs for them.
struct SalesImport::Open
{
    explicit Open(const QSqlDatabase &database)
        : db(database)
        , ownReferences(db)
        , ownPackedForm(db)
        , roomForTheLines(db)
        , transaction(db)
    {
    }

    QSqlDatabase db;
    const ReferenceChecksOff ownReferences;
    const TriggersOff ownPackedForm;
    const LargerPageCache roomForTheLines;
    // Nothing of a file is kept unless all of it is: every way out before the commit rolls back.
    Transaction transaction;
    qint64 reportId = 0;
    std::optional<sales::SalesLineWriter> writer;
};

SalesImport::SalesImport(const StoreConnection &connection, const QString &path)
    : m_connection(connection)
{
    m_result.path = path;
    if (!connection.isOpen()) {
        m_result.errorString = connection.errorString();
        return;
    }
    m_open = std::make_unique<Open>(connection.database());
    m_on = true;
    if (!m_open->transaction.begin()) {
        failed(m_open->transaction.error());
        return;
    }
    QSqlQuery q(m_open->db);
    if (!q.prepare(u"INSERT INTO sales_reports (file_name, imported_at, currency, new_lines, known_lines, "
                   "updated_lines) VALUES (?, ?, '', 0, 0, 0)"_s)) {
        failed(q.lastError());
        return;
    }
    q.addBindValue(QFileInfo(path).fileName());
    q.addBindValue(QDateTime::currentMSecsSinceEpoch());
    if (!q.exec()) {
        failed(q.lastError());
        return;
    }
    m_open->reportId = q.lastInsertId().toLongLong();
    q.finish();
    m_open->writer.emplace(m_open->db, m_open->reportId);
}

SalesImport::~SalesImport()
{
    close();
}

void SalesImport::close()
{
    // The writer's statements go before the transaction ends, the connection's settings after it.
    m_on = false;
    if (m_open)
        m_open->writer.reset();
    m_open.reset();
}

bool SalesImport::failed(const QSqlError &error)
{
    m_result.errorString = m_connection.faultMessage(u"could not take the sales report in"_s, error);
    close();
    return false;
}

bool SalesImport::add(const earnings::SalesLine &line)
{
    if (!m_on)
        return false;
    sales::SalesLineWriter &writer = *m_open->writer;
    return writer.add(line) || failed(writer.error());
}

bool SalesImport::add(const QList<earnings::SalesLine> &lines)
{
    for (const earnings::SalesLine &line : lines) {
        if (!add(line))
            return false;
    }
    return m_on;
}

SalesImportResult SalesImport::refuse(qsizetype errorLine, const QString &why)
{
    if (!m_on)
        return m_result;
    close();
    m_result.errorLine = errorLine;
    m_result.errorString = errorLine > 0 ? u"line %1: %2"_s.arg(errorLine).arg(why) : why;
    return m_result;
}

SalesImportResult SalesImport::commit(const QString &currency)
{
    if (!m_on)
        return m_result;
    sales::SalesLineWriter &writer = *m_open->writer;
    if (!writer.finish()) {
        failed(writer.error());
        return m_result;
    }
    const earnings::MergeCounts counts = writer.counts();
    QSqlQuery q(m_open->db);
    if (!q.prepare(
            u"UPDATE sales_reports SET currency = ?, new_lines = ?, known_lines = ?, updated_lines = ? "
            "WHERE id = ?"_s)) {
        failed(q.lastError());
        return m_result;
    }
    q.addBindValue(currency);
    q.addBindValue(qint64(counts.newLines));
    q.addBindValue(qint64(counts.known));
    q.addBindValue(qint64(counts.updated));
    q.addBindValue(m_open->reportId);
    if (!q.exec()) {
        failed(q.lastError());
        return m_result;
    }
    if (!m_open->transaction.commit()) {
        failed(m_open->transaction.error());
        return m_result;
    }
    close();
    m_result.ok = true;
    m_result.counts = counts;
    return m_result;
}

SalesLedger::SalesLedger(const StoreConnection &connection, const ScanReader &scans)
    : m_connection(connection)
    , m_scans(scans)
{
}

std::unique_ptr<SalesImport> SalesLedger::beginImport(const QString &path) const
{
    return std::unique_ptr<SalesImport>(new SalesImport(m_connection, path));
}

Read<EarningsData> SalesLedger::earningsData() const
{
    return linesAndWorks(sales::readSalesLines);
}

Read<EarningsData> SalesLedger::earningsSums(const QDate &from, const QDate &to) const
{
    return linesAndWorks([&from, &to](const QSqlDatabase &db, QList<earnings::SalesLine> *lines,
                             QSqlError *error) { return sales::readSalesSums(db, from, to, lines, error); });
}

Read<EarningsData> SalesLedger::linesAndWorks(const LinesRead &readLines) const
{
    Read<EarningsData> r;
    if (!m_connection.isOpen()) {
        r.errorString = m_connection.errorString();
        return r;
    }
    QSqlDatabase db = m_connection.database();
    // The lines and the works from one snapshot: a scan or an import saved meanwhile is in both or in
    // neither.
    Transaction snapshot(db);
    QSqlError error;
    const auto failed = [&](const QSqlError &e) {
        r.errorString = m_connection.readFailure(e);
        r.value = EarningsData();
        return r;
    };
    if (!snapshot.begin(false))
        return failed(snapshot.error());
    if (!readLines(db, &r.value.lines, &error))
        return failed(error);
    // In the same snapshot: the scans' read joins the transaction begun here.
    const Read<QList<LatestReading>> latest = m_scans.latestReadingPerWork();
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
