// SPDX-License-Identifier: MIT
#include "scansaver.h"

#include "history/scans/comparison.h"
#include "history/scans/savesteps.h"
#include "history/store/connection.h"
#include "history/store/transaction.h"
#include "site/availability.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace history {

using save::Counts;
using save::countsOf;
using save::ScanTotals;

// Writes one scan into the history in a single transaction, committed only when each step has
// succeeded. saveRows() adds up the counts before it touches the database, then inserts the scan's
// row, which yields the id and number, and hands the rows one by one to a ScanWriter that compares
// them with the scan before in time. The order is fixed: the row exists before the writer begins,
// the writer finishes before its state is taken, and a scan later in time is restated before the
// commit. Failures come back through saveFailure(), worded for the person.
ScanSaver::ScanSaver(const StoreConnection &connection)
    : m_connection(connection)
{
}

// `fault` only picks the closing advice; the reason itself is `why`. The result is a new one, so a
// failed save does not carry the half-filled scan.
SaveResult ScanSaver::saveFailure(const QString &why, StoreFault fault) const
{
    SaveResult result;
    QString next = u"The next scan will try again."_s;
    switch (fault) {
    case StoreFault::DiskFull:
    case StoreFault::DiskFault:
        next = u"Free some disk space; the next scan will be saved."_s;
        break;
    case StoreFault::ReadOnly:
        next = u"The file or its folder is read-only: make them writable, and the next scan will be saved."_s;
        break;
    case StoreFault::Locked:
        next = u"Another program holds the file locked; the next scan will try again."_s;
        break;
    case StoreFault::NotADatabase:
    case StoreFault::Damaged:
    case StoreFault::Other:
        break;
    }
    result.errorString
        = u"The scan was not saved to the history %1: %2. Scans saved before are kept. %3"_s.arg(
            m_connection.path(), why, next);
    return result;
}

// Fills in the number and id of `info`. It runs inside the caller's transaction, so that no other
// save can take the same number between the read and the insert.
bool ScanSaver::insertScanRow(ScanInfo &info, const ImportSource *source, QSqlError *error) const
{
    QSqlQuery q(m_connection.database());
    const auto failed = [&] {
        *error = q.lastError();
        return false;
    };
    if (!q.prepare(u"SELECT COALESCE(MAX(number), 0) + 1 FROM scans WHERE category = ?"_s))
        return failed();
    q.addBindValue(pathWord(info.category));
    if (!q.exec() || !q.next()) {
        *error = q.lastError();
        return false;
    }
    // One above the highest number in the category: 1 for the first scan, 6 after 1, 2 and 5, as
    // gaps are not filled. Numbers follow the order of saving, so an older scan saved late still
    // gets the highest.
    info.number = q.value(0).toInt();
    q.finish();

    if (!q.prepare(
            u"INSERT INTO scans (category, number, taken_at, include_private, public_works, public_views, "
            "public_sales, private_works, private_views, private_sales) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s))
        return failed();
    const QVariantList scanValues = {pathWord(info.category), info.number, info.takenAt.toMSecsSinceEpoch(),
        int(info.includePrivate), info.publicWorks, info.publicViews, info.publicSales, info.privateWorks,
        info.privateViews, info.privateSales};
    // Bound by position: the values stand in the order of the columns named in the statement.
    for (qsizetype i = 0; i < scanValues.size(); ++i)
        q.bindValue(int(i), scanValues.at(i));
    if (!q.exec()) {
        *error = q.lastError();
        return false;
    }
    // Read before `q` is prepared for the import row, which needs this id and would replace the
    // last insert.
    info.id = q.lastInsertId().toLongLong();

    if (source) {
        if (!q.prepare(u"INSERT INTO imports (scan_id, sha256, file_name, older_form) VALUES (?, ?, ?, ?)"_s))
            return failed();
        q.addBindValue(info.id);
        q.addBindValue(source->sha256);
        q.addBindValue(source->fileName);
        q.addBindValue(int(source->olderForm));
        if (!q.exec()) {
            *error = q.lastError();
            return false;
        }
    }
    return true;
}

// Rewrites only the private setting and the totals of a row already there; category, number and
// time stay. An id that matches no row changes nothing and still returns true, as SQLite does not
// count that as an error.
bool ScanSaver::storeTotals(const ScanInfo &info, QSqlError *error) const
{
    QSqlQuery q(m_connection.database());
    if (!q.prepare(
            u"UPDATE scans SET include_private = ?, public_works = ?, public_views = ?, public_sales = ?, "
            "private_works = ?, private_views = ?, private_sales = ? WHERE id = ?"_s)) {
        *error = q.lastError();
        return false;
    }
    const QVariantList values = {int(info.includePrivate), info.publicWorks, info.publicViews,
        info.publicSales, info.privateWorks, info.privateViews, info.privateSales, info.id};
    for (qsizetype i = 0; i < values.size(); ++i)
        q.bindValue(int(i), values.at(i));
    if (!q.exec()) {
        *error = q.lastError();
        return false;
    }
    return true;
}

// Needs the scan's row in place, since the neighbours are looked up from its id. Without a scan
// before it the base stays empty, so there is nothing for a reading to match and be shared with.
bool ScanSaver::beginReadings(
    qint64 scanId, std::optional<layout::ScanWriter> &writer, bool *later, QSqlError *error) const
{
    QSqlDatabase db = m_connection.database();
    qint64 before = 0, after = 0;
    if (!layout::neighbourScan(db, scanId, false, &before, error)
        || !layout::neighbourScan(db, scanId, true, &after, error))
        return false;
    layout::ScanState base;
    if (before != 0 && !layout::readScanState(db, before, &base, error))
        return false;
    *later = after != 0;
    // The state is kept only when a later scan will need it for restating; for the usual newest
    // scan that memory is spared.
    writer.emplace(db, scanId, std::move(base), *later);
    if (!writer->begin()) {
        *error = writer->error();
        return false;
    }
    return true;
}

SaveResult ScanSaver::saveRows(
    Category category, const QDateTime &takenAt, const StatsTable::Rows &rows, bool includePrivate) const
{
    if (!m_connection.isOpen())
        return saveFailure(m_connection.errorString(), StoreFault::Other);
    const auto failed = [&](const QSqlError &error) { return saveFailure(error.text(), storeFault(error)); };

    SaveResult result;
    ScanInfo &info = result.scan;
    info.category = category;
    // A missing or invalid date becomes the present moment, so the scan still gets a place in the
    // order of time.
    info.takenAt = takenAt.isValid() ? takenAt : QDateTime::currentDateTime();
    info.includePrivate = includePrivate;

    // The totals first: a scan whose counts the history cannot hold is not begun. The counts are read
    // again as the rows go in rather than kept: on a large scan they would be megabytes at the peak.
    ScanTotals totals;
    QString scratch; // the availability read as a view, without a row made of it
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QString why;
        // The counts as the rows keep them, as numbers: no cell's text is parsed back.
        const std::optional<Counts> c = countsOf(rows, i, &why);
        if (!c || !totals.add(isNotPublic(rows.cellView(i, StatsTable::Saleable, scratch)), *c, &why))
            return saveFailure(
                u"work %1 (%2): %3"_s.arg(i + 1).arg(rows.cell(i, StatsTable::Item), why), StoreFault::Other);
    }
    totals.copyTo(info);

    QSqlDatabase db = m_connection.database();
    // Declared before the transaction and therefore destroyed after it. SQLite ignores a change of
    // its foreign key setting while a transaction is open.
    const ReferenceChecksOff ownReferences(db);
    Transaction transaction(db);
    if (!transaction.begin())
        return failed(transaction.error());
    QSqlError error;
    if (!insertScanRow(info, nullptr, &error))
        return failed(error);
    std::optional<layout::ScanWriter> readings;
    bool later = false;
    if (!beginReadings(info.id, readings, &later, &error))
        return failed(error);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const StatsTable::Row &r = rows.at(i);
        QString why;
        const std::optional<Counts> c = countsOf(rows, i, &why); // read above: it reads the same now
        if (!c)
            return saveFailure(
                u"work %1 (%2): %3"_s.arg(i + 1).arg(r[StatsTable::Item], why), StoreFault::Other);
        if (!readings->add(r, isPrivateAvailability(r[StatsTable::Saleable]), *c))
            return failed(readings->error());
    }
    if (!readings->finish())
        return failed(readings->error());
    // Applies when a scan is saved out of order. With scans of days 1 and 3 kept, day 3 was
    // written against day 1; once day 2 goes in between, day 3 has to be set against day 2. It
    // belongs to the same transaction, so the two cannot disagree in the file.
    if (later && !layout::restateNextScan(db, info.id, readings->takeState(), &error))
        return failed(error);
    if (!transaction.commit())
        return failed(transaction.error());
    // Set only after the commit: until then nothing of the scan is in the history for good.
    result.ok = true;
    return result;
}

} // namespace history
