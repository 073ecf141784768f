// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// Whether two names lead to one file, so that no output of the tool replaces another or the history.

// The absolute path `path` leads to: symbolic links followed (a dangling one too), "." and ".."
// resolved. The part that does not exist yet is put under its resolved folder as written.
QString resolvedFilePath(const QString &path);

// True when `a` and `b` name the same file: the same device and inode where both exist (hard links
// too), otherwise the same resolved path. An empty name is no file.
bool isSameFile(const QString &a, const QString &b);

// The names beside a history that belong to it, after its own name (the first, empty): SQLite's
// "-wal", "-shm" and "-journal" files, and the lock (".moving") and the copy (".before-migration") of a
// move to the current layout.
const QStringList &historyCompanions();

// True when `path` is the history `historyPath` or one of the files kept beside it
// (historyCompanions()), which replacing would lose or break the history.
bool isHistoryFile(const QString &path, const QString &historyPath);
