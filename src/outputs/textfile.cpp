// SPDX-License-Identifier: MIT
#include "textfile.h"

#include "outputs/savefile.h"

#include <QIODevice>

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

bool save(const QString &path, const std::function<bool(QIODevice &device, QString &errorString)> &fill,
    QString &errorString)
{
    const outputs::SaveResult result = outputs::saveFile(path, fill);
    errorString = result.errorString;
    return result.ok();
}

} // namespace textfile
