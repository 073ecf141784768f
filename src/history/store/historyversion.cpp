// SPDX-License-Identifier: MIT
#include "historyversion.h"

#include "history/store/connection.h"
#include "history/store/migrations.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace history {

bool needsMigration(const QString &path)
{
    // A folder or a pipe is the store's to refuse; opening a pipe would wait for a writer.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile())
        return false;
    sqlite3 *db = nullptr;
    // Without a write-ahead log and its index beside it the file holds all there is, and is read as it
    // stands: a reader of a WAL file would leave a log and an index of its own beside it. With both,
    // another program may have the file open, and the read goes through the log it keeps. A log without
    // its index is one no program has open (a program that has keeps both): the file is read as it
    // stands too, which at worst finds an older version than the log holds, and the store that opens it
    // then finds nothing to move.
    const bool logged = QFileInfo::exists(path + QStringLiteral("-wal"))
        && QFileInfo::exists(path + QStringLiteral("-shm"));
    QUrl address = QUrl::fromLocalFile(info.absoluteFilePath());
    address.setQuery(QStringLiteral("immutable=1"));
    const QByteArray name = logged ? QFile::encodeName(path) : address.toString(QUrl::FullyEncoded).toUtf8();
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | (logged ? 0 : SQLITE_OPEN_URI);
    const int opened = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    int version = 0;
    if (opened == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            version = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return version >= 1 && version < kSchemaVersion;
}

} // namespace history
