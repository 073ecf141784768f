// SPDX-License-Identifier: MIT
#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

// The name a file downloaded in a pane is saved under: the page only suggests it.
namespace downloadname {

// The plain file name in what a page suggests: only its last part (after the last "/" or "\"), no
// control characters, line or paragraph separators or format characters, no leading dots (no hidden
// file, no ".." ), no spaces or dots at either end, at most 244 bytes in UTF-8 with its suffix kept
// (the engine's ".crdownload" beside it makes 255). "download" when nothing is left.
QString plainName(QStringView suggested);

// The first path in `folder` for `name` that is neither a file there nor in `taken` (the paths of
// downloads still being written): "name.ext", then "name (2).ext", "name (3).ext", ..., "name" cut
// where the number would make it longer than plainName() allows.
QString freePath(const QString &folder, const QString &name, const QSet<QString> &taken = {});

// A hidden file, made empty in `folder` and never there before, that a download of `name` is written
// to until it is complete: ".name.part", or ".name (2).part", ..., "name" cut so that the engine's
// ".crdownload" beside it fits. No user keeps such a name, and no other download (of this program or
// another) is given it. Empty, with `errorString` saying why, when none can be made.
QString reservePartial(const QString &folder, const QString &name, QString *errorString);

// Where a complete download was moved to, or why it was not.
struct Moved
{
    QString path; // the name it got; empty when it is still at the partial file
    QString errorString;

    bool ok() const { return errorString.isEmpty(); }
};

// How the move is made: Rename is the rename that fails rather than replace (renameat2 with
// RENAME_NOREPLACE); Link is what follows where the file system refuses it (a hard link made, the
// partial name removed), and a copy into a file made new where links are refused too.
enum class MoveWay { Rename, Link };

// Gives the complete download at `partial` its name: `wanted`, or the next free one ("report (2).csv",
// as freePath() numbers them) when a file of that name is there at this moment or is in `taken`. A file
// that appears under the name while the download runs is kept: nothing is ever replaced.
Moved moveToFreeName(const QString &partial, const QString &wanted, const QSet<QString> &taken = {},
    MoveWay way = MoveWay::Rename);

} // namespace downloadname
