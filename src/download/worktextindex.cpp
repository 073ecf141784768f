// SPDX-License-Identifier: MIT
#include "worktextindex.h"

#include "download/worktextfile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Far more than the index of any account: a bigger file is not ours, and is not read into memory.
constexpr qint64 kMaxIndexBytes = qint64(16) * 1024 * 1024;

const QString kFormatKey = u"format"_s;
const QString kFilesKey = u"files"_s;
// toBytes() writes this number and fromBytes() accepts no other. A missing or non-numeric format
// reads as 0, so such a file gives an empty index.
constexpr int kFormat = 1;

} // namespace

QString WorkTextIndex::fileName()
{
    return u".tallywick-texts.json"_s;
}

QString WorkTextIndex::pathIn(const QString &folder)
{
    return workTextPath(folder, fileName());
}

bool WorkTextIndex::isTextFileName(QStringView name)
{
    // More than 4 characters means that something stands before ".txt". The ending is matched by
    // case, so "a.TXT" is refused, and the ban on "/" keeps an entry from pointing into another
    // folder.
    return name.size() > 4 && name.endsWith(u".txt") && !name.startsWith(u'.') && !name.contains(u'/')
        && !name.contains(QChar(u'\0'));
}

WorkTextIndex WorkTextIndex::fromBytes(QByteArrayView bytes)
{
    WorkTextIndex index;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return index;
    const QJsonObject top = doc.object();
    if (top.value(kFormatKey).toInt() != kFormat)
        return index;
    const QJsonObject files = top.value(kFilesKey).toObject();
    // A bad entry is dropped alone and the others stay. A value that is not a string reads as
    // empty and so names no work.
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString work = it.value().toString();
        if (isTextFileName(it.key()) && !work.isEmpty())
            index.m_works.insert(it.key(), work);
    }
    return index;
}

QByteArray WorkTextIndex::toBytes() const
{
    QJsonObject files;
    // setWork() does not check names, so an entry that isTextFileName() refuses is written here
    // but left out at the next load.
    for (auto it = m_works.begin(); it != m_works.end(); ++it)
        files.insert(it.key(), it.value());
    return QJsonDocument(QJsonObject {{kFormatKey, kFormat}, {kFilesKey, files}})
        .toJson(QJsonDocument::Indented);
}

WorkTextIndex WorkTextIndex::load(const QString &folder)
{
    const QByteArray path = QFile::encodeName(pathIn(folder));
    struct stat st
    {
    };
    // lstat looks at the entry itself, so a link is not followed, and a pipe is never opened,
    // which could block. A missing index ends here too.
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxIndexBytes)
        return {};
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The read has its own limit, as the file may have grown since its size was taken.
    return fromBytes(file.read(kMaxIndexBytes));
}

bool WorkTextIndex::save(const QString &folder, QString &errorString) const
{
    const QString path = pathIn(folder);
    struct stat st
    {
    };
    // When there is no index yet lstat fails, and the save goes on to create one.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errorString = u"%1 is not a regular file; it is left as it is"_s.arg(path);
        return false;
    }
    QSaveFile file(path);
    const QByteArray bytes = toBytes();
    // The bytes go to a temporary file that replaces the index only in commit(), so a failure
    // before that leaves the old index whole. Unbuffered lets a write error show up in the count
    // that write() returns.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size()
        || !file.commit()) {
        errorString = file.errorString();
        return false;
    }
    errorString.clear();
    return true;
}
