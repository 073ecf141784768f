// SPDX-License-Identifier: MIT
#pragma once
// Scoped guards on the store's connection: a transaction that rolls back unless committed, and the
// reference checks turned off for the writes that make their own references.

#include <QSqlDatabase>
#include <QSqlError>

namespace history {

// A transaction that is rolled back unless commit() was reached: every way out of a failed step
// leaves the file as it was before it began.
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

// The connection's checks of references, off while a scan or a sales report goes in and on again
// after: every id a row is written with is one the same transaction has just found or written, and
// each check costs a lookup. Made before the transaction begins: SQLite takes the setting between
// transactions only.
class ReferenceChecksOff
{
public:
    explicit ReferenceChecksOff(const QSqlDatabase &db);
    ~ReferenceChecksOff();
    ReferenceChecksOff(const ReferenceChecksOff &) = delete;
    ReferenceChecksOff &operator=(const ReferenceChecksOff &) = delete;

private:
    QSqlDatabase m_db;
};

} // namespace history
