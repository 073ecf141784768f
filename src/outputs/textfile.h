// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>

class QIODevice;

// The text files the tool writes: UTF-8 without a byte-order mark, every line ended by CR LF, saved so
// that a failure leaves no partial file and leaves an existing file of that name as it was.
namespace textfile {

// Turns lines into bytes and hands them to a device in large pieces.
class LineSink
{
public:
    explicit LineSink(QIODevice &device)
        : m_device(device)
    {
    }

    // The line as it is, then CR LF. Line breaks inside it stay. False once the device has refused.
    bool writeLine(QStringView line);
    // Whole lines at once, already UTF-8 and each ended by CR LF. False once the device has refused.
    bool writeEncodedLines(QByteArrayView utf8Lines);
    // Hands over what is still held. False when the device refused any of it.
    bool finish();
    QString errorString() const { return m_errorString; }

private:
    bool handOver();
    bool handOver(QByteArrayView bytes);

    QIODevice &m_device;
    QByteArray m_pending;
    QString m_errorString;
    bool m_failed = false;
};

// Writes the file at `path` through `fill` and replaces any file of that name only when every byte
// has been written. On failure returns false with a reason a person can read in `errorString`. The
// save step of outputs::saveFile(), whose result also tells a kept file's refusal from a failure.
bool save(const QString &path, const std::function<bool(QIODevice &device, QString &errorString)> &fill,
    QString &errorString);

} // namespace textfile
