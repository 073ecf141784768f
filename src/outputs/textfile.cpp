// SPDX-License-Identifier: MIT
#include "textfile.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>

#include <sys/stat.h>

namespace textfile {

namespace {

// Large enough that even a big table goes out in few system calls.
constexpr qsizetype kChunkBytes = qsizetype(64) * 1024;

} // namespace

bool LineSink::writeLine(QStringView line)
{
    if (m_failed)
        return false;
    m_pending += line.toUtf8();
    m_pending += "\r\n";
    return m_pending.size() < kChunkBytes || handOver();
}

bool LineSink::writeEncodedLines(QByteArrayView utf8Lines)
{
    if (m_failed)
        return false;
    if (m_pending.isEmpty() && utf8Lines.size() >= kChunkBytes)
        return handOver(utf8Lines);
    m_pending += utf8Lines;
    return m_pending.size() < kChunkBytes || handOver();
}

bool LineSink::finish()
{
    return !m_failed && handOver();
}

bool LineSink::handOver()
{
    if (!handOver(m_pending))
        return false;
    m_pending.clear();
    return true;
}

bool LineSink::handOver(QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A short write is not yet a failure: the next attempt is the one that says why.
        const qint64 n = m_device.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            m_errorString = m_device.errorString();
            m_failed = true;
            return false;
        }
        done += n;
    }
    return true;
}

namespace {

// A FIFO or a device takes the text as it comes: there is nothing to replace, so nothing is renamed
// over it, and a failure cannot be taken back.
bool writeInPlace(const QString &path,
    const std::function<bool(QIODevice &device, QString &errorString)> &fill, QString &errorString)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        errorString = file.errorString();
        return false;
    }
    if (!fill(file, errorString))
        return false;
    file.close();
    if (file.error() != QFileDevice::NoError) {
        errorString = file.errorString();
        return false;
    }
    errorString.clear();
    return true;
}

} // namespace

bool save(const QString &path, const std::function<bool(QIODevice &device, QString &errorString)> &fill,
    QString &errorString)
{
    // What the name leads to, a symbolic link followed: only a regular file or a new name is saved
    // atomically.
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            errorString = QStringLiteral("it is a folder; give the name of a file in it");
            return false;
        }
        if (S_ISSOCK(st.st_mode)) {
            errorString
                = QStringLiteral("it is a socket, which cannot be written as a file; give another name");
            return false;
        }
        return writeInPlace(path, fill, errorString);
    }
    QSaveFile file(path);
    // Unbuffered: every refused write reaches us with its reason. With the device's own buffer, a
    // failure while flushing at commit() would go unnoticed and the cut-off file would replace the old.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        errorString = file.errorString();
        return false;
    }
    if (!fill(file, errorString)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        errorString = file.errorString();
        return false;
    }
    errorString.clear();
    return true;
}

} // namespace textfile
