// SPDX-License-Identifier: MIT
#pragma once
// The move of an older history to the current schema, in place: one program at a time (a lock beside
// the file), a copy of the file as it was made by SQLite and on the disk first
// ("history.sqlite.before-migration"), every schema step in one transaction, the copy removed once
// the move is on the disk.

#include <QSqlDatabase>
#include <QString>

namespace history {

// The name of the copy kept while the file at `path` moves.
QString copyBeforeMigration(const QString &path);

// Brings the open file of `db` from schema `fromVersion` to the current one; true at once for a
// current file. False with the reason, the file as it was (its copy named when one is kept), in
// `errorString`. `connectionName`: the store's own, which names its part-written copy. A move ends
// with its log checkpointed and truncated; when it leaves the disk nearly full (kNearlyFull), `note`
// says so. What a move cut off by a kill left beside a current file (its lock, a part-written copy
// and its journal) goes when nobody holds the lock.
bool moveToCurrentSchema(const QSqlDatabase &db, const QString &connectionName, int fromVersion,
    QString *errorString, QString *note = nullptr);

// A disk is nearly full, after a move, below this many bytes free or below this share of its size.
constexpr qint64 kNearlyFullBytes = qint64(100) << 20;
constexpr int kNearlyFullPercent = 5;
// "... its disk is nearly full ..." for the file at `path`, or empty when its disk has room.
QString nearlyFullNote(const QString &path, qint64 bytesFree, qint64 bytesTotal);

} // namespace history
