// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <functional>

// A shop's name is typed by a person or given on the command line: letters of any script (with the
// marks that belong to them), digits, single spaces, "-" and "_". Two names that differ only in case,
// in how an accented letter is encoded, or in a compatibility form ("ﬁ" for "fi", full-width letters
// for plain ones, "ß" for "ss") are one shop. A new name is in one script, so that it cannot pass for
// another shop's by a letter that only looks the same.
namespace shops {

// The name of the shop that holds what the tool kept before it knew of shops.
QString firstShopName();

// The most characters a name may have.
constexpr qsizetype kMaxNameLength = 40;

// The name as it is kept: in its composed form (an "é" typed as "e" and an accent becomes one letter).
QString cleanName(QStringView name);

// Why `name` cannot be a shop's name, in words a person understands; empty when it can.
QString nameProblem(QStringView name);
// Why `name` cannot be given to a shop now (added, or renamed): nameProblem(), or letters of more than
// one script ("Mаin" with a Cyrillic "а"). Japanese (Han with Hiragana and Katakana), Korean (Han
// with Hangul) and Chinese with Bopomofo are one script each. A list read from disk keeps its names.
QString newNameProblem(QStringView name);

// What two names of one shop have in common: the name in its compatibility form, fully case folded
// (NFKC with case folding).
QString nameKey(QStringView name);
bool sameName(QStringView a, QStringView b);

// The folder a new shop named `name` gets: lower-case ASCII letters, digits, "-" and "_" only (no path
// separator, no dot, never hidden, the same on a file system that ignores case), never one `taken`
// says is in use. The folder stays when the shop is renamed: it is the shop's identity.
QString folderNameFor(QStringView name, const std::function<bool(const QString &folder)> &taken);

// A name folderNameFor() can give: what the list of shops accepts as a shop's folder.
bool isFolderName(QStringView folder);

} // namespace shops
