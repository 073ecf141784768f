// SPDX-License-Identifier: MIT
#include "scanlayout.h"

#include "history/store/sqlitestatement.h"
#include "history/store/storefault.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace history::layout {

namespace {

// Ids handed to one query: bounded, so a scan of millions of works is read in pieces.
constexpr qsizetype kIdsPerQuery = 20000;
// Readings whose ids lie at most this far apart, this many or more in a row, are read as a range.
constexpr qint64 kRangeGap = 4;
// A run of 32 ids with gaps of at most 4 spans at most 31 * 4 + 1 = 125 keys, so its range passes
// over no more than 93 rows nobody asked for. Shorter runs are looked up id by id.
constexpr qsizetype kMinRange = 32;

// Writes part of a list as the JSON text that `json_each` reads: ids 7, 9, 12 with `from` 1 and
// `count` 2 give `[9,12]`. The order must be kept, since callers tell an id by its place in the
// array. `from + count` must not pass the end of `ids`.
QString idArray(const QList<qint64> &ids, qsizetype from, qsizetype count)
{
    QString out;
    // Eight characters an id is an estimate; longer ids only make the string grow.
    out.reserve(count * 8 + 2);
    out += u'[';
    for (qsizetype i = from; i < from + count; ++i) {
        if (i > from)
            out += u',';
        out += QString::number(ids.at(i));
    }
    out += u']';
    return out;
}

// Runs a query of `columns` (after the key) on the rows of `table` whose `key` is one of `sorted`
// (ascending; an id may repeat); `take(at, row)` for each row found, `at` its place in `sorted`.
// Ids close together (the readings one save wrote, the works one scan first met) are read as a
// range of the table, passing over the few between them; the others are each found by their key.
// `missing`: how many of them the table does not hold.
template<typename Take>
bool rowsByIds(sqlite3 *handle, const char *columns, const char *key, const char *table,
    const QList<qint64> &sorted, Take take, qsizetype *missing, QSqlError *error)
{
    // Each place in `sorted` goes into exactly one of these two, so a row is taken once for each
    // time its id is listed.
    QList<std::pair<qsizetype, qsizetype>> ranges; // [from, to) in sorted
    QList<qsizetype> single; // places in sorted
    for (qsizetype from = 0; from < sorted.size();) {
        qsizetype to = from + 1;
        // In unsigned arithmetic: the ids of a damaged list may lie further apart than a qint64 holds.
        while (
            to < sorted.size() && quint64(sorted.at(to)) - quint64(sorted.at(to - 1)) <= quint64(kRangeGap))
            ++to;
        // A run goes one way or the other as a whole. With the ids 1 to 40, then 100 and 103, the
        // step from 40 to 100 ends the first run: its 40 ids become the range [0, 40), while 100
        // and 103 are looked up singly.
        if (to - from >= kMinRange) {
            ranges.append({from, to});
        } else {
            for (qsizetype k = from; k < to; ++k)
                single.append(k);
        }
        from = to;
    }
    if (!ranges.isEmpty()) {
        sqlite::Statement q;
        const QByteArray sql = QByteArray("SELECT ") + key + ", " + columns + " FROM " + table + " WHERE "
            + key + " BETWEEN ? AND ? ORDER BY " + key;
        if (!q.prepare(handle, sql.constData())) {
            *error = q.error();
            return false;
        }
        for (const auto &[from, to] : std::as_const(ranges)) {
            q.bind(1, sorted.at(from));
            // BETWEEN includes both ends while `to` lies one past the run, hence `to - 1`.
            q.bind(2, sorted.at(to - 1));
            // Rows and `sorted` both ascend, so `k` only moves forward. With 5, 7, 7, 9 wanted and
            // 5, 6, 7 in the table, 5 is taken, 6 matches neither loop, 7 is taken twice, and the
            // 9 left over is added to `missing` after the last row. Without the ORDER BY, ids
            // would be counted as missing that a later row holds.
            qsizetype k = from;
            while (q.next()) {
                const qint64 id = q.integer(0);
                for (; k < to && sorted.at(k) < id; ++k)
                    ++*missing;
                for (; k < to && sorted.at(k) == id; ++k)
                    take(k, q);
            }
            // SQLite accepts new bindings only on a statement that has been reset, and the next
            // range binds this one again. The error is asked for because the row loop ends in the
            // same way on a failure as after the last row.
            q.reset();
            if (q.error().isValid()) {
                *error = q.error();
                return false;
            }
            *missing += to - k;
        }
    }
    if (single.isEmpty())
        return true;
    // Runs parallel to `single`: `ids[n]` is the id at `sorted[single[n]]`, which is how a row
    // found by its place in `ids` leads back to its place in `sorted`.
    QList<qint64> ids;
    ids.reserve(single.size());
    for (const qsizetype k : std::as_const(single))
        ids.append(sorted.at(k));
    sqlite::Statement q;
    // The list of ids drives the loop, so each row is found by its key.
    const QByteArray sql = QByteArray("SELECT j.key, ") + columns + " FROM json_each(?) j CROSS JOIN " + table
        + " ON " + key + " = j.value";
    if (!q.prepare(handle, sql.constData())) {
        *error = q.error();
        return false;
    }
    for (qsizetype from = 0; from < ids.size(); from += kIdsPerQuery) {
        const qsizetype count = std::min(kIdsPerQuery, ids.size() - from);
        q.bind(1, idArray(ids, from, count));
        qsizetype rows = 0;
        while (q.next()) {
            // The key `json_each` gives is the place in this piece's array, counted from 0, so the
            // start of the piece is added: key 5 in the piece that begins at 20000 is place 20005.
            const qsizetype at = from + q.integer(0);
            // Checked before `at` is used as an index into `single`.
            if (at < from || at >= from + count) {
                q.reset();
                *error = damaged(u"a list of works does not read back"_s);
                return false;
            }
            take(single.at(at), q);
            // An id listed twice gives two rows, as each array element is joined on its own. `key`
            // must be unique in its table, or the extra rows would hide missing ones in `count -
            // rows`.
            ++rows;
        }
        q.reset();
        if (q.error().isValid()) {
            *error = q.error();
            return false;
        }
        *missing += count - rows;
    }
    return true;
}

// The addresses of `workIds`, in their order.
bool workAddresses(
    const QSqlDatabase &db, const QList<qint64> &workIds, QList<QString> *out, QSqlError *error)
{
    // Each work is looked up once however many readings share it, and a binary search then spreads
    // the addresses out again. Work ids 9, 4, 9 become 4, 9 for the query, and the result is the
    // addresses of 9, 4 and 9.
    QList<qint64> sorted = workIds;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<QString> addresses(sorted.size());
    qsizetype missing = 0;
    if (!rowsByIds(
            sqlite::handleOf(db), "w.address", "w.id", "works w", sorted,
            [&](qsizetype at, const sqlite::Statement &q) { addresses[at] = q.text(1); }, &missing, error))
        return false;
    // This comes before `out` is touched, so a failed call leaves the caller's list as it was.
    if (missing > 0) {
        *error = damaged(u"readings of %1 works the file does not hold"_s.arg(missing));
        return false;
    }
    out->resize(workIds.size());
    for (qsizetype i = 0; i < workIds.size(); ++i)
        (*out)[i]
            = addresses.at(std::lower_bound(sorted.cbegin(), sorted.cend(), workIds.at(i)) - sorted.cbegin());
    return true;
}

// Runs a query of `columns` (after the place and the work) for the readings `ids`; `take(place,
// row)` for each row found, then `name(place, address)` with its work's address (none asked for with
// a null `name`). The readings are looked up in the order of their ids, so that the pages of the
// table are met in the order they lie in the file. A place without its reading is damage. SQLite's
// own statements: a scan's readings are tens of thousands of values, and QtSql's copy of each into
// a QVariant cost more than SQLite's work on it.
template<typename Take, typename Name>
bool forEachReading(const QSqlDatabase &db, const char *columns, const QList<qint64> &ids, Take take,
    Name name, QSqlError *error)
{
    // Pairs sort by id and then by place, so the way back to the caller's order is kept. Ids 30,
    // 10, 30 become (10, 1), (30, 0), (30, 2), and a row found at index 2 belongs to place 2.
    QList<std::pair<qint64, qsizetype>> byId;
    byId.reserve(ids.size());
    for (qsizetype place = 0; place < ids.size(); ++place)
        byId.append({ids.at(place), place});
    std::sort(byId.begin(), byId.end());
    QList<qint64> sorted;
    sorted.reserve(byId.size());
    for (const auto &[id, place] : std::as_const(byId))
        sorted.append(id);
    // Filled by place, because rows do not arrive in the caller's order: the ranges are read
    // first, the single ids after them.
    QList<qint64> works(ids.size());
    qsizetype missing = 0;
    const QByteArray withWork = QByteArray("r.work_id, ") + columns;
    if (!rowsByIds(
            sqlite::handleOf(db), withWork.constData(), "r.id", "readings r", sorted,
            [&](qsizetype at, const sqlite::Statement &q) {
                const qsizetype place = byId.at(at).second;
                // Column 0 is the id in a range query but an array place in a list query, so
                // callbacks must not read it. Column 1 is the work, and the caller's own columns
                // begin at 2.
                works[place] = q.integer(1);
                take(place, q);
            },
            &missing, error))
        return false;
    if (missing > 0) {
        *error = damaged(u"a scan shows %1 readings the file does not hold"_s.arg(missing));
        return false;
    }
    // Runs only once no reading is missing, so each place in `works` has been filled. For a null
    // `name` the block is not compiled at all, since a nullptr cannot be called.
    if constexpr (!std::is_same_v<Name, std::nullptr_t>) {
        QList<QString> addresses;
        if (!workAddresses(db, works, &addresses, error))
            return false;
        for (qsizetype place = 0; place < ids.size(); ++place)
            name(place, addresses.at(place));
    }
    return true;
}

// After the place and the work.
const char *const kKeptColumns = "r.id, r.scan_id, r.title, r.item, r.saleable, r.private, r.sales_text, "
                                 "r.comments_text, r.favourites_text, r.views_text, r.sales, r.comments, "
                                 "r.favourites, r.views, r.fingerprint";

// Tied to the order of `kKeptColumns`: its first column, `r.id`, is read at index 2 and its last,
// the fingerprint, at 16. A column added or moved there shifts the numbers here. The address is
// not among them; `fetchKeptReadings` sets it afterwards.
KeptReading keptFrom(const sqlite::Statement &q)
{
    KeptReading k;
    k.workId = q.integer(1);
    k.id = q.integer(2);
    k.scanId = q.integer(3);
    k.title = q.text(4);
    k.item = q.text(5);
    k.saleable = q.text(6);
    k.isPrivate = q.integer(7) != 0;
    k.sales = q.text(8);
    k.comments = q.text(9);
    k.favourites = q.text(10);
    k.views = q.text(11);
    k.counts = {q.integer(12), q.integer(13), q.integer(14), q.integer(15)};
    k.fingerprint = save::Fingerprint::fromBytes(q.blob(16));
    return k;
}

// An empty table gives 1, so 0 stays free to mean that there is no reading. Callers ask once and
// count on by themselves, so nothing else may add readings while they write.
bool nextReadingId(const QSqlDatabase &db, qint64 *out, QSqlError *error)
{
    QSqlQuery q(db);
    if (!q.exec(u"SELECT COALESCE(MAX(id), 0) + 1 FROM readings"_s) || !q.next()) {
        *error = q.lastError();
        return false;
    }
    *out = q.value(0).toLongLong();
    return true;
}

} // namespace

// The place number and the page come from the caller because they belong to a scan's list, while
// the reading itself may be shown by several scans.
StatsTable::Row KeptReading::row(const QString &seq, const QString &page) const
{
    StatsTable::Row r;
    r[StatsTable::Seq] = seq;
    r[StatsTable::Title] = title;
    r[StatsTable::Page] = page;
    r[StatsTable::Item] = item;
    r[StatsTable::Saleable] = saleable;
    r[StatsTable::Sales] = sales;
    r[StatsTable::Comments] = comments;
    r[StatsTable::Favourtings] = favourites;
    r[StatsTable::Views] = views;
    return r;
}

// Has three outcomes: true with the blob, true with an empty optional when the scan has no list,
// and false with `error` set.
bool readListBlob(const QSqlDatabase &db, qint64 scanId, std::optional<QByteArray> *blob, QSqlError *error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(u"SELECT l.works FROM scan_works sw JOIN work_lists l ON l.id = sw.list_id "
                   "WHERE sw.scan_id = ?"_s)) {
        *error = q.lastError();
        return false;
    }
    q.addBindValue(scanId);
    if (!q.exec()) {
        *error = q.lastError();
        return false;
    }
    if (q.next()) {
        *blob = q.value(0).toByteArray();
        return true;
    }
    // `next()` returns false both for no row and for a failure, and only the error tells a scan
    // without a list from a query that broke.
    if (q.lastError().isValid()) {
        *error = q.lastError();
        return false;
    }
    blob->reset();
    return true;
}

namespace {

// The readings scan `scanId` shows, in its order; none (and true) when the scan has no list.
bool readReadingIdsOf(
    const QSqlDatabase &db, qint64 scanId, std::optional<QList<qint64>> *ids, QSqlError *error)
{
    std::optional<QByteArray> blob;
    if (!readListBlob(db, scanId, &blob, error))
        return false;
    // An empty optional is the answer for a scan without a list. A list that exists but cannot be
    // decoded also comes back empty from `readingIdsOf`, so the two cases are told apart by
    // looking at `blob` first.
    ids->reset();
    if (!blob)
        return true;
    *ids = readingIdsOf(*blob);
    if (!*ids) {
        *error = damaged(u"the list of works of scan %1 does not read back"_s.arg(scanId));
        return false;
    }
    return true;
}

} // namespace

// `out` is sized before the query because rows are stored by place as they arrive. The addresses
// follow in a second pass; set any earlier, they would be overwritten when the whole `KeptReading`
// is assigned. After a failure `out` may be partly filled.
bool fetchKeptReadings(
    const QSqlDatabase &db, const QList<qint64> &ids, QList<KeptReading> *out, QSqlError *error)
{
    out->clear();
    out->resize(ids.size());
    return forEachReading(
        db, kKeptColumns, ids,
        [&](qsizetype place, const sqlite::Statement &q) { (*out)[place] = keptFrom(q); },
        [&](qsizetype place, const QString &address) { (*out)[place].address = address; }, error);
}

// A scan without a list is no error: the result is true with `found` false. Otherwise
// `readings[i]` goes with `list.seqs[i]` and `list.pages[i]`, a match that `restateNextScan`
// relies on.
bool readStoredScan(const QSqlDatabase &db, qint64 scanId, StoredScan *out, QSqlError *error)
{
    *out = StoredScan();
    std::optional<QByteArray> blob;
    if (!readListBlob(db, scanId, &blob, error))
        return false;
    if (!blob)
        return true;
    std::optional<WorkList> list = decodeWorkList(*blob);
    if (!list) {
        *error = damaged(u"the list of works of scan %1 does not read back"_s.arg(scanId));
        return false;
    }
    out->found = true;
    out->list = std::move(*list);
    return fetchKeptReadings(db, out->list.readingIds, &out->readings, error);
}

bool readScanState(const QSqlDatabase &db, qint64 scanId, ScanState *out, QSqlError *error)
{
    out->clear();
    std::optional<QList<qint64>> ids;
    if (!readReadingIdsOf(db, scanId, &ids, error))
        return false;
    if (!ids)
        return true;
    // Readings are collected by place first, since they arrive in the order of their ids and their
    // addresses only later. Appending them to the hash straight away would lose the order in which
    // a work was read twice.
    QList<std::pair<QString, BaseReading>> places(ids->size());
    if (!forEachReading(
            db, "r.id, r.fingerprint", *ids,
            [&](qsizetype place, const sqlite::Statement &q) {
                places[place].second = {q.integer(2), q.integer(1), save::Fingerprint::fromBytes(q.blob(3))};
            },
            [&](qsizetype place, const QString &address) { places[place].first = address; }, error))
        return false;
    // Each address's readings in the order the scan read them.
    out->reserve(places.size());
    for (const auto &[address, reading] : std::as_const(places))
        (*out)[address].append(reading);
    return true;
}

// The null `name` saves the lookup in `works`, so the second field of each entry stays an empty
// text.
bool readShownWorks(const QSqlDatabase &db, qint64 scanId, QList<ShownWork> *out, QSqlError *error)
{
    out->clear();
    std::optional<QList<qint64>> ids;
    if (!readReadingIdsOf(db, scanId, &ids, error))
        return false;
    if (!ids)
        return true;
    out->resize(ids->size());
    return forEachReading(
        db, "r.title, r.item, r.views", *ids,
        [&](qsizetype place, const sqlite::Statement &q) {
            (*out)[place] = {q.integer(1), QString(), q.text(2), q.text(3), q.integer(4)};
        },
        nullptr, error);
}

bool readWorkReadings(const QSqlDatabase &db, qint64 scanId, QList<WorkReading> *out, QSqlError *error)
{
    QList<QList<WorkReading>> both;
    // The type of `both` selects the overload for several scans. That one appends a list for each
    // scan id, also for a scan without a work list, so `first()` exists once it returns true.
    if (!readWorkReadings(db, {scanId}, &both, error))
        return false;
    *out = std::move(both.first());
    return true;
}

bool readWorkReadings(
    const QSqlDatabase &db, const QList<qint64> &scanIds, QList<QList<WorkReading>> *out, QSqlError *error)
{
    out->clear();
    QList<QList<qint64>> places;
    // For scans showing readings 10, 11 and 11, 12, `unique` becomes 10, 11, 12 and the index maps
    // 11 to 1. Three readings are fetched, and both scans copy `read[1]` for the one they share.
    QHash<qint64, qsizetype> index; // reading -> where in `unique`
    QList<qint64> unique;
    for (const qint64 scanId : scanIds) {
        std::optional<QList<qint64>> ids;
        if (!readReadingIdsOf(db, scanId, &ids, error))
            return false;
        if (!ids)
            ids.emplace(); // a scan without a list shows no work
        index.reserve(index.size() + ids->size());
        for (const qint64 id : std::as_const(*ids)) {
            if (!index.contains(id)) {
                index.insert(id, unique.size());
                unique.append(id);
            }
        }
        places.append(std::move(*ids));
    }
    // A reading the scans share is read once.
    QList<WorkReading> read(unique.size());
    if (!forEachReading(
            db, "r.title, r.saleable, r.private, r.sales, r.comments, r.favourites, r.views", unique,
            [&](qsizetype place, const sqlite::Statement &q) {
                WorkReading &r = read[place];
                r.workId = q.integer(1);
                r.title = q.text(2);
                r.saleable = q.text(3);
                r.isPrivate = q.integer(4) != 0;
                r.sales = q.integer(5);
                r.comments = q.integer(6);
                r.favourites = q.integer(7);
                r.views = q.integer(8);
            },
            [&](qsizetype place, const QString &address) { read[place].address = address; }, error))
        return false;
    // One list is appended for each scan id, in the order given, so the caller can match results
    // to scans by position.
    for (const QList<qint64> &ids : std::as_const(places)) {
        QList<WorkReading> scan;
        scan.reserve(ids.size());
        for (const qint64 id : ids)
            scan.append(read.at(index.value(id)));
        out->append(std::move(scan));
    }
    return true;
}

// Scans of one category are ordered by time and then by id, so two taken at the same moment still
// have a fixed order: with scans 3 and 5 at one time, and no other scan at that time, 5 comes
// after 3 and 3 before 5. `out` is 0 when there is no neighbour, and also when `scanId` itself is
// not in the table.
bool neighbourScan(const QSqlDatabase &db, qint64 scanId, bool after, qint64 *out, QSqlError *error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString sql = after
        ? u"SELECT b.id FROM scans s JOIN scans b ON b.category = s.category AND (b.taken_at > s.taken_at "
          "OR (b.taken_at = s.taken_at AND b.id > s.id)) WHERE s.id = ? ORDER BY b.taken_at, b.id LIMIT 1"_s
        : u"SELECT b.id FROM scans s JOIN scans b ON b.category = s.category AND (b.taken_at < s.taken_at "
          "OR (b.taken_at = s.taken_at AND b.id < s.id)) WHERE s.id = ? "
          "ORDER BY b.taken_at DESC, b.id DESC LIMIT 1"_s;
    if (!q.prepare(sql)) {
        *error = q.lastError();
        return false;
    }
    q.addBindValue(scanId);
    if (!q.exec()) {
        *error = q.lastError();
        return false;
    }
    *out = q.next() ? q.value(0).toLongLong() : 0;
    // `out` is already 0 when `next()` failed, so only this check keeps an error from passing as
    // no neighbour.
    if (q.lastError().isValid()) {
        *error = q.lastError();
        return false;
    }
    return true;
}

ScanWriter::ScanWriter(const QSqlDatabase &db, qint64 scanId, ScanState base, bool keepState)
    : m_db(db)
    , m_scanId(scanId)
    , m_base(std::move(base))
    , m_keepState(keepState)
    , m_writer(db, scanId)
{
}

// Must succeed before the first `add`, which numbers new readings from `m_nextId`. After that come
// the rows in the scan's order, then one `finish`.
bool ScanWriter::begin()
{
    return nextReadingId(m_db, &m_nextId, &m_error);
}

// Points the scan at a reading of the base when the row says the same, and writes a new reading
// when it does not. Either way the row gets an entry in the list. With an empty base each row is
// written.
bool ScanWriter::add(const StatsTable::Row &row, bool isPrivate, const save::Counts &counts)
{
    const QString address = workAddress(row[StatsTable::Item]);
    const save::Fingerprint fingerprint = m_fingerprints.of(row, isPrivate);
    const BaseReading *same = nullptr;
    qint64 workId = 0;
    const auto it = m_base.find(address);
    if (it != m_base.end()) {
        // A work read twice is matched with the same time it was read by the scan before.
        QList<BaseReading> &before = it.value();
        // The work is the same even if its cells have changed, so its id is taken from the base
        // whether or not the fingerprint matches. `readScanState` makes an entry only by appending
        // to it, so its lists are not empty.
        workId = before.constFirst().workId;
        for (BaseReading &b : before) {
            // The first reading not yet met is used up even when it differs. If the base has A
            // then B for a work and the new scan reads B then A, neither pair matches and both
            // rows are written. A third row of that work finds nothing left and is written too.
            if (!b.met) {
                b.met = true;
                if (b.fingerprint == fingerprint)
                    same = &b;
                break;
            }
        }
    }
    qint64 id = same ? same->id : 0;
    if (!same) {
        id = m_nextId++;
        if (!m_writer.add(row, id, m_position, isPrivate, counts, workId, fingerprint)) {
            m_error = m_writer.error();
            return false;
        }
    }
    // For an address the base does not hold, `workId` is still 0 here, because the writer takes it
    // by value. Used as a later base, such an entry leaves the writer to find the work itself.
    if (m_keepState)
        m_state[address].append({id, workId, fingerprint});
    // Place number and page are kept in the list and are no part of the fingerprint's cells, so a
    // work that only moved to another page still shares its reading.
    m_list.add(id, save::cellValue(row[StatsTable::Seq]), save::cellValue(row[StatsTable::Page]));
    // Counts reused rows as well, so a new reading's position is its place in the whole scan and
    // not among the new ones.
    ++m_position;
    return true;
}

// Until this has run, the scan has no list naming the readings that were added.
bool ScanWriter::finish()
{
    return storeList(m_db, m_scanId, m_list.finish(), &m_error);
}

// Lets scans with identical lists share one row: looks the blob up by its digest, inserts it if
// needed, points the scan at it and then drops the list the scan showed before if no scan uses it.
bool storeList(const QSqlDatabase &db, qint64 scanId, const QByteArray &blob, QSqlError *error)
{
    QByteArray digest = QCryptographicHash::hash(blob, QCryptographicHash::Sha256);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const auto failed = [&] {
        *error = q.lastError();
        return false;
    };
    qint64 listId = 0;
    if (!q.prepare(u"SELECT id, works FROM work_lists WHERE digest = ?"_s))
        return failed();
    q.addBindValue(digest);
    if (!q.exec())
        return failed();
    // The longer digest keeps a colliding list apart: for scan 17 it is the 32 bytes followed by
    // the characters 17, which no plain SHA-256 digest can equal. Lookups use the plain digest, so
    // a list stored this way is not found again for sharing.
    if (q.next()) {
        // Two lists of one digest are not taken for one.
        if (q.value(1).toByteArray() == blob)
            listId = q.value(0).toLongLong();
        else
            digest += QByteArray::number(scanId);
    } else if (q.lastError().isValid()) {
        return failed();
    }
    q.finish();
    if (listId == 0) {
        if (!q.prepare(u"INSERT INTO work_lists (digest, works) VALUES (?, ?)"_s))
            return failed();
        q.addBindValue(digest);
        q.addBindValue(blob);
        if (!q.exec())
            return failed();
        listId = q.lastInsertId().toLongLong();
    }
    // A scan stated again leaves its old list, which goes when no scan shows it any more.
    qint64 oldList = 0;
    // Read before the upsert below, which overwrites the only note of which list the scan had.
    if (!q.prepare(u"SELECT list_id FROM scan_works WHERE scan_id = ?"_s))
        return failed();
    q.addBindValue(scanId);
    if (!q.exec())
        return failed();
    if (q.next())
        oldList = q.value(0).toLongLong();
    q.finish();
    if (!q.prepare(u"INSERT INTO scan_works (scan_id, list_id) VALUES (?, ?) "
                   "ON CONFLICT (scan_id) DO UPDATE SET list_id = excluded.list_id"_s))
        return failed();
    q.addBindValue(scanId);
    q.addBindValue(listId);
    if (!q.exec())
        return failed();
    // A scan restated with the same list has nothing to drop. The delete comes after the upsert so
    // that this scan no longer counts as a user: if scans 1 and 2 share list 5 and scan 2 moves to
    // list 8, list 5 stays until scan 1 leaves it too.
    if (oldList != 0 && oldList != listId) {
        if (!q.prepare(u"DELETE FROM work_lists WHERE id = ? AND NOT EXISTS "
                       "(SELECT 1 FROM scan_works WHERE list_id = ?)"_s))
            return failed();
        q.addBindValue(oldList);
        q.addBindValue(oldList);
        if (!q.exec())
            return failed();
    }
    return true;
}

// Makes the scan that follows `scanId` in its category fit the readings in `saved`. Each reading
// it shows must then be its own or equal the one `saved` has for the same work and time; the
// others are written again as its own. True with nothing done when there is no next scan or it has
// no list.
bool restateNextScan(const QSqlDatabase &db, qint64 scanId, const ScanState &saved, QSqlError *error)
{
    qint64 nextId = 0;
    if (!neighbourScan(db, scanId, true, &nextId, error))
        return false;
    if (nextId == 0)
        return true;
    StoredScan next;
    if (!readStoredScan(db, nextId, &next, error))
        return false;
    if (!next.found)
        return true;
    qint64 readingId = 0;
    if (!nextReadingId(db, &readingId, error))
        return false;
    save::ReadingWriter writer(db, nextId);
    QHash<QString, qsizetype> seen;
    bool changed = false;
    for (qsizetype place = 0; place < next.readings.size(); ++place) {
        const KeptReading &k = next.readings.at(place);
        // Counted before any `continue`, since skipped readings also use up a time. If the next
        // scan read a work as A then C and `saved` has only A, time 0 matches and is left alone,
        // while time 1 lies past the end and C is written.
        const qsizetype time = seen[k.address]++;
        if (k.scanId == nextId)
            continue;
        const auto it = saved.constFind(k.address);
        if (it != saved.constEnd() && time < it->size() && it->at(time).fingerprint == k.fingerprint)
            continue;
        const StatsTable::Row row = k.row(next.list.seqs.at(place), next.list.pages.at(place));
        if (!writer.add(row, readingId, place, k.isPrivate, k.counts, k.workId)) {
            *error = writer.error();
            return false;
        }
        // Only the id changes: seq and page at this place stay, so the list shows the same rows as
        // before.
        next.list.readingIds[place] = readingId++;
        changed = true;
    }
    // With the ids untouched, encoding the list would give the scan nothing new to store.
    if (!changed)
        return true;
    WorkListEncoder list;
    for (qsizetype place = 0; place < next.readings.size(); ++place)
        list.add(next.list.readingIds.at(place), next.list.seqs.at(place), next.list.pages.at(place));
    return storeList(db, nextId, list.finish(), error);
}

// Turns a table with a full row for each place of each scan into shared readings and lists. Going
// through a category in time order means each scan is compared with the one just before it. No
// transaction is opened here, so what was written before a failure stays unless the caller rolls
// it back.
bool migrateReadings(const QSqlDatabase &db, const QString &fromTable, QSqlError *error)
{
    QSqlQuery scans(db);
    scans.setForwardOnly(true);
    if (!scans.exec(u"SELECT id, category FROM scans ORDER BY category, taken_at, id"_s)) {
        *error = scans.lastError();
        return false;
    }
    // The scans are all read out first, so this query is closed before the loop starts writing.
    QList<std::pair<qint64, QString>> order;
    while (scans.next())
        order.append({scans.value(0).toLongLong(), scans.value(1).toString()});
    if (scans.lastError().isValid()) {
        *error = scans.lastError();
        return false;
    }
    scans.finish();
    // Each row against the same work's row in the scan before, the same time it was read (the work's
    // index finds it): SQLite says which are the same, and only the others are read whole. The table's
    // name and the columns are our own constants.
    QString same = u"p.work_id IS NOT NULL"_s;
    for (const QString &c :
        {u"title"_s, u"item"_s, u"saleable"_s, u"private"_s, u"sales"_s, u"sales_text"_s, u"comments"_s,
            u"comments_text"_s, u"favourites"_s, u"favourites_text"_s, u"views"_s, u"views_text"_s})
        same += u" AND p.%1 = c.%1"_s.arg(c);
    // SQL for how many times the scan had already read this work before row `r`: rows of one work
    // at positions 4, 9 and 15 get 0, 1 and 2.
    const auto timeBefore = [&](const QString &r) {
        return u"(SELECT count(*) FROM %1 %2x WHERE %2x.work_id = %2.work_id AND %2x.scan_id = %2.scan_id "
               "AND %2x.position < %2.position)"_s.arg(fromTable, r);
    };
    QSqlQuery places(db);
    places.setForwardOnly(true);
    // Gives a row for each place of the scan, matched or not: position, work, time, whether it
    // equals the row before, seq and page. The first parameter is the scan before, the second the
    // scan itself.
    if (!places.prepare(u"SELECT c.position, c.work_id, "_s + timeBefore(u"c"_s) + u", "_s + same
            + u", c.seq, c.page FROM "_s + fromTable + u" c LEFT JOIN "_s + fromTable
            + u" p INDEXED BY readings_by_work ON p.work_id = c.work_id AND p.scan_id = ? AND "_s
            + timeBefore(u"p"_s) + u" = "_s + timeBefore(u"c"_s)
            + u" WHERE c.scan_id = ? ORDER BY c.position"_s)) {
        *error = places.lastError();
        return false;
    }
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    if (!rows.prepare(
            u"SELECT position, seq, page, title, item, saleable, private, sales, sales_text, comments, "
            "comments_text, favourites, favourites_text, views, views_text, work_id FROM "_s
            + fromTable
            + u" WHERE scan_id = ? AND position IN (SELECT value FROM json_each(?)) ORDER BY position"_s)) {
        *error = rows.lastError();
        return false;
    }
    // Numbering starts at 1 without asking for the largest id, so `readings` must hold no rows
    // yet.
    qint64 nextId = 1;
    qint64 before = 0;
    QString category;
    QHash<qint64, QList<qint64>> shown; // of the scan before: each work's readings, in its order
    for (const auto &[scanId, scanCategory] : std::as_const(order)) {
        // A new category has no scan before it: `before` goes back to 0, which matches no scan as
        // ids are handed out from 1, and the readings of the other category are forgotten.
        if (scanCategory != category) {
            category = scanCategory;
            before = 0;
            shown.clear();
        }
        places.bindValue(0, before);
        places.bindValue(1, scanId);
        if (!places.exec()) {
            *error = places.lastError();
            return false;
        }
        WorkListEncoder list;
        QHash<qint64, QList<qint64>> now;
        QList<qint64> changed; // places
        QList<qint64> changedIds;
        while (places.next()) {
            const qint64 workId = places.value(1).toLongLong();
            // The time is the index into the work's readings: at time 2, with 40, 41, 52 shown
            // before, the id is 52. `value` gives 0 for a missing work or index, which leads to a
            // new reading.
            qint64 id
                = places.value(3).toBool() ? shown.value(workId).value(places.value(2).toLongLong()) : 0;
            if (id == 0) {
                id = nextId++;
                // `changed` and `changedIds` grow together in ascending position; the writing loop
                // below pairs them by that order alone.
                changed.append(places.value(0).toLongLong());
                changedIds.append(id);
            }
            // Reused and new readings both go in, so that the index still equals the time when the
            // next scan looks here.
            now[workId].append(id);
            list.add(id, places.value(4).toString(), places.value(5).toString());
        }
        if (places.lastError().isValid()) {
            *error = places.lastError();
            return false;
        }
        places.finish();
        save::ReadingWriter writer(db, scanId);
        qsizetype written = 0;
        // The pieces ascend and each query sorts by position, so rows come back in the order of
        // `changedIds` across pieces as well.
        for (qsizetype from = 0; from < changed.size(); from += kIdsPerQuery) {
            rows.bindValue(0, scanId);
            rows.bindValue(1, idArray(changed, from, std::min(kIdsPerQuery, changed.size() - from)));
            if (!rows.exec()) {
                *error = rows.lastError();
                return false;
            }
            while (rows.next()) {
                if (written >= changedIds.size()) {
                    *error = damaged(u"a scan's readings do not read back"_s);
                    return false;
                }
                StatsTable::Row row;
                row[StatsTable::Seq] = rows.value(1).toString();
                row[StatsTable::Page] = rows.value(2).toString();
                row[StatsTable::Title] = rows.value(3).toString();
                row[StatsTable::Item] = rows.value(4).toString();
                row[StatsTable::Saleable] = rows.value(5).toString();
                // From here the texts are in the even columns 8 to 14, each just after its number
                // in the odd columns 7 to 13.
                row[StatsTable::Sales] = rows.value(8).toString();
                row[StatsTable::Comments] = rows.value(10).toString();
                row[StatsTable::Favourtings] = rows.value(12).toString();
                row[StatsTable::Views] = rows.value(14).toString();
                // The counts as the file holds them, not read again from the texts.
                const save::Counts counts {rows.value(7).toLongLong(), rows.value(9).toLongLong(),
                    rows.value(11).toLongLong(), rows.value(13).toLongLong()};
                if (!writer.add(row, changedIds.at(written), rows.value(0).toLongLong(),
                        rows.value(6).toBool(), counts, rows.value(15).toLongLong())) {
                    *error = writer.error();
                    return false;
                }
                ++written;
            }
            if (rows.lastError().isValid()) {
                *error = rows.lastError();
                return false;
            }
            rows.finish();
        }
        // Too few rows would leave ids in the list that were never written, so this is checked
        // before the list is stored.
        if (written != changedIds.size()) {
            *error = damaged(u"a scan's readings do not read back"_s);
            return false;
        }
        if (!storeList(db, scanId, list.finish(), error))
            return false;
        // The carried ids go along: a reading unchanged over three scans keeps one id in all three
        // lists, though only the first scan wrote it.
        shown = std::move(now);
        before = scanId;
    }
    return true;
}

} // namespace history::layout
