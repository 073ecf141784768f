// SPDX-License-Identifier: MIT
#include "downloadname.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace downloadname {

namespace {

// The engine writes a download under its name and ".crdownload" until it is complete, and that name
// must fit the file system's 255 bytes too: a longer name gives no file at all.
constexpr qsizetype kMaxNameBytes = 255 - qsizetype(sizeof(".crdownload") - 1);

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
    QString base, suffix;
    split(name, base, suffix);
    QString path = dir.filePath(name);
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink() || taken.contains(path); ++n)
        path = dir.filePath(fitted(base, u" (%1)"_s.arg(n) + suffix));
    return path;
}

} // namespace downloadname
