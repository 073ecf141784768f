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

} // namespace downloadname
