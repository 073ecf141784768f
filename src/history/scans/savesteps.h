// SPDX-License-Identifier: MIT
#pragma once
// The steps a save of the history is made of, for the store alone: the counts of a row as the
// history holds them, the scan's totals, and the readings written as they come.

#include "history/scans/scaninfo.h"
#include "history/store/sqlitestatement.h"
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

// SHA-256 of `data`, with the processor's SHA instructions where it has them: a save fingerprints
// every row it reads.
void sha256(QByteArrayView data, unsigned char out[32]);
QByteArray sha256(QByteArrayView data);

// A cell nobody wrote is a null text; the file keeps it as the empty text it reads as.
QString cellValue(const QString &cell);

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
    static Fingerprint fromBytes(QByteArrayView bytes);
};

class Fingerprinter
{
public:
    Fingerprint of(const StatsTable::Row &row, bool isPrivate);
    Fingerprint of(const QString &title, const QString &item, const QString &saleable, const QString &sales,
        const QString &comments, const QString &favourites, const QString &views, bool isPrivate);

private:
    void addText(const QString &text);
    QByteArray m_buffer;
};

// The counts of a row, or why the history cannot hold one of them.
// The counts of row `row` as the rows keep them as numbers; a cell kept as text is read as text.
std::optional<Counts> countsOf(const StatsTable::Rows &rows, qsizetype row, QString *why);
std::optional<Counts> countsOf(const StatsTable::Row &row, QString *why);
std::optional<Counts> countsOf(
    QStringView sales, QStringView comments, QStringView favourites, QStringView views, QString *why);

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

// Writes a scan's new readings, each as it comes, through SQLite's own statements on the store's
// connection: binding nineteen values a row through QtSql costs more than SQLite's work on it.
class ReadingWriter
{
public:
    ReadingWriter(const QSqlDatabase &db, qint64 scanId);

    // Writes the row as reading `readingId` at `position` of the scan, adding its work when the
    // history has not seen it. `workId`: the work's id when the caller knows it, else 0.
    bool add(const StatsTable::Row &row, qint64 readingId, qsizetype position, bool isPrivate,
        const Counts &counts, qint64 workId = 0, std::optional<Fingerprint> fingerprint = std::nullopt);
    QSqlError error() const { return m_error; }

private:
    bool prepare();
    bool workOf(const QString &address, qint64 *workId);
    bool failed(const sqlite::Statement &statement);
    bool failed(const QString &why);

    sqlite3 *m_handle;
    qint64 m_scanId;
    bool m_prepared = false;
    sqlite::Statement m_insert, m_findWork, m_addWork;
    QSqlError m_error;
    Fingerprinter m_fingerprints;
};

} // namespace history::save
