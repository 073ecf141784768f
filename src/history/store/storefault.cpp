// SPDX-License-Identifier: MIT
#include "storefault.h"

using namespace Qt::StringLiterals;

namespace history {

StoreFault storeFault(const QSqlError &error)
{
    // The primary result code; an extended code carries it in its low byte.
    bool isNumber = false;
    const int code = error.nativeErrorCode().toInt(&isNumber) & 0xFF;
    if (!isNumber)
        return StoreFault::Other;
    switch (code) {
    case 26: // SQLITE_NOTADB
        return StoreFault::NotADatabase;
    case 11: // SQLITE_CORRUPT
        return StoreFault::Damaged;
    case 3: // SQLITE_PERM
    case 8: // SQLITE_READONLY
    case 14: // SQLITE_CANTOPEN: the file, or the journal beside it, cannot be opened for writing
        return StoreFault::ReadOnly;
    case 13: // SQLITE_FULL
        return StoreFault::DiskFull;
    case 10: // SQLITE_IOERR
        return StoreFault::DiskFault;
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return StoreFault::Locked;
    default:
        break;
    }
    return StoreFault::Other;
}

QSqlError damaged(const QString &why)
{
    return QSqlError(QString(), why, QSqlError::StatementError, u"11"_s);
}

namespace {

QString &anotherFileAdvice()
{
    static QString advice;
    return advice;
}

// "first." or, where the front has a way to another file, "first, <joint> <that way>."
QString advice(const QString &first, const QString &joint)
{
    if (anotherFileAdvice().isEmpty())
        return first + u'.';
    return first + joint + anotherFileAdvice() + u'.';
}

} // namespace

void setAnotherFileAdvice(const QString &advice)
{
    anotherFileAdvice() = advice;
}

QString offMessage()
{
    return u" It is left as it is; scans and exports work as before. "_s
        + advice(u"Move it away"_s, u", or "_s);
}

QString folderFaultMessage(const QString &folder)
{
    return u"The history is off: the folder %1 cannot be created. Scans and exports work as before; "_s.arg(
               folder)
        + advice(u"check the folder's permissions"_s, u", or "_s);
}

QString faultMessage(const QString &path, const QString &what, const QSqlError &error)
{
    // A good file is never sent away: only a file that is no database at all is.
    const QString kept = u" The file is kept as it is; scans and exports work as before. "_s;
    const QString why = error.text();
    switch (storeFault(error)) {
    case StoreFault::NotADatabase:
        return u"The history file %1 is not a history database (%2)."_s.arg(path, why) + offMessage();
    case StoreFault::Damaged:
        return u"The history file %1 is damaged (%2)."_s.arg(path, why) + kept
            + advice(u"Keep a copy of it"_s, u", and "_s);
    case StoreFault::ReadOnly:
        return u"The history file %1 %2: the file, its folder or its disk is read-only (%3)."_s.arg(
                   path, what, why)
            + kept + advice(u"Make the file and its folder writable"_s, u", or "_s);
    case StoreFault::DiskFull:
        return u"The history file %1 %2: the disk is full (%3)."_s.arg(path, what, why) + kept
            + advice(u"Free some disk space"_s, u", or "_s);
    case StoreFault::DiskFault:
        return u"The history file %1 %2: the disk refused to read or write it (%3)."_s.arg(path, what, why)
            + kept + u"Check that the disk has room and is still attached, then start again."_s;
    case StoreFault::Locked:
        return u"The history file %1 %2: another program holds it locked (%3)."_s.arg(path, what, why) + kept
            + u"Close the other program, or wait for its scan to end, then start again."_s;
    case StoreFault::Other:
        break;
    }
    const QString way = anotherFileAdvice();
    return u"The history file %1 %2: %3."_s.arg(path, what, why) + kept
        + (way.isEmpty() ? u"If it stays so, move the file away."_s
                         : QString(way.left(1).toUpper() + way.mid(1) + u" if it stays so."_s));
}

} // namespace history
