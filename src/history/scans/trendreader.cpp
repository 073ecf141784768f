// SPDX-License-Identifier: MIT
#include "trendreader.h"

#include "history/scans/worklist.h"
#include "history/store/connection.h"
#include "history/store/sqlitestatement.h"
#include "history/store/storefault.h"
#include "history/store/transaction.h"

#include <QSqlDatabase>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace history {

namespace {

// Readings whose ids lie at most this far apart are read as one range of the table: the readings one
// save wrote lie together, and passing over the few between costs less than finding each by its key.
constexpr qint64 kRangeGap = 16;

struct Counts
{
    qint64 workId = 0;
    bool isPrivate = false;
    qint64 views = 0, sales = 0, favourites = 0, comments = 0;
    bool found = false;
};

// The category's last `lastScans` scans (every one, when negative), oldest first, into `scanTimes`;
// then `take(scan, work, counts)` for each work each scan read (`work` numbered densely in the order of
// the works' ids, which `workIds` gets), the first time a scan read it, and only while it is public when
// private works are left out.
template<typename Take>
bool walkScans(sqlite3 *handle, Category category, bool includePrivate, qsizetype lastScans,
    QList<QDateTime> *scanTimes, std::vector<qint64> *workIdsOut, Take take, QSqlError *error)
{
    const auto failed = [&](const QSqlError &e) {
        *error = e;
        return false;
    };

    // The scans, newest first as asked, then turned round.
    sqlite::Statement scans;
    if (!scans.prepare(handle,
            "SELECT s.taken_at, sw.list_id FROM scans s JOIN scan_works sw ON sw.scan_id = s.id "
            "WHERE s.category = ? ORDER BY s.taken_at DESC, s.id DESC LIMIT ?"))
        return failed(scans.error());
    scans.bind(1, pathWord(category));
    scans.bind(2, qint64(lastScans < 0 ? -1 : lastScans)); // SQLite: a negative limit is none
    QList<qint64> listOfScan;
    while (scans.next()) {
        // In UTC: the trends work out thousands of spans between them, and a local time is worked
        // out again at each.
        scanTimes->prepend(QDateTime::fromMSecsSinceEpoch(scans.integer(0), Qt::UTC));
        listOfScan.prepend(scans.integer(1));
    }
    if (scans.error().isValid())
        return failed(scans.error());
    if (scanTimes->isEmpty())
        return true;

    // Each list once: scans in which nothing changed share theirs.
    sqlite::Statement lists;
    if (!lists.prepare(handle, "SELECT works FROM work_lists WHERE id = ?"))
        return failed(lists.error());
    QHash<qint64, qsizetype> listIndex;
    QList<QList<qint64>> readingsOfList;
    QList<qsizetype> listOf(listOfScan.size());
    std::vector<qint64> wanted;
    for (qsizetype s = 0; s < listOfScan.size(); ++s) {
        const qint64 id = listOfScan.at(s);
        const auto known = listIndex.constFind(id);
        if (known != listIndex.cend()) {
            listOf[s] = *known;
            continue;
        }
        lists.bind(1, id);
        if (!lists.next()) {
            lists.reset();
            return failed(
                lists.error().isValid() ? lists.error() : damaged(u"a scan's list of works is missing"_s));
        }
        std::optional<QList<qint64>> ids = layout::readingIdsOf(lists.blob(0));
        lists.reset();
        if (!ids)
            return failed(damaged(u"a list of works does not read back"_s));
        wanted.insert(wanted.end(), ids->cbegin(), ids->cend());
        listIndex.insert(id, readingsOfList.size());
        listOf[s] = readingsOfList.size();
        readingsOfList.append(std::move(*ids));
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

    // Every reading the lists show, range by range in the order they lie in the file.
    std::vector<Counts> counts(wanted.size());
    sqlite::Statement readings;
    if (!readings.prepare(handle,
            "SELECT id, work_id, private, views, sales, favourites, comments FROM readings "
            "WHERE id BETWEEN ? AND ? ORDER BY id"))
        return failed(readings.error());
    for (size_t from = 0; from < wanted.size();) {
        size_t to = from + 1;
        while (to < wanted.size() && quint64(wanted[to]) - quint64(wanted[to - 1]) <= quint64(kRangeGap))
            ++to;
        readings.bind(1, wanted[from]);
        readings.bind(2, wanted[to - 1]);
        size_t k = from;
        while (readings.next()) {
            const qint64 id = readings.integer(0);
            while (k < to && wanted[k] < id)
                ++k;
            if (k == to || wanted[k] != id)
                continue;
            counts[k] = {readings.integer(1), readings.integer(2) != 0, readings.integer(3),
                readings.integer(4), readings.integer(5), readings.integer(6), true};
        }
        readings.reset();
        if (readings.error().isValid())
            return failed(readings.error());
        from = to;
    }
    const qsizetype missing
        = std::count_if(counts.cbegin(), counts.cend(), [](const Counts &c) { return !c.found; });
    if (missing > 0)
        return failed(damaged(u"a scan shows %1 readings the file does not hold"_s.arg(missing)));

    // The works, numbered densely in the order of their ids.
    std::vector<qint64> workIds;
    workIds.reserve(counts.size());
    for (const Counts &c : counts)
        workIds.push_back(c.workId);
    std::sort(workIds.begin(), workIds.end());
    workIds.erase(std::unique(workIds.begin(), workIds.end()), workIds.end());
    const auto workOf = [&workIds](qint64 workId) {
        return std::lower_bound(workIds.cbegin(), workIds.cend(), workId) - workIds.cbegin();
    };
    std::vector<qsizetype> workOfReading(counts.size());
    for (size_t i = 0; i < counts.size(); ++i)
        workOfReading[i] = workOf(counts[i].workId);

    std::vector<qint32> lastScan(workIds.size(), -1);
    for (qsizetype s = 0; s < listOf.size(); ++s) {
        const QList<qint64> &ids = readingsOfList.at(listOf.at(s));
        for (const qint64 id : ids) {
            const size_t at = size_t(std::lower_bound(wanted.cbegin(), wanted.cend(), id) - wanted.cbegin());
            const qsizetype work = workOfReading[at];
            if (lastScan[size_t(work)] == qint32(s))
                continue; // read twice by this scan: the first counts
            lastScan[size_t(work)] = qint32(s);
            const Counts &c = counts[at];
            if (c.isPrivate && !includePrivate)
                continue;
            take(qint32(s), work, TrendPoint {qint32(s), c.views, c.sales, c.favourites, c.comments});
        }
    }
    *workIdsOut = std::move(workIds);
    return true;
}

} // namespace

Read<Trends> readTrends(
    const StoreConnection &connection, Category category, bool includePrivate, qsizetype lastScans)
{
    if (!connection.isOpen())
        return readFailed<Trends>(connection.errorString());
    const auto failed = [&](const QSqlError &e) { return readFailed<Trends>(connection.readFailure(e)); };
    QSqlDatabase db = connection.database();
    Transaction snapshot(db);
    snapshot.begin(false);
    sqlite3 *handle = sqlite::handleOf(db);
    Trends out;
    std::vector<qint64> workIds;
    std::vector<QList<TrendPoint>> points;
    QSqlError error;
    if (!walkScans(
            handle, category, includePrivate, std::max<qsizetype>(lastScans, 0), &out.scans, &workIds,
            [&](qint32, qsizetype work, const TrendPoint &p) {
                if (points.size() <= size_t(work))
                    points.resize(size_t(work) + 1);
                points[size_t(work)].append(p);
            },
            &error))
        return failed(error);
    if (workIds.empty())
        return readOk(std::move(out));
    points.resize(workIds.size());

    // The addresses, in one pass over the works.
    sqlite::Statement works;
    if (!works.prepare(handle, "SELECT id, address FROM works WHERE id BETWEEN ? AND ? ORDER BY id"))
        return failed(works.error());
    works.bind(1, workIds.front());
    works.bind(2, workIds.back());
    out.works.reserve(qsizetype(workIds.size()));
    size_t found = 0;
    while (works.next()) {
        const qint64 id = works.integer(0);
        const auto it = std::lower_bound(workIds.cbegin(), workIds.cend(), id);
        if (it == workIds.cend() || *it != id)
            continue;
        ++found;
        QList<TrendPoint> &p = points[size_t(it - workIds.cbegin())];
        if (!p.isEmpty())
            out.works.emplace(works.text(1), std::move(p));
    }
    if (works.error().isValid())
        return failed(works.error());
    if (found != workIds.size())
        return failed(damaged(u"readings of %1 works the file does not hold"_s.arg(workIds.size() - found)));
    return readOk(std::move(out));
}

Read<QList<ScanSums>> readScanSums(const StoreConnection &connection, Category category, bool includePrivate)
{
    if (!connection.isOpen())
        return readFailed<QList<ScanSums>>(connection.errorString());
    QSqlDatabase db = connection.database();
    Transaction snapshot(db);
    snapshot.begin(false);
    QList<QDateTime> times;
    std::vector<qint64> workIds;
    QList<ScanSums> out;
    QSqlError error;
    if (!walkScans(
            sqlite::handleOf(db), category, includePrivate, -1, &times, &workIds,
            [&](qint32 scan, qsizetype, const TrendPoint &p) {
                while (out.size() <= scan)
                    out.append(ScanSums {times.at(out.size()), 0, 0, 0, 0, 0});
                ScanSums &sums = out[scan];
                ++sums.works;
                sums.views += p.views;
                sums.sales += p.sales;
                sums.favourites += p.favourites;
                sums.comments += p.comments;
            },
            &error))
        return readFailed<QList<ScanSums>>(connection.readFailure(error));
    while (out.size() < times.size())
        out.append(ScanSums {times.at(out.size()), 0, 0, 0, 0, 0});
    return readOk(std::move(out));
}

} // namespace history
