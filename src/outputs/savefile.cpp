// SPDX-License-Identifier: MIT
#include "savefile.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>

#include <sys/stat.h>

namespace outputs {

namespace {

SaveResult failed(const QString &why)
{
    return {SaveResult::Outcome::Failed, why, std::nullopt};
}

SaveResult saved()
{
    return {SaveResult::Outcome::Saved, QString(), std::nullopt};
}

// A FIFO or a device takes the text as it comes: there is nothing to replace, so nothing is renamed
// over it, and a failure cannot be taken back.
SaveResult writeInPlace(const QString &path, const Fill &fill)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed(file.errorString());
    QString errorString;
    if (!fill(file, errorString))
        return failed(errorString);
    file.close();
    if (file.error() != QFileDevice::NoError)
        return failed(file.errorString());
    return saved();
}

} // namespace

SaveResult saveFile(const QString &path, const Fill &fill)
{
    if (std::optional<KeptFile> kept = keptFileAt(path))
        return {SaveResult::Outcome::KeptFile, keptFileRefusal(*kept, path), std::move(kept)};
    // What the name leads to, a symbolic link followed: only a regular file or a new name is saved
    // atomically.
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            return failed(QStringLiteral("it is a folder; give the name of a file in it"));
        if (S_ISSOCK(st.st_mode))
            return failed(
                QStringLiteral("it is a socket, which cannot be written as a file; give another name"));
        return writeInPlace(path, fill);
    }
    QSaveFile file(path);
    // Unbuffered: every refused write reaches us with its reason. With the device's own buffer, a
    // failure while flushing at commit() would go unnoticed and the cut-off file would replace the old.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed(file.errorString());
    QString errorString;
    if (!fill(file, errorString)) {
        file.cancelWriting();
        return failed(errorString);
    }
    if (!file.commit())
        return failed(file.errorString());
    return saved();
}

} // namespace outputs
