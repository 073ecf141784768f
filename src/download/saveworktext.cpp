// SPDX-License-Identifier: MIT
#include "saveworktext.h"

#include "download/worktextfile.h"
#include "download/worktextindex.h"
#include "download/worktextreader.h"
#include "download/worktextwriter.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

SaveWorkTextResult failed(
    SaveWorkTextResult::Status status, const QString &errorString, const QString &path = {})
{
    SaveWorkTextResult r;
    r.status = status;
    r.path = path;
    r.errorString = errorString;
    return r;
}

enum class Name {
    Free, // nothing has it
    File, // a regular file has it
    Taken, // a link, a folder, a device, a pipe or a socket has it: never written through
};

Name nameIn(const QString &folder, const QString &name)
{
    struct stat st
    {
    };
    // Any reason it cannot be looked at (no right to, a path too long) is for the write to give.
    if (::lstat(QFile::encodeName(workTextPath(folder, name)).constData(), &st) != 0)
        return Name::Free;
    return S_ISREG(st.st_mode) ? Name::File : Name::Taken;
}

// The file name for `title` of `work`: the file of the same title that the index says the work holds
// already, else the first of its names that nothing in the folder has and this run did not write.
QString chooseFileName(const QString &folder, QStringView title, const QString &work,
    const WorkTextIndex &index, const QSet<QString> &namesWritten)
{
    QSet<QString> passed = namesWritten;
    QString firstFree;
    for (;;) {
        QString name = workTextFileName(title, passed);
        const Name state = nameIn(folder, name);
        const QString owner = index.workOf(name);
        if (state == Name::File && !work.isEmpty() && owner == work)
            return name;
        if (state == Name::Free) {
            if (firstFree.isEmpty())
                firstFree = name;
            // Behind a name the index does not know, no file can be the work's.
            if (owner.isEmpty())
                return firstFree;
        }
        passed.insert(name);
    }
}

} // namespace

SaveWorkTextResult SaveWorkText(
    QStringView markup, const QString &downloadsFolder, QSet<QString> &namesWritten)
{
    return SaveWorkText(markup, downloadsFolder, QString(), namesWritten);
}

SaveWorkTextResult SaveWorkText(
    QStringView markup, const QString &downloadsFolder, const QString &work, QSet<QString> &namesWritten)
{
    errno = 0;
    if (!QDir().mkpath(downloadsFolder)) {
        // QDir only says that it failed; the system's reason is still in errno.
        const int cause = errno;
        QString errorString = u"Cannot create the folder "_s + downloadsFolder;
        if (cause != 0)
            errorString += u": "_s + qt_error_string(cause);
        return failed(SaveWorkTextResult::FolderNotMade, errorString);
    }

    const WorkText text = readWorkText(markup);
    if (text.status == WorkText::NoTitleStart)
        return failed(SaveWorkTextResult::NotAnEditPage, text.errorString);
    if (text.status == WorkText::NoTitleEnd)
        return failed(SaveWorkTextResult::NoTitleEnd, text.errorString);

    WorkTextIndex index = WorkTextIndex::load(downloadsFolder);
    const QString name = chooseFileName(downloadsFolder, text.title, work, index, namesWritten);
    const QString path = workTextPath(downloadsFolder, name);
    WorkTextWriter writer;
    if (!writer.write(text, path))
        return failed(
            SaveWorkTextResult::NotWritten, u"Cannot write "_s + path + u": "_s + writer.errorString(), path);

    namesWritten.insert(name);
    if (!work.isEmpty() && index.workOf(name) != work) {
        index.setWork(name, work);
        // The text is saved either way: without the entry a later run leaves this file alone and
        // gives the work a new name, so nothing is lost.
        QString ignored;
        index.save(downloadsFolder, ignored);
    }
    SaveWorkTextResult r;
    r.status = SaveWorkTextResult::Written;
    r.path = path;
    return r;
}
