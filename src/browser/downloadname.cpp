// SPDX-License-Identifier: MIT
#include "downloadname.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace downloadname {

namespace {

// The engine writes a download under its name and ".crdownload" until it is complete, and that name
// must fit the file system's 255 bytes too: a longer name gives no file at all.
constexpr qsizetype kMaxNameBytes = 255 - qsizetype(sizeof(".crdownload") - 1);

// A folder holding this many files of one name is not searched further for a free one.
constexpr int kMaxNumber = 10000;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a name never holds: control characters (C0, DEL and C1, U+0085 NEL among them), the line and
// paragraph separators, and the invisible format characters (direction marks among them).
bool isDropped(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// `base` cut, at a whole character, so that base + suffix fits in the bytes a name may have.
QString fitted(QString base, const QString &suffix)
{
    while (!base.isEmpty() && (base + suffix).toUtf8().size() > kMaxNameBytes) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + suffix;
}

// "name.ext" as "name" and ".ext"; a name without a dot, or with its only dot first, has no suffix.
void split(const QString &name, QString &base, QString &suffix)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) {
        base = name;
        suffix.clear();
        return;
    }
    base = name.left(dot);
    suffix = name.mid(dot);
}

// The name with number `n` in it: "name.ext" for 1, "name (n).ext" after, cut to fit.
QString numbered(const QString &name, int n)
{
    if (n <= 1)
        return name;
    QString base, suffix;
    split(name, base, suffix);
    return fitted(base, u" (%1)"_s.arg(n) + suffix);
}

// One try at moving `from` to `to` without replacing `to`: 0, or the error (EEXIST: the name is taken).
int moveNoReplace(const QString &from, const QString &to, MoveWay way)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (way == MoveWay::Rename) {
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;
    }
    // A link fails on a name that is there, as the rename does.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    // No links either (a FAT stick): a copy into a file made new, then the partial file goes.
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QFileInfo::exists(to) || QFileInfo(to).isSymLink() ? EEXIST : EIO;
    QFile in(from);
    bool copied = in.open(QIODevice::ReadOnly);
    while (copied && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        copied = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    copied = copied && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    if (!copied) {
        out.remove();
        return EIO;
    }
    in.remove();
    return 0;
}

} // namespace

QString plainName(QStringView suggested)
{
    const qsizetype cut = std::max(suggested.lastIndexOf(u'/'), suggested.lastIndexOf(u'\\'));
    QString name;
    for (const QChar c : suggested.mid(cut + 1)) {
        if (!isDropped(c))
            name += c;
    }
    qsizetype start = 0;
    while (start < name.size() && (name.at(start) == u'.' || name.at(start).isSpace()))
        ++start;
    qsizetype end = name.size();
    while (end > start && (name.at(end - 1) == u'.' || name.at(end - 1).isSpace()))
        --end;
    name = name.mid(start, end - start);
    if (name.isEmpty())
        return u"download"_s;
    QString base, suffix;
    split(name, base, suffix);
    if (suffix.toUtf8().size() > kMaxNameBytes / 2) {
        base = name;
        suffix.clear();
    }
    return fitted(base, suffix);
}

QString freePath(const QString &folder, const QString &name, const QSet<QString> &taken)
{
    const QDir dir(folder);
    QString path = dir.filePath(name);
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink() || taken.contains(path); ++n)
        path = dir.filePath(numbered(name, n));
    return path;
}

QString reservePartial(const QString &folder, const QString &name, QString *errorString)
{
    const QDir dir(folder);
    // ".", the name, " (n)" and ".part" leave room for ".crdownload".
    const QString base = u'.' + name;
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString number = n == 1 ? QString() : u" (%1)"_s.arg(n);
        QString path = dir.filePath(fitted(base, number + u".part"_s));
        // Made new here, so no one else is writing it; a name that is there is another's.
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            if (errorString)
                *errorString = u"the file %1 cannot be made in the download folder (%2)"_s.arg(
                    QFileInfo(path).fileName(), f.errorString());
            return {};
        }
    }
    if (errorString)
        *errorString = u"the download folder holds too many partial files of this name"_s;
    return {};
}

Moved moveToFreeName(const QString &partial, const QString &wanted, const QSet<QString> &taken, MoveWay way)
{
    const QDir dir = QFileInfo(wanted).dir();
    const QString name = QFileInfo(wanted).fileName();
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString path = dir.filePath(numbered(name, n));
        if (taken.contains(path))
            continue;
        const int error = moveNoReplace(partial, path, way);
        if (error == 0)
            return {path, {}};
        if (error != EEXIST)
            return {{},
                u"it could not be given its name %1 (%2)"_s.arg(
                    QFileInfo(path).fileName(), systemError(error))};
    }
    return {{}, u"every name up to %1 is taken"_s.arg(numbered(name, kMaxNumber))};
}

} // namespace downloadname
