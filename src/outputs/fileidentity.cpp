// SPDX-License-Identifier: MIT
#include "fileidentity.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A loop of links ends the resolving, as it ends the system's.
constexpr int kMaxLinks = 40;

QByteArray resolved(const QByteArray &path, int linksLeft)
{
    char buffer[PATH_MAX];
    if (::realpath(path.constData(), buffer))
        return buffer;
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray("/") : path.left(slash);
    const QByteArray name = path.mid(slash + 1);
    struct stat st
    {
    };
    if (linksLeft > 0 && ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A dangling link: a file made through it would be made where it points.
        const ssize_t n = ::readlink(path.constData(), buffer, sizeof buffer);
        if (n > 0) {
            const QByteArray target(buffer, n);
            return resolved(target.startsWith('/') ? target : folder + '/' + target, linksLeft - 1);
        }
    }
    if (name.isEmpty() || name == "." || name == ".." || linksLeft == 0)
        return QFile::encodeName(QDir::cleanPath(QFile::decodeName(path)));
    QByteArray inFolder = resolved(folder, linksLeft);
    if (!inFolder.endsWith('/'))
        inFolder += '/';
    return inFolder + name;
}

} // namespace

QString resolvedFilePath(const QString &path)
{
    if (path.isEmpty())
        return {};
    // Not QFileInfo::absoluteFilePath(): it takes ".." away before a link in front of it is followed.
    QByteArray absolute = QFile::encodeName(path);
    if (!absolute.startsWith('/'))
        absolute = QFile::encodeName(QDir::currentPath()) + '/' + absolute;
    return QFile::decodeName(resolved(absolute, kMaxLinks));
}

bool isSameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    struct stat sa
    {
    };
    struct stat sb
    {
    };
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0
        && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return resolvedFilePath(a) == resolvedFilePath(b);
}

const QStringList &historyCompanions()
{
    static const QStringList suffixes
        = {QString(), u"-wal"_s, u"-shm"_s, u"-journal"_s, u".moving"_s, u".before-migration"_s};
    return suffixes;
}

bool isHistoryFile(const QString &path, const QString &historyPath)
{
    if (path.isEmpty() || historyPath.isEmpty())
        return false;
    // SQLite names its companions after the name it was given, or after the file a link leads to.
    const QString names[] = {historyPath, resolvedFilePath(historyPath)};
    for (const QString &history : names) {
        for (const QString &suffix : historyCompanions()) {
            if (isSameFile(path, history + suffix))
                return true;
        }
    }
    return false;
}
