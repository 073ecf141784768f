// SPDX-License-Identifier: MIT
#include "connection.h"

#include "history/store/filemove.h"
#include "history/store/migrations.h"
#include "history/store/storefault.h"
#include "history/store/transaction.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace history {

namespace {

QString newConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return u"tallywick-history-"_s + QString::number(++counter);
}

} // namespace

StoreConnection::StoreConnection(const QString &path)
    : m_path(QFileInfo(path).absoluteFilePath())
    , m_name(newConnectionName())
{
    open();
}

StoreConnection::~StoreConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase StoreConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

QString StoreConnection::faultMessage(const QString &what, const QSqlError &error) const
{
    return history::faultMessage(m_path, what, error);
}

QString StoreConnection::readFailure(const QSqlError &error) const
{
    return faultMessage(u"could not be read to the end"_s, error);
}

void StoreConnection::open()
{
    m_open = false;
    const QFileInfo info(m_path);
    if (info.exists() && !info.isFile()) {
        m_errorString = u"The history file %1 is not a regular file."_s.arg(m_path) + offMessage();
        return;
    }
    if (!QDir().mkpath(info.absolutePath())) {
        m_errorString = folderFaultMessage(info.absolutePath());
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
    if (!db.isValid()) {
        m_errorString
            = u"The history is off: the SQLite driver of QtSql is missing (install libqt6sql6-sqlite). "
              "Scans and exports work as before."_s;
        return;
    }
    db.setDatabaseName(m_path);
    db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT="_s + QString::number(kBusyTimeoutMs));
    if (!db.open()) {
        m_errorString = faultMessage(u"cannot be opened"_s, db.lastError());
        return;
    }
    // Nothing is written before the file has shown that it is a history this version can read. The
    // version and the tables are read in one snapshot: another process may be making the history now.
    int version = 0;
    const QString refusal = [&]() -> QString {
        Transaction snapshot(db);
        snapshot.begin(false);
        QSqlQuery q(db);
        if (!q.exec(u"PRAGMA user_version"_s) || !q.next())
            return faultMessage(u"cannot be read"_s, q.lastError());
        version = q.value(0).toInt();
        q.finish();
        if (version > kSchemaVersion) {
            return u"The history file %1 was written by a newer version of Tallywick Stats (schema %2; "
                   "this version reads up to %3)."_s.arg(m_path)
                       .arg(version)
                       .arg(kSchemaVersion)
                + offMessage();
        }
        if (version == 0) {
            if (!q.exec(u"SELECT count(*) FROM sqlite_master"_s) || !q.next())
                return faultMessage(u"cannot be read"_s, q.lastError());
            const qint64 objects = q.value(0).toLongLong();
            q.finish();
            if (objects > 0)
                return u"The history file %1 is a database of another program."_s.arg(m_path) + offMessage();
        }
        return {};
    }();
    // The file is left as it is, and the history off, with the reason.
    const auto refuse = [&](const QString &why) {
        m_errorString = why;
        db.close();
    };
    if (!refusal.isEmpty())
        return refuse(refusal);
    QSqlQuery q(db);
    // WAL lets a reader go on while a writer saves; a cron scan and an open window share the file.
    // Turning it on needs the file to itself, and SQLite does not wait for that: busy means another
    // process is opening a new history now and turns WAL on itself. Until it has, the file's own
    // journal serves, with the same wait for a busy file.
    if (!q.exec(u"PRAGMA journal_mode = WAL"_s) && q.lastError().nativeErrorCode() != u"5")
        return refuse(faultMessage(u"cannot be written"_s, q.lastError()));
    q.finish();
    q.exec(u"PRAGMA foreign_keys = ON"_s);
    q.finish();
    QString why;
    if (!moveToCurrentSchema(db, m_name, version, &why, &m_moveNote)) {
        m_errorString = why;
        db.close();
        return;
    }
    m_errorString.clear();
    m_open = true;
}

} // namespace history
