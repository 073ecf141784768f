// SPDX-License-Identifier: MIT
#pragma once
// One store's QtSql connection to its history file: made, opened (the checks that the file is a
// history this version can read, the move of an older one to the current schema), and let go.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace history {

// How long a writer waits for another one (a cron scan, an open window) before it gives up; a read of
// the file's version alone waits as long.
constexpr int kBusyTimeoutMs = 30000;

// A file that cannot be opened, is not a history or has a newer schema is left as it is and the
// connection is off: isOpen() false, errorString() says why and where. Used on the thread that made
// it.
class StoreConnection
{
public:
    explicit StoreConnection(const QString &path);
    ~StoreConnection();
    StoreConnection(const StoreConnection &) = delete;
    StoreConnection &operator=(const StoreConnection &) = delete;

    bool isOpen() const { return m_open; }
    QString path() const { return m_path; }
    // Why the history is off; empty while it is open.
    QString errorString() const { return m_errorString; }
    // What the move of an older file to the current schema, on opening, has to tell besides
    // (the disk left nearly full); empty when nothing.
    QString moveNote() const { return m_moveNote; }
    // The QtSql connection's name.
    QString name() const { return m_name; }
    QSqlDatabase database() const;

    // "The history file <path> <what>: ..." for a fault of this file.
    QString faultMessage(const QString &what, const QSqlError &error) const;
    // A read that could not go to the end.
    QString readFailure(const QSqlError &error) const;

private:
    void open();

    QString m_path;
    QString m_name;
    QString m_errorString;
    QString m_moveNote;
    bool m_open = false;
};

} // namespace history
