// SPDX-License-Identifier: MIT
#include "transaction.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace history {

Transaction::Transaction(const QSqlDatabase &db)
    : m_db(db)
{
}

Transaction::~Transaction()
{
    // Still set after a failed COMMIT, so that one is rolled back too. After a failed BEGIN it is
    // false, and no ROLLBACK is sent.
    if (m_active)
        QSqlQuery(m_db).exec(u"ROLLBACK"_s);
}

bool Transaction::begin(bool forWriting)
{
    QSqlQuery q(m_db);
    m_active = q.exec(forWriting ? u"BEGIN IMMEDIATE"_s : u"BEGIN"_s);
    m_error = q.lastError();
    return m_active;
}

bool Transaction::commit()
{
    QSqlQuery q(m_db);
    if (!q.exec(u"COMMIT"_s)) {
        m_error = q.lastError();
        return false;
    }
    m_active = false;
    return true;
}

ReferenceChecksOff::ReferenceChecksOff(const QSqlDatabase &db)
    : m_db(db)
{
    QSqlQuery(m_db).exec(u"PRAGMA foreign_keys = OFF"_s);
}

ReferenceChecksOff::~ReferenceChecksOff()
{
    // Must run after the transaction has ended, or SQLite ignores it and the checks stay off:
    // declare this guard before the Transaction.
    QSqlQuery(m_db).exec(u"PRAGMA foreign_keys = ON"_s);
}

} // namespace history
