// SPDX-License-Identifier: MIT
#include "filemove.h"

#include "history/store/migrations.h"
#include "history/store/storefault.h"
#include "history/store/transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace history {

namespace {

// A copy of the file as it stands, made by SQLite from one snapshot (the file's WAL included) and on
// the disk before the migration begins.
bool copyForMigration(
    const QSqlDatabase &db, const QString &path, const QString &connectionName, QSqlError *error)
{
    const QString copy = copyBeforeMigration(path);
    // A name of this store's own: another program may be making its copy of the same file now.
    const QString part
        = u"%1.%2-%3.part"_s.arg(copy).arg(QCoreApplication::applicationPid()).arg(connectionName);
    QFile::remove(part);
    QSqlQuery q(db);
    if (!q.prepare(u"VACUUM INTO ?"_s)) {
        *error = q.lastError();
        return false;
    }
    q.addBindValue(part);
    if (!q.exec()) {
        *error = q.lastError();
        QFile::remove(part);
        return false;
    }
    const auto syncFailed = [&](const QString &what) {
        *error = QSqlError(QString(), u"%1: %2"_s.arg(what, QString::fromLocal8Bit(std::strerror(errno))),
            QSqlError::StatementError, u"10"_s);
        QFile::remove(part);
        return false;
    };
    const int fd = ::open(QFile::encodeName(part).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        if (fd >= 0)
            ::close(fd);
        return syncFailed(u"the copy %1 could not be written to the disk"_s.arg(part));
    }
    ::close(fd);
    // Over a copy an earlier try left: the file is still as that copy shows it, or newer.
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(copy).constData()) != 0)
        return syncFailed(u"the copy could not be named %1"_s.arg(copy));
    const int dir = ::open(
        QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// What a move cut off left beside the file at `path`: its part-written copies and their journals.
void removeCutCopies(const QString &path)
{
    const QFileInfo file(path);
    const QString copies = file.fileName() + u".before-migration.*.part"_s;
    const QStringList names = {copies, copies + u"-journal"_s};
    for (const QString &part : QDir(file.absolutePath()).entryList(names, QDir::Files | QDir::Hidden))
        QFile::remove(file.absoluteDir().filePath(part));
}

} // namespace

QString nearlyFullNote(const QString &path, qint64 bytesFree, qint64 bytesTotal)
{
    if (bytesFree < 0 || bytesTotal <= 0)
        return {};
    if (bytesFree >= kNearlyFullBytes && bytesFree * 100 >= bytesTotal * kNearlyFullPercent)
        return {};
    const auto megabytes = [](qint64 bytes) { return QString::number(bytes >> 20); };
    return u"The history file %1 was brought to schema %2, and its disk is nearly full: %3 MB free of %4 MB. "
           "Free some room on it before the next scans."_s.arg(path)
               .arg(kSchemaVersion)
               .arg(megabytes(bytesFree), megabytes(bytesTotal));
}

QString copyBeforeMigration(const QString &path)
{
    return path + u".before-migration"_s;
}

bool moveToCurrentSchema(const QSqlDatabase &db, const QString &connectionName, int fromVersion,
    QString *errorString, QString *note)
{
    const QString path = db.databaseName();
    if (fromVersion >= kSchemaVersion) {
        // A move killed part-way left its lock: the lock is stale once its program is gone, and then
        // what that move left goes with it. A lock a running program holds is left alone.
        const QString lockName = path + u".moving"_s;
        if (QFileInfo::exists(lockName)) {
            QLockFile left(lockName);
            left.setStaleLockTime(0);
            if (left.tryLock(0))
                removeCutCopies(path);
        }
        return true;
    }
    const QString what = u"could not be brought to schema %1"_s.arg(kSchemaVersion);
    // A new file has nothing to keep a copy of.
    const bool withCopy = fromVersion > 0;
    const QString copyNote
        = u" A copy of the file as it was before is kept at %1."_s.arg(copyBeforeMigration(path));
    const auto fail = [&](const QSqlError &error, bool copyKept) {
        *errorString = faultMessage(path, what, error) + (copyKept ? copyNote : QString());
        return false;
    };
    // One program moves a file at a time, and only it makes a copy: another one waits here until the
    // move is done, and then finds the file moved. The lock is stale only when its program is gone.
    QLockFile moving(path + u".moving"_s);
    moving.setStaleLockTime(0);
    if (withCopy) {
        if (!moving.lock()) {
            // Told as SQLite tells a read-only file or a fault of the disk, so the person hears the same.
            const bool readOnly = moving.error() == QLockFile::PermissionError;
            return fail(
                QSqlError(QString(), u"the lock %1 beside it could not be made"_s.arg(path + u".moving"_s),
                    QSqlError::StatementError, readOnly ? u"8"_s : u"10"_s),
                false);
        }
        // What a move cut off (the program killed while it copied) left: nobody else copies now.
        removeCutCopies(path);
        QSqlQuery q(db);
        if (!q.exec(u"PRAGMA user_version"_s) || !q.next())
            return fail(q.lastError(), false);
        const int now = q.value(0).toInt();
        q.finish();
        if (now == kSchemaVersion)
            return true; // moved by the program this one waited for
    }
    // The copy and the migration see the same file: if another program wrote in between, the copy is
    // made again.
    for (int attempt = 0;; ++attempt) {
        QSqlQuery q(db);
        qint64 changes = 0;
        if (withCopy) {
            if (!q.exec(u"PRAGMA data_version"_s) || !q.next())
                return fail(q.lastError(), false);
            changes = q.value(0).toLongLong();
            q.finish();
            QSqlError error;
            if (!copyForMigration(db, path, connectionName, &error))
                return fail(error, false);
        }
        Transaction transaction(db);
        if (!transaction.begin())
            return fail(transaction.error(), withCopy);
        if (withCopy) {
            if (!q.exec(u"PRAGMA data_version"_s) || !q.next())
                return fail(q.lastError(), true);
            const bool written = q.value(0).toLongLong() != changes;
            q.finish();
            if (written && attempt < 3)
                continue;
        }
        // Another program may have migrated the file since it was first read.
        if (!q.exec(u"PRAGMA user_version"_s) || !q.next())
            return fail(q.lastError(), withCopy);
        const int version = q.value(0).toInt();
        q.finish();
        if (version > kSchemaVersion) {
            *errorString
                = u"The history file %1 was written by a newer version of Tallywick Stats."_s.arg(path)
                + offMessage();
            return false;
        }
        QSqlError error;
        if (!applySchemaSteps(db, version, &error))
            return fail(error, withCopy);
        if (!transaction.commit())
            return fail(transaction.error(), withCopy);
        break;
    }
    // The migration is on the disk: the copy has done its work.
    if (withCopy) {
        QFile::remove(copyBeforeMigration(path));
        // The readings no scan needs any more leave the file, when nobody else has it open; else their
        // room is taken by the scans to come.
        QSqlQuery(db).exec(u"VACUUM"_s);
    }
    // The move wrote the whole file through the log: its pages go into the file and the log is
    // emptied, so a move does not leave a log as large as the file behind.
    QSqlQuery checkpoint(db);
    checkpoint.exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
    checkpoint.finish();
    if (note && withCopy) {
        const QStorageInfo disk(QFileInfo(path).absolutePath());
        *note = nearlyFullNote(path, disk.bytesAvailable(), disk.bytesTotal());
    }
    return true;
}

} // namespace history
