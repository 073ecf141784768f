// SPDX-License-Identifier: MIT
#include "keptfiles.h"

#include "outputs/fileidentity.h"

#include <QMutex>
#include <QMutexLocker>

using namespace Qt::StringLiterals;

namespace outputs {

namespace {

// Holds a process-wide list of files that outputs must not replace, and tells whether a path hits
// one. Entries are added, replaced and removed by their path text, while lookups compare what the
// paths lead to on disk. A lookup works on a copy of the list, and the entry it returns is what
// the wording functions turn into a message.
struct Registry
{
    QMutex mutex;
    QList<KeptFile> files;
};

Registry &registry()
{
    // Built on first use; C++ makes that initialisation thread-safe, so no earlier setup call is
    // needed.
    static Registry r;
    return r;
}

// True when `path`, resolved, lies inside the resolved folder (not the folder itself).
bool isInside(const QString &path, const QString &folder)
{
    const QString place = resolvedFilePath(path);
    QString inside = resolvedFilePath(folder);
    if (place.isEmpty() || inside.isEmpty())
        return false;
    // With the slash, "/a/bc" is not taken to lie inside "/a/b". The root folder already ends in
    // one.
    if (!inside.endsWith(u'/'))
        inside += u'/';
    return place.startsWith(inside) && place.size() > inside.size();
}

bool matches(const KeptFile &kept, const QString &path)
{
    switch (kept.kind) {
    case KeptFile::Kind::File:
        return isSameFile(path, kept.path);
    case KeptFile::Kind::Database:
        return isHistoryFile(path, kept.path);
    case KeptFile::Kind::Folder:
        // isInside() excludes the folder itself, so that case is tested separately.
        return isSameFile(path, kept.path) || isInside(path, kept.path);
    }
    return false;
}

} // namespace

void KeptFiles::keep(const KeptFile &file)
{
    if (file.path.isEmpty())
        return;
    Registry &r = registry();
    const QMutexLocker lock(&r.mutex);
    for (KeptFile &kept : r.files) {
        // Compared as text: two spellings of one file make two entries, and each needs its own
        // forget().
        if (kept.path == file.path) {
            kept = file;
            return;
        }
    }
    r.files.append(file);
}

void KeptFiles::keep(const QString &path, const QString &what, KeptFile::Kind kind)
{
    keep(KeptFile {path, what, kind});
}

void KeptFiles::forget(const QString &path)
{
    Registry &r = registry();
    const QMutexLocker lock(&r.mutex);
    r.files.removeIf([&](const KeptFile &kept) { return kept.path == path; });
}

void KeptFiles::clear()
{
    Registry &r = registry();
    const QMutexLocker lock(&r.mutex);
    r.files.clear();
}

QList<KeptFile> KeptFiles::all()
{
    Registry &r = registry();
    const QMutexLocker lock(&r.mutex);
    // The copy is made before the lock is released.
    return r.files;
}

std::optional<KeptFile> keptFileAt(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    // A copy: the checks touch the file system, which is no place to hold the lock.
    const QList<KeptFile> files = KeptFiles::all();
    // The first match wins: if a folder and a file in it are both kept, the earlier entry supplies
    // the words.
    for (const KeptFile &kept : files) {
        if (matches(kept, path))
            return kept;
    }
    return std::nullopt;
}

QString keptFileDescription(const KeptFile &kept, const QString &path)
{
    // The database's own name goes to the last return. For a kept "/d/h" and the path "/d/h-wal",
    // the loop finds the suffix and names "/d/h-wal" as the part.
    if (kept.kind == KeptFile::Kind::Database && !isSameFile(path, kept.path)) {
        for (const QString &suffix : historyCompanions()) {
            const QString companion = kept.path + suffix;
            if (!suffix.isEmpty() && isSameFile(path, companion))
                return u"%1 is part of %2 (%3)"_s.arg(companion, kept.what, kept.path);
        }
        // The companion of the file a link leads to.
        return u"%1 is part of %2 (%3)"_s.arg(resolvedFilePath(path), kept.what, kept.path);
    }
    if (kept.kind == KeptFile::Kind::Folder && !isSameFile(path, kept.path))
        return u"%1 is inside %2 (%3)"_s.arg(resolvedFilePath(path), kept.what, kept.path);
    return u"%1 is %2"_s.arg(kept.path, kept.what);
}

QString keptFileRefusal(const KeptFile &kept, const QString &path)
{
    return keptFileDescription(kept, path) + u", which the tool keeps as it is; give another name"_s;
}

} // namespace outputs
