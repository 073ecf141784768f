// SPDX-License-Identifier: MIT
#pragma once
// How the history keeps what a scan read. A reading of a work (its cell texts, counts and
// availability) is written once, when it differs from what the scan before it in time (of the same
// category) read of that work; every scan keeps the list of the readings it shows, place by place,
// with its "Seq" and "Page" cells (worklist.h), and a list is kept once however many scans show it.
// So a scan in which nothing changed adds its row in `scans` and little else, and the new readings of
// a save go at the end of the table. For the store alone.

#include "history/scans/comparison.h"
#include "history/scans/savesteps.h"
#include "history/scans/worklist.h"
#include "scan/statstable.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <optional>

namespace history::layout {

// A reading as the history keeps it.
struct KeptReading
{
    qint64 id = 0;
    qint64 workId = 0; // 0 while the work's id is not known here
    qint64 scanId = 0; // the scan that wrote it
    QString address;
    QString title, item, saleable, sales, comments, favourites, views; // the cells as read
    bool isPrivate = false;
    save::Counts counts;
    save::Fingerprint fingerprint;

    // The row with this reading's cells and the place's "Seq" and "Page".
    StatsTable::Row row(const QString &seq, const QString &page) const;
};

// One scan as kept: its list, and the reading each place shows.
struct StoredScan
{
    bool found = false; // false: the history holds no list for the scan
    WorkList list;
    QList<KeptReading> readings;
};

// A reading as the next scan is compared with it.
struct BaseReading
{
    qint64 id = 0;
    qint64 workId = 0; // 0 while the work's id is not known here
    save::Fingerprint fingerprint;
    bool met = false; // by the scan being written: a work read twice meets each in turn
};

// The readings of one scan by address, each address's in the order the scan read them: what the
// next scan is compared with.
using ScanState = QHash<QString, QList<BaseReading>>;
bool readScanState(const QSqlDatabase &db, qint64 scanId, ScanState *out, QSqlError *error);

// The scan's list; none when the history holds none for it.
bool readListBlob(const QSqlDatabase &db, qint64 scanId, std::optional<QByteArray> *blob, QSqlError *error);
bool readStoredScan(const QSqlDatabase &db, qint64 scanId, StoredScan *out, QSqlError *error);
// What a comparison needs of each place, in the scan's order.
bool readWorkReadings(const QSqlDatabase &db, qint64 scanId, QList<WorkReading> *out, QSqlError *error);
// The same of several scans at once, each reading they share read once.
bool readWorkReadings(
    const QSqlDatabase &db, const QList<qint64> &scanIds, QList<QList<WorkReading>> *out, QSqlError *error);
// A work as a scan shows it, with the cells the earnings link sales lines by.
struct ShownWork
{
    qint64 workId = 0;
    QString address; // not read here: the works' own list gives it
    QString title, item;
    qint64 views = 0;
};
// The works one scan shows, place by place; none when the history holds no list for it.
bool readShownWorks(const QSqlDatabase &db, qint64 scanId, QList<ShownWork> *out, QSqlError *error);

// The full readings of `ids`, by place; every id must be there.
bool fetchKeptReadings(
    const QSqlDatabase &db, const QList<qint64> &ids, QList<KeptReading> *out, QSqlError *error);

// The scan of the same category just before (`after` false) or after `scanId` in time (taken_at,
// then as saved); 0 for none.
bool neighbourScan(const QSqlDatabase &db, qint64 scanId, bool after, qint64 *out, QSqlError *error);

// Writes one scan's list and the readings that differ from `base`, row by row: only the list is
// held.
class ScanWriter
{
public:
    // `keepState`: the state of this scan is kept for takeState().
    ScanWriter(const QSqlDatabase &db, qint64 scanId, ScanState base, bool keepState);

    bool begin();
    bool add(const StatsTable::Row &row, bool isPrivate, const save::Counts &counts);
    // Writes the list.
    bool finish();
    QSqlError error() const { return m_error; }
    ScanState takeState() { return std::move(m_state); }

private:
    QSqlDatabase m_db;
    qint64 m_scanId;
    ScanState m_base;
    bool m_keepState;
    ScanState m_state;
    save::ReadingWriter m_writer;
    save::Fingerprinter m_fingerprints;
    WorkListEncoder m_list;
    qint64 m_nextId = 0;
    qsizetype m_position = 0;
    QSqlError m_error;
};

// Keeps the list `blob` for the scan, sharing a list already kept with the same places.
bool storeList(const QSqlDatabase &db, qint64 scanId, const QByteArray &blob, QSqlError *error);

// After `scanId` was saved before a scan later in time: that scan writes as its own the readings it
// showed from before and that now differ from the scan before it, so the history holds the same
// whatever order the scans were saved in. `saved`: the state of `scanId`.
bool restateNextScan(const QSqlDatabase &db, qint64 scanId, const ScanState &saved, QSqlError *error);

// The data step from a reading per work and scan: every scan, oldest first in its category, saved
// again into lists and changed readings from the table `fromTable`.
bool migrateReadings(const QSqlDatabase &db, const QString &fromTable, QSqlError *error);

} // namespace history::layout
