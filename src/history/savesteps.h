// SPDX-License-Identifier: MIT
#pragma once
// The steps a save of the history is made of, for the store alone: the transaction that rolls back
// unless committed, the counts of a row as the history holds them, the scan's totals, and the
// readings written in batches.

#include "historystore.h"
#include "scan/statstable.h"

#include <QCryptographicHash>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <optional>

namespace history::save {

// A cell nobody wrote is a null text; the file keeps it as the empty text it reads as.
QString cellValue(const QString &cell);

// A transaction that is rolled back unless it was committed: every way out of a failed step leaves
// the file as it was before it began.
class Transaction
{
public:
    explicit Transaction(const QSqlDatabase &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // IMMEDIATE takes the write lock at once, so two writers queue on the busy timeout instead of
    // one of them failing when it upgrades a read lock. A plain BEGIN reads in one snapshot.
    bool begin(bool forWriting = true);
    bool commit();
    QSqlError error() const { return m_error; }

private:
    QSqlDatabase m_db;
    QSqlError m_error;
    bool m_active = false;
};

// The four counts of a row as the history keeps them.
struct Counts
{
    qint64 sales = 0, comments = 0, favourites = 0, views = 0;
};

// What a reading's cells and availability come to: two readings of one work with the same
// fingerprint are one (the first 128 bits of SHA-256 over the texts, each with its length).
struct Fingerprint
{
    quint64 low = 0, high = 0;
    bool operator==(const Fingerprint &o) const { return low == o.low && high == o.high; }
    bool operator!=(const Fingerprint &o) const { return !(*this == o); }
    QByteArray bytes() const;
    static Fingerprint fromBytes(const QByteArray &bytes);
};

class Fingerprinter
{
public:
    Fingerprinter();
    Fingerprint of(const StatsTable::Row &row, bool isPrivate);
    Fingerprint of(const QString &title, const QString &item, const QString &saleable, const QString &sales,
        const QString &comments, const QString &favourites, const QString &views, bool isPrivate);

private:
    void addText(const QString &text);
    QCryptographicHash m_hash;
    QByteArray m_buffer;
};

// The counts of a row, or why the history cannot hold one of them.
std::optional<Counts> countsOf(const StatsTable::Row &row, QString *why);

// A scan's totals, added so that they cannot wrap: a sum beyond 64 bits is refused.
class ScanTotals
{
public:
    bool add(bool isPrivate, const Counts &c, QString *why);
    void copyTo(ScanInfo &info) const;

private:
    ScanInfo m_info;
    qint64 m_allViews = 0, m_allSales = 0;
};

// Writes a scan's new readings in batches: one statement for many rows costs far less than one a
// row. The works of a batch not known yet are looked up together; only a batch is held, whatever the
// scan's size.
class ReadingWriter
{
public:
    ReadingWriter(const QSqlDatabase &db, qint64 scanId);

    // Queues the row as reading `readingId` at `position` of the scan; a full batch is written at
    // once. `workId`: the work's id when the caller knows it, else 0.
    bool add(const StatsTable::Row &row, qint64 readingId, qsizetype position, bool isPrivate,
        const Counts &counts, qint64 workId = 0, std::optional<Fingerprint> fingerprint = std::nullopt);
    // Writes what is queued.
    bool flush();
    QSqlError error() const { return m_error; }

private:
    static constexpr qsizetype kBatch = 64;
    static constexpr int kFields = 19;

    struct Pending
    {
        StatsTable::Row row;
        QString address;
        qint64 readingId;
        qsizetype position;
        bool isPrivate;
        Counts counts;
        qint64 workId;
        Fingerprint fingerprint;
    };

    static QString insertSql(qsizetype rowsInBatch);
    bool resolveWorks();
    bool lookUp(const QStringList &addresses);

    QSqlDatabase m_db;
    qint64 m_scanId;
    QList<Pending> m_batch;
    QHash<QString, qint64> m_workIds; // of the batch's works
    QSqlQuery m_fullBatch;
    bool m_fullPrepared = false;
    QSqlQuery m_lookup;
    bool m_lookupPrepared = false;
    QSqlError m_error;
    Fingerprinter m_fingerprints;
};

} // namespace history::save
