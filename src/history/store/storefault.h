// SPDX-License-Identifier: MIT
#pragma once
// Why the history cannot be opened, read or written, and the words that tell the person so: what
// happened and to which file. What to do next on the command line (another file with --history) is
// the command line's to add.

#include <QSqlError>
#include <QString>

namespace history {

// Why the history cannot be opened, read or written, from SQLite's result code.
enum class StoreFault {
    NotADatabase, // the file is not an SQLite database at all
    Damaged, // a database whose pages do not read back as written
    ReadOnly, // the file, its folder or its file system does not take writes
    DiskFull, // no room left on the disk (or a file size limit reached)
    DiskFault, // the disk refused a read or a write
    Locked, // another program holds the file locked beyond the busy wait
    Other,
};
StoreFault storeFault(const QSqlError &error);

// What a read finds that the history never writes (another hand changed the file, or its disk did):
// told with SQLite's code for a damaged file, so the person hears the same words.
QSqlError damaged(const QString &why);

// "The history file <path> <what>: ..." with what is wrong and what to do, from the error's fault.
QString faultMessage(const QString &path, const QString &what, const QSqlError &error);
// After a file the store refuses to use: it is left as it is.
QString offMessage();
// The history's folder cannot be made.
QString folderFaultMessage(const QString &folder);

// How the person names another history file, where the front has a way ("name another history file
// with --history" on the command line); the words end with it as a way out. Empty (the window): the
// words say what to do with the file itself. Set before any store is made.
void setAnotherFileAdvice(const QString &advice);

} // namespace history
