// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QTest>

#include <algorithm>
#include <limits>

// A device that takes at most `perWrite` bytes a call (a short write, as a pipe or a full disk may
// give) and `capacity` bytes in all; once full, every write fails with "No space left on device".
// What it took is in written(); writes tried after the first failure are counted.
class FailDevice : public QIODevice
{
public:
    explicit FailDevice(qint64 perWrite, qint64 capacity = std::numeric_limits<qint64>::max())
        : m_perWrite(perWrite)
        , m_capacity(capacity)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    const QByteArray &written() const { return m_written; }
    bool failed() const { return m_failed; }
    int writesAfterFailure() const { return m_writesAfterFailure; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        if (m_failed) {
            ++m_writesAfterFailure;
            return -1;
        }
        const qint64 room = m_capacity - m_written.size();
        if (room <= 0) {
            m_failed = true;
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        const qint64 n = std::min({len, m_perWrite, room});
        m_written.append(data, n);
        return n;
    }

private:
    qint64 m_perWrite;
    qint64 m_capacity;
    QByteArray m_written;
    bool m_failed = false;
    int m_writesAfterFailure = 0;
};

// The rows of a writer's test over a FailDevice: how much it takes a call, and in all (-1: no end).
inline void addFailDeviceRows()
{
    QTest::addColumn<qint64>("perWrite");
    QTest::addColumn<qint64>("capacity");
    QTest::newRow("short writes") << qint64(5) << qint64(-1);
    QTest::newRow("short writes, then full before the end") << qint64(5) << qint64(100);
    QTest::newRow("full while the text is written") << qint64(1000) << qint64(70000);
    QTest::newRow("full at once") << qint64(1000) << qint64(0);
}

inline qint64 failDeviceCapacity(qint64 capacity)
{
    return capacity < 0 ? std::numeric_limits<qint64>::max() : capacity;
}

// What a writer's loop must do on a FailDevice: `whole` is what it writes to a device that takes
// everything; `write` hands the same to `device`. A device with room takes it all; one without gets
// exactly the bytes that fit, the writer names the device's reason and tries nothing after the refusal.
template<typename Writer, typename Write>
void checkOnFailDevice(
    const QByteArray &whole, qint64 perWrite, qint64 capacity, const Writer &writer, Write write)
{
    FailDevice device(perWrite, failDeviceCapacity(capacity));
    const bool ok = write(&device);
    const bool fits = capacity < 0 || capacity >= whole.size();
    QCOMPARE(ok, fits);
    if (fits) {
        QCOMPARE(device.written(), whole);
        QVERIFY(writer.errorString().isEmpty());
    } else {
        QCOMPARE(writer.errorString(), QStringLiteral("No space left on device"));
        QCOMPARE(device.written(), whole.left(capacity));
        QCOMPARE(device.writesAfterFailure(), 0);
    }
}
