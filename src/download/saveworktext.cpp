// SPDX-License-Identifier: MIT
#include "saveworktext.h"

#include "download/worktextfile.h"
#include "download/worktextreader.h"
#include "download/worktextwriter.h"

#include <QDir>

#include <cerrno>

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

} // namespace

SaveWorkTextResult SaveWorkText(
    QStringView markup, const QString &downloadsFolder, QSet<QString> &namesWritten)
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

    const WorkText work = readWorkText(markup);
    if (work.status == WorkText::NoTitleStart)
        return failed(SaveWorkTextResult::NotAnEditPage, work.errorString);
    if (work.status == WorkText::NoTitleEnd)
        return failed(SaveWorkTextResult::NoTitleEnd, work.errorString);

    const QString name = workTextFileName(work.title, namesWritten);
    const QString path = workTextPath(downloadsFolder, name);
    WorkTextWriter writer;
    if (!writer.write(work, path))
        return failed(
            SaveWorkTextResult::NotWritten, u"Cannot write "_s + path + u": "_s + writer.errorString(), path);

    namesWritten.insert(name);
    SaveWorkTextResult r;
    r.status = SaveWorkTextResult::Written;
    r.path = path;
    return r;
}
