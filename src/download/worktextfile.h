// SPDX-License-Identifier: MIT
#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

// Names and places of the work text files.

// The longest file name the usual Linux file systems take, in bytes.
inline constexpr qsizetype kMaxFileNameBytes = 255;
// The longest name a work text file gets. A file is replaced through a new one written beside it under
// its name and ".XXXXXX" (QSaveFile), which must fit too: a name of 249 to 255 bytes is written once and
// never replaced ("Unknown error").
inline constexpr qsizetype kMaxWorkTextNameBytes = kMaxFileNameBytes - qsizetype(sizeof(".XXXXXX") - 1);

// The title made fit for a file name: '"' "DQ", "'" "QT", "&" "AMP", "?" "QM", "*" "AST", ":" "COL",
// in that order; then "/" "SL" and "\" "BSL" so the file stays in its folder, and NUL removed. A lone
// surrogate, which has no UTF-8 form, becomes U+FFFD.
QString fileTitle(QStringView title);

// The file name for a work titled `title`: its file title, shortened at a character boundary where
// needed, then " (2)", " (3)", ... while the name is in `taken`, then ".txt"; never longer than
// kMaxWorkTextNameBytes bytes of UTF-8, its number and ".txt" included.
QString workTextFileName(QStringView title, const QSet<QString> &taken);

// The Downloads folder inside `programFolder`, ending in "/".
QString downloadsFolderFor(const QString &programFolder);
// Where the work texts go: the Downloads folder inside `programFolder` when the user can create it or
// write in it there (a copy run from where it was built); otherwise a "Tallywick Stats" folder inside
// `userDownloads`, since an installed program's folder belongs to the system. Ends in "/".
QString chooseDownloadsFolder(const QString &programFolder, const QString &userDownloads);
// The same for the folder that holds this program and the user's download folder.
QString defaultDownloadsFolder();

// The path of the file `fileName` directly inside `downloadsFolder`.
QString workTextPath(const QString &downloadsFolder, const QString &fileName);
