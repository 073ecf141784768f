#include "textfile.h"

#include <QIODevice>
#include <QSaveFile>

namespace textfile {

namespace {

// Large enough that even a big table goes out in few system calls.
constexpr qsizetype kChunkBytes = 64 * 1024;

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
            m_error = m_device.errorString();
            m_failed = true;
            return false;
        }
        done += n;
    }
    return true;
}

bool save(
    const QString &path, const std::function<bool(QIODevice &device, QString &error)> &fill, QString &error)
{
    QSaveFile file(path);
    // Unbuffered: every refused write reaches us with its reason. With the device's own buffer, a
    // failure while flushing at commit() would go unnoticed and the cut-off file would replace the old.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    if (!fill(file, error)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    error.clear();
    return true;
}

} // namespace textfile
