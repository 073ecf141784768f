// SPDX-License-Identifier: MIT
#include "worktextfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// Turns a work's title into a file name that fits a byte limit and is not in a given set, and
// picks the folder such files go to. fileTitle() makes the title fit for a name;
// workTextFileName() cuts that to leave room for a number and the extension, and counts up until
// the name is new. The functions that give a folder end it in "/", while workTextPath() takes one
// with or without it. Nothing is created here, and the disk is looked at only in choosing the
// folder.
struct Replacement
{
    char16_t from;
    QLatin1StringView to;
};

// No replacement text holds a character that is itself replaced, so a later pass leaves the output
// of an earlier one alone: `A/B?` becomes `ASLBQM`.
constexpr Replacement kReplacements[] = {
    {u'"', "DQ"_L1},
    {u'\'', "QT"_L1},
    {u'&', "AMP"_L1},
    {u'?', "QM"_L1},
    {u'*', "AST"_L1},
    {u':', "COL"_L1},
    {u'/', "SL"_L1},
    {u'\\', "BSL"_L1},
};

constexpr QStringView kExtension = u".txt";

qsizetype utf8Bytes(char32_t codePoint)
{
    if (codePoint < 0x80)
        return 1;
    if (codePoint < 0x800)
        return 2;
    return codePoint < 0x10000 ? 3 : 4;
}

qsizetype utf8Bytes(QStringView s)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else {
            bytes += utf8Bytes(s[i].unicode());
        }
    }
    return bytes;
}

// The longest start of `s` that takes at most `maxBytes` bytes of UTF-8, never ending inside a
// surrogate pair.
QStringView shortened(QStringView s, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        const bool pair = s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate();
        const qsizetype need = pair ? 4 : utf8Bytes(s[i].unicode());
        // Tested before the character is added, so one that does not fit is left out whole: with 2
        // bytes left, a 3-byte character ends the text.
        if (bytes + need > maxBytes)
            break;
        bytes += need;
        i += pair ? 2 : 1;
    }
    return s.first(i);
}

} // namespace

QString fileTitle(QStringView title)
{
    QString t = title.toString();
    for (const Replacement &r : kReplacements)
        t.replace(QChar(r.from), r.to);
    t.remove(QChar(u'\0'));
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate())
            ++i;
        else if (t[i].isSurrogate())
            t[i] = QChar::ReplacementCharacter;
    }
    return t;
}

QString workTextFileName(QStringView title, const QSet<QString> &taken)
{
    const QString base = fileTitle(title);
    for (qsizetype n = 1;; ++n) {
        const QString suffix = n == 1 ? QString() : u" ("_s + QString::number(n) + u')';
        // Worked out anew for each number, as the suffix grows: of 248 bytes, 244 are left for the
        // title without a number, 240 with " (2)" and 239 with " (10)". Only the title is cut, so
        // the number that tells names apart stays whole.
        const qsizetype room = kMaxWorkTextNameBytes - utf8Bytes(suffix) - utf8Bytes(kExtension);
        QString name = shortened(base, room) + suffix + kExtension;
        if (!taken.contains(name))
            return name;
    }
}

QString downloadsFolderFor(const QString &programFolder)
{
    QString folder = programFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + u"Downloads/"_s;
}

QString chooseDownloadsFolder(const QString &programFolder, const QString &userDownloads)
{
    QString inProgramFolder = downloadsFolderFor(programFolder);
    const QFileInfo there(inProgramFolder.chopped(1)); // "name/" of a file does not exist as a file
    const QFileInfo parent(programFolder);
    // A file called Downloads, or a folder that cannot be written in, rules this place out even
    // when the parent is writable.
    const bool usable
        = there.exists() ? there.isDir() && there.isWritable() : parent.isDir() && parent.isWritable();
    if (usable)
        return inProgramFolder;
    QString folder = userDownloads.isEmpty() ? QDir::homePath() : userDownloads;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + u"Tallywick Stats/"_s;
}

QString defaultDownloadsFolder()
{
    return chooseDownloadsFolder(QCoreApplication::applicationDirPath(),
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

QString workTextPath(const QString &downloadsFolder, const QString &fileName)
{
    if (downloadsFolder.endsWith(u'/'))
        return downloadsFolder + fileName;
    return downloadsFolder + u'/' + fileName;
}
