// SPDX-License-Identifier: MIT
#include "scanreader.h"

#include "history/scans/scanlayout.h"
#include "history/store/connection.h"
#include "history/store/sqlitestatement.h"
#include "history/store/storefault.h"
#include "history/store/transaction.h"

#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace history {

namespace {

// Answers questions about saved scans from the SQLite history. The queries that yield a ScanInfo
// share one column list and scanFromQuery(), and compare(), compareWithPrevious() and totals()
// build on them. What a scan read of its works comes through the layout functions or, for one
// work's series, from the readings and lists directly. A closed connection, a query that fails and
// one that stops part-way all end as an error with its text, not as a shorter result. Nothing is
// cached between calls, so they need no order. The trailing space matters: the callers append
// WHERE straight after it.
const QString kScanColumns
    = u"s.id, s.category, s.number, s.taken_at, s.include_private, s.public_works, "
      "s.public_views, s.public_sales, s.private_works, s.private_views, s.private_sales, "
      "i.file_name FROM scans s LEFT JOIN imports i ON i.scan_id = s.id "_s;

// Columns are taken by position, so this changes together with kScanColumns: 0 is the id, 3 the
// time in milliseconds since the epoch, 11 the import's file name. The LEFT JOIN keeps a scan that
// has no row in `imports`; its file name is NULL and importedFrom ends up empty.
ScanInfo scanFromQuery(const QSqlQuery &q)
{
    ScanInfo s;
    s.id = q.value(0).toLongLong();
    // A category word that does not read back becomes Art here instead of failing the read.
    s.category = categoryFromPathWord(q.value(1).toString()).value_or(Category::Art);
    s.number = q.value(2).toInt();
    s.takenAt = QDateTime::fromMSecsSinceEpoch(q.value(3).toLongLong());
    s.includePrivate = q.value(4).toBool();
    s.publicWorks = q.value(5).toLongLong();
    s.publicViews = q.value(6).toLongLong();
    s.publicSales = q.value(7).toLongLong();
    s.privateWorks = q.value(8).toLongLong();
    s.privateViews = q.value(9).toLongLong();
    s.privateSales = q.value(10).toLongLong();
    s.importedFrom = q.value(11).toString();
    return s;
}

} // namespace

// The connection is kept by reference and has to outlive the reader.
ScanReader::ScanReader(const StoreConnection &connection)
    : m_connection(connection)
{
}

Read<QList<ScanInfo>> ScanReader::scans(Category category) const
{
    if (!m_connection.isOpen())
        return readFailed<QList<ScanInfo>>(m_connection.errorString());
    QSqlQuery q(m_connection.database());
    q.setForwardOnly(true);
    // Scans of the same moment are ordered by id. latestScan() and previousScan() break ties the
    // same way, so the last entry here is the scan latestScan() picks.
    if (!q.prepare(u"SELECT "_s + kScanColumns + u"WHERE s.category = ? ORDER BY s.taken_at, s.id"_s))
        return readFailed<QList<ScanInfo>>(m_connection.readFailure(q.lastError()));
    q.addBindValue(pathWord(category));
    if (!q.exec())
        return readFailed<QList<ScanInfo>>(m_connection.readFailure(q.lastError()));
    QList<ScanInfo> out;
    while (q.next())
        out.append(scanFromQuery(q));
    // A query that stops part-way has not read every scan.
    if (q.lastError().isValid())
        return readFailed<QList<ScanInfo>>(m_connection.readFailure(q.lastError()));
    return readOk(std::move(out));
}

// Runs a prepared query for one scan: none is an answer, a query that fails is not.
Read<std::optional<ScanInfo>> ScanReader::atMostOneScan(QSqlQuery &q) const
{
    // The caller has prepared `q` and bound its values. Only the first row is used, so a query
    // that can match several scans brings its own ORDER BY and LIMIT 1.
    if (!q.exec())
        return readFailed<std::optional<ScanInfo>>(m_connection.readFailure(q.lastError()));
    if (q.next())
        return readOk(std::optional<ScanInfo>(scanFromQuery(q)));
    // next() is false at the end of the rows and on a failure alike; lastError() tells "no such
    // scan" from a read that broke off.
    if (q.lastError().isValid())
        return readFailed<std::optional<ScanInfo>>(m_connection.readFailure(q.lastError()));
    return readOk(std::optional<ScanInfo>());
}

Read<std::optional<ScanInfo>> ScanReader::scan(qint64 scanId) const
{
    if (!m_connection.isOpen())
        return readFailed<std::optional<ScanInfo>>(m_connection.errorString());
    QSqlQuery q(m_connection.database());
    q.setForwardOnly(true);
    if (!q.prepare(u"SELECT "_s + kScanColumns + u"WHERE s.id = ?"_s))
        return readFailed<std::optional<ScanInfo>>(m_connection.readFailure(q.lastError()));
    q.addBindValue(scanId);
    return atMostOneScan(q);
}

Read<std::optional<ScanInfo>> ScanReader::latestScan(Category category) const
{
    if (!m_connection.isOpen())
        return readFailed<std::optional<ScanInfo>>(m_connection.errorString());
    QSqlQuery q(m_connection.database());
    q.setForwardOnly(true);
    // With scans 7, 8 and 9 taken at 1000, 2000 and 2000, this picks 9: the latest time and, among
    // equals, the highest id.
    if (!q.prepare(u"SELECT "_s + kScanColumns
            + u"WHERE s.category = ? ORDER BY s.taken_at DESC, s.id DESC LIMIT 1"_s))
        return readFailed<std::optional<ScanInfo>>(m_connection.readFailure(q.lastError()));
    q.addBindValue(pathWord(category));
    return atMostOneScan(q);
}

Read<std::optional<ScanInfo>> ScanReader::previousScan(qint64 scanId) const
{
    Read<std::optional<ScanInfo>> current = scan(scanId);
    // A failed read and an unknown id are passed on as they are, so "none" can mean an unknown
    // scan as well as the first of its category. scan() has also checked that the connection is
    // open.
    if (!current.ok || !current.value)
        return current;
    QSqlQuery q(m_connection.database());
    q.setForwardOnly(true);
    // Before means an earlier time, or the same time and a lower id. When scans 8 and 9 were both
    // taken at 2000, 9 has 8 before it, while 8 looks on to the scans taken before 2000.
    if (!q.prepare(u"SELECT "_s + kScanColumns
            + u"WHERE s.category = ? AND (s.taken_at < ? OR (s.taken_at = ? AND s.id < ?)) "
              "ORDER BY s.taken_at DESC, s.id DESC LIMIT 1"_s))
        return readFailed<std::optional<ScanInfo>>(m_connection.readFailure(q.lastError()));
    const qint64 at = current.value->takenAt.toMSecsSinceEpoch();
    // The placeholders are filled by position, so the time is bound twice: once for the earlier
    // times, once for the tie.
    q.addBindValue(pathWord(current.value->category));
    q.addBindValue(at);
    q.addBindValue(at);
    q.addBindValue(scanId);
    return atMostOneScan(q);
}

Read<QList<WorkReading>> ScanReader::readings(qint64 scanId) const
{
    if (!m_connection.isOpen())
        return readFailed<QList<WorkReading>>(m_connection.errorString());
    QList<WorkReading> out;
    QSqlError error;
    // A scan read part-way would show its missing works as gone.
    if (!layout::readWorkReadings(m_connection.database(), scanId, &out, &error))
        return readFailed<QList<WorkReading>>(m_connection.readFailure(error));
    return readOk(std::move(out));
}

Read<QList<StatsTable::Row>> ScanReader::scanRows(qint64 scanId) const
{
    if (!m_connection.isOpen())
        return readFailed<QList<StatsTable::Row>>(m_connection.errorString());
    layout::StoredScan stored;
    QSqlError error;
    if (!layout::readStoredScan(m_connection.database(), scanId, &stored, &error))
        return readFailed<QList<StatsTable::Row>>(m_connection.readFailure(error));
    QList<StatsTable::Row> rows;
    rows.reserve(stored.readings.size());
    // The readings, seqs and pages run in parallel, index i being the same place in each. Seq and
    // Page come from the list because a reading can be shown by several scans at different places.
    for (qsizetype i = 0; i < stored.readings.size(); ++i)
        rows.append(stored.readings.at(i).row(stored.list.seqs.at(i), stored.list.pages.at(i)));
    return readOk(std::move(rows));
}

// Until the last step `ok` stays false, and each early return leaves its reason in errorString.
// The ids are used as given: putting the earlier scan first is the caller's part, as the span is
// later minus earlier.
Comparison ScanReader::compare(qint64 earlierScanId, qint64 laterScanId, bool includePrivate) const
{
    Comparison c;
    c.includePrivate = includePrivate;
    if (!m_connection.isOpen()) {
        c.errorString = m_connection.errorString();
        return c;
    }
    const Read<std::optional<ScanInfo>> earlier = scan(earlierScanId);
    const Read<std::optional<ScanInfo>> later = scan(laterScanId);
    if (!earlier.ok || !later.ok) {
        c.errorString = earlier.ok ? later.errorString : earlier.errorString;
        return c;
    }
    // When neither scan exists, the message names the earlier one.
    if (!earlier.value || !later.value) {
        c.errorString = u"The history %1 holds no scan %2."_s.arg(m_connection.path())
                            .arg(earlier.value ? laterScanId : earlierScanId);
        return c;
    }
    // What both scans show is read once: most of it, when little changed between them.
    QList<QList<WorkReading>> both;
    QSqlError error;
    if (!layout::readWorkReadings(m_connection.database(), {earlierScanId, laterScanId}, &both, &error)) {
        c.errorString = m_connection.readFailure(error);
        return c;
    }
    c.earlier = *earlier.value;
    c.later = *later.value;
    qint64 span = 0;
    // The times come from the file as 64-bit numbers, and overflow in a signed subtraction is
    // undefined in C++, so the difference is checked and becomes 0 when it does not fit. Two scans
    // a day apart give 86400000 milliseconds.
    if (__builtin_sub_overflow(
            c.later.takenAt.toMSecsSinceEpoch(), c.earlier.takenAt.toMSecsSinceEpoch(), &span))
        span = 0;
    CompareScope scope;
    scope.includePrivate = includePrivate;
    scope.earlierKnowsPrivate = c.earlier.knowsPrivateWorks();
    scope.laterKnowsPrivate = c.later.knowsPrivateWorks();
    // Set only when private works were asked for and the earlier scan does not know them;
    // scopeNote() turns it into the line shown to the person.
    c.earlierPublicOnly = includePrivate && !scope.earlierKnowsPrivate;
    // The two lists stand in the order the ids were passed above: 0 is the earlier scan, 1 the
    // later.
    c.rows = compareReadings(both.at(0), both.at(1), span, scope);
    c.ok = true;
    return c;
}

// Finds the scan before and leaves the rest to compare(). When there is none, the answer is a
// Comparison that is not ok and says why.
Comparison ScanReader::compareWithPrevious(qint64 scanId, bool includePrivate) const
{
    const Read<std::optional<ScanInfo>> before = previousScan(scanId);
    if (!before.ok || !before.value) {
        Comparison c;
        c.includePrivate = includePrivate;
        if (!before.ok) {
            c.errorString = before.errorString;
            return c;
        }
        // previousScan() answers none for the first scan and for an unknown id alike; reading the
        // scan itself decides which of the two messages is right.
        const Read<std::optional<ScanInfo>> current = scan(scanId);
        c.errorString = !current.ok ? current.errorString
            : current.value
            ? u"There is no earlier scan of %1 in the history %2 to compare with; the next scan will "
              "have one."_s.arg(categoryCaption(current.value->category), m_connection.path())
            : u"The history %1 holds no scan %2."_s.arg(m_connection.path()).arg(scanId);
        return c;
    }
    return compare(before.value->id, scanId, includePrivate);
}

// Built from the totals kept in the rows of `scans`; no list and no reading is opened for it.
Read<QList<TotalsPoint>> ScanReader::totals(Category category, bool includePrivate) const
{
    const Read<QList<ScanInfo>> read = scans(category);
    if (!read.ok)
        return readFailed<QList<TotalsPoint>>(read.errorString);
    return readOk(totalsSeries(read.value, includePrivate));
}

// Works in three steps: the work's readings by id, then the reading each list shows first, then
// the scans in time, each with its list. If lists 1 and 2 show readings 4 and 9, and three scans
// have the lists 1, 1 and 2, the points take their counts from 4, 4 and 9.
Read<QList<WorkPoint>> ScanReader::workSeries(
    Category category, const QString &address, bool includePrivate) const
{
    if (!m_connection.isOpen())
        return readFailed<QList<WorkPoint>>(m_connection.errorString());
    QSqlDatabase db = m_connection.database();
    // The work's readings are few: one for each time it changed. The scans' lists say which each
    // scan shows; a list shared by many scans is looked through once.
    Transaction snapshot(db);
    // The three queries below have to see one state of the file: a save between them could bring
    // in a list showing a reading that `counted` does not hold.
    snapshot.begin(false);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // For an address the history does not know, the subquery is NULL and equals nothing, so no row
    // comes back and the series is empty, not an error.
    if (!q.prepare(u"SELECT id, views, sales, comments, favourites, private FROM readings "
                   "WHERE work_id = (SELECT id FROM works WHERE address = ?)"_s))
        return readFailed<QList<WorkPoint>>(m_connection.readFailure(q.lastError()));
    q.addBindValue(address);
    if (!q.exec())
        return readFailed<QList<WorkPoint>>(m_connection.readFailure(q.lastError()));
    struct Counted
    {
        qint64 views, sales, comments, favourites;
        bool isPrivate;
    };
    QHash<qint64, Counted> counted;
    QList<qint64> ids;
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        counted.insert(id,
            {q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toLongLong(),
                q.value(4).toLongLong(), q.value(5).toBool()});
        ids.append(id);
    }
    if (q.lastError().isValid())
        return readFailed<QList<WorkPoint>>(m_connection.readFailure(q.lastError()));
    q.finish();
    if (ids.isEmpty())
        return readOk(QList<WorkPoint>());
    // The query asks for no order, so the ids are sorted before each list is searched for them.
    std::sort(ids.begin(), ids.end());

    // A work read twice by one scan counts as first read, as in a comparison.
    QHash<qint64, qint64> shownBy; // list -> the work's reading it shows first, 0 for none
    // The readings above were gathered whatever their category; this limits the lists to those of
    // the category's scans. IN yields a shared list once, where a plain join would repeat it for
    // each scan that shows it.
    if (!q.prepare(
            u"SELECT l.id, l.works FROM work_lists l WHERE l.id IN (SELECT sw.list_id FROM scan_works sw "
            "JOIN scans s ON s.id = sw.scan_id WHERE s.category = ?)"_s))
        return readFailed<QList<WorkPoint>>(m_connection.readFailure(q.lastError()));
    q.addBindValue(pathWord(category));
    if (!q.exec())
        return readFailed<QList<WorkPoint>>(m_connection.readFailure(q.lastError()));
    while (q.next()) {
        const std::optional<qint64> shown = layout::firstShownOf(q.value(1).toByteArray(), ids);
        // No value means the list could not be read, while 0 means it was read and does not show
        // the work. The first ends the whole read, because skipping the list would make the work
        // look absent from its scans.
        if (!shown)
            return readFailed<QList<WorkPoint>>(
                m_connection.readFailure(damaged(u"a list of works does not read back"_s)));
        shownBy.insert(q.value(0).toLongLong(), *shown);
    }
    if (q.lastError().isValid())
        return readFailed<QList<WorkPoint>>(m_connection.readFailure(q.lastError()));
    q.finish();

    if (!q.prepare(
            u"SELECT s.id, s.taken_at, sw.list_id FROM scans s JOIN scan_works sw ON sw.scan_id = s.id "
            "WHERE s.category = ? ORDER BY s.taken_at, s.id"_s))
        return readFailed<QList<WorkPoint>>(m_connection.readFailure(q.lastError()));
    q.addBindValue(pathWord(category));
    if (!q.exec())
        return readFailed<QList<WorkPoint>>(m_connection.readFailure(q.lastError()));
    QList<WorkPoint> out;
    while (q.next()) {
        // value() also gives 0 for a list that is not in the hash. Such a scan gets no point at
        // all, which keeps "not read" apart from a count of zero.
        const qint64 reading = shownBy.value(q.value(2).toLongLong());
        if (reading == 0)
            continue;
        const Counted c = counted.value(reading);
        // Decided for each reading, not for the work: one that was public in some scans and
        // private in others loses only its private points.
        if (!includePrivate && c.isPrivate)
            continue;
        WorkPoint p;
        p.scanId = q.value(0).toLongLong();
        p.takenAt = QDateTime::fromMSecsSinceEpoch(q.value(1).toLongLong());
        p.views = c.views;
        p.sales = c.sales;
        p.comments = c.comments;
        p.favourites = c.favourites;
        out.append(p);
    }
    if (q.lastError().isValid())
        return readFailed<QList<WorkPoint>>(m_connection.readFailure(q.lastError()));
    return readOk(std::move(out));
}

// Walks two sequences in step, both ordered by work id: the table of works and the works the
// latest scans show. With works 3, 5 and 7 and shown works 3, 3 and 7, the first 3 and the 7 are
// answered from the scans, and 5 by a lookup of its last reading.
Read<QList<LatestReading>> ScanReader::latestReadingPerWork() const
{
    if (!m_connection.isOpen())
        return readFailed<QList<LatestReading>>(m_connection.errorString());
    QSqlDatabase db = m_connection.database();
    Transaction snapshot(db);
    snapshot.begin(false);
    QSqlError error;
    const auto failed
        = [&](const QSqlError &e) { return readFailed<QList<LatestReading>>(m_connection.readFailure(e)); };
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Each category's latest scan, the latest first.
    if (!q.exec(u"SELECT s.id, s.category FROM scans s WHERE s.id = (SELECT b.id FROM scans b "
                "WHERE b.category = s.category ORDER BY b.taken_at DESC, b.id DESC LIMIT 1) "
                "ORDER BY s.taken_at DESC, s.id DESC"_s))
        return failed(q.lastError());
    // Holds at most one scan per category. Its order by time decides which category a work gets
    // when the latest scans of two categories both show it.
    QList<std::pair<qint64, Category>> latest;
    while (q.next()) {
        // A scan whose category word does not read back is left out, so its works do not count as
        // still listed through it. Unless another latest scan shows them, they go through the
        // lookup below, where such a word becomes Art.
        if (const std::optional<Category> c = categoryFromPathWord(q.value(1).toString()))
            latest.append({q.value(0).toLongLong(), *c});
    }
    if (q.lastError().isValid())
        return failed(q.lastError());
    q.finish();

    // The works the latest scans read, by work and then as met: the latest scan first, and in it the
    // first time the work was read.
    struct Met
    {
        qint64 workId;
        Category category;
        layout::ShownWork work;
    };
    QList<Met> met;
    QList<layout::ShownWork> shown;
    for (const auto &[scanId, category] : std::as_const(latest)) {
        if (!layout::readShownWorks(db, scanId, &shown, &error))
            return failed(error);
        met.reserve(met.size() + shown.size());
        for (layout::ShownWork &w : shown)
            met.append({w.workId, category, std::move(w)});
    }
    // Has to be stable: entries of one work keep the order they were met in, so its first entry is
    // from the latest scan that shows it. An ordinary sort could put another one first.
    std::stable_sort(met.begin(), met.end(), [](const Met &a, const Met &b) { return a.workId < b.workId; });
    // Every work of the history with its address, and for a work no latest scan read its reading
    // written last in time, the first of that scan: SQLite's own statements, as the works are
    // thousands.
    sqlite3 *handle = sqlite::handleOf(db);
    sqlite::Statement works, gone;
    // The order by id is what lets the two sequences be walked in step; without it passMet() would
    // take good entries for works the file does not hold.
    if (!works.prepare(handle, "SELECT id, address FROM works ORDER BY id"))
        return failed(works.error());
    // Prepared once and run again for each work that needs it. The order puts the latest scan
    // first and, within it, the lowest position.
    if (!gone.prepare(handle,
            "SELECT r.title, r.item, r.views, s.category FROM readings r "
            "JOIN scans s ON s.id = r.scan_id WHERE r.work_id = ? "
            "ORDER BY s.taken_at DESC, s.id DESC, r.position LIMIT 1"))
        return failed(gone.error());
    QList<LatestReading> out;
    out.reserve(met.size());
    qsizetype next = 0;
    qint64 lastMet = std::numeric_limits<qint64>::min(); // no work yet: a reading of work 0 is damage too
    // A reading of a work the file does not hold is damage.
    const auto passMet = [&](qint64 below) {
        // Entries equal to lastMet are repeats of a work already answered and are stepped over.
        // Another id below the limit was never matched by `works`: after work 3, a second 3 is
        // skipped, but a 4 met on the way to work 5 gives false.
        for (; next < met.size() && met.at(next).workId < below; ++next) {
            if (met.at(next).workId != lastMet)
                return false;
        }
        return true;
    };
    const auto noSuchWork = [&] { return failed(damaged(u"a scan shows a work the file does not hold"_s)); };
    while (works.next()) {
        // Both in the order of the works' ids.
        const qint64 work = works.integer(0);
        if (!passMet(work))
            return noSuchWork();
        if (next < met.size() && met.at(next).workId == work) {
            const Met &m = met.at(next);
            out.append({works.text(1), m.work.title, m.work.item, m.work.views, m.category, true});
            // `next` stays on this entry; the next call of passMet() steps over it together with
            // its repeats.
            lastMet = work;
            continue;
        }
        // SQLite numbers parameters from 1 and columns from 0, hence bind(1) beside text(0).
        gone.bind(1, work);
        const bool found = gone.next();
        if (!found) {
            gone.reset();
            if (gone.error().isValid())
                return failed(gone.error());
            continue; // a work of a scan that was not kept
        }
        LatestReading r;
        r.address = works.text(1);
        r.title = gone.text(0);
        r.item = gone.text(1);
        r.views = gone.integer(2);
        r.category = categoryFromPathWord(gone.text(3)).value_or(Category::Art);
        out.append(std::move(r));
        // SQLite refuses to bind a statement that has been stepped and not reset, so this comes
        // before the next work, and after the cells have been taken out.
        gone.reset();
    }
    if (works.error().isValid())
        return failed(works.error());
    // What remains after the last work may only be repeats of it; an entry with a higher id has no
    // row in `works`.
    if (!passMet(std::numeric_limits<qint64>::max()))
        return noSuchWork();
    return readOk(std::move(out));
}

} // namespace history
