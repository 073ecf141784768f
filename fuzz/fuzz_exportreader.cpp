// SPDX-License-Identifier: MIT
// The reader of CSV exports a user imports into the history: any bytes. Besides crashes and leaks:
// the file read in one piece and read through a device that hands it out a few bytes at a time
// gives the same verdict and rows, and a file it accepts, written back by the stats CSV writer,
// reads back as the same rows (in the doubled form, whatever form it came in).
#include "fuzzsupport.h"

#include "history/scans/exportreader.h"
#include "outputs/csvwriter.h"
#include "scan/statstable.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>

namespace {

// A device that hands out its bytes `step` at a time, as a pipe or a slow disk may.
class TrickleDevice : public QIODevice
{
public:
    TrickleDevice(const QByteArray &bytes, qint64 step)
        : m_bytes(bytes)
        , m_step(step)
    {
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_at + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_at >= m_bytes.size())
            return -1;
        const qint64 n = std::min({maxSize, m_step, qint64(m_bytes.size()) - m_at});
        std::copy_n(m_bytes.constData() + m_at, n, data);
        m_at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_step;
    qint64 m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const qint64 step = (data[0] & 0x0F) + 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const history::ExportContents whole = history::readExport(bytes);
    FUZZ_CHECK(whole.ok || whole.rows.isEmpty());
    FUZZ_CHECK(whole.ok == whole.errorString.isEmpty());

    // In pieces: the same verdict, fault line and rows.
    TrickleDevice trickle(bytes, step);
    trickle.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    const history::ExportCheck check = history::checkExport(&trickle);
    FUZZ_CHECK(check.ok == whole.ok);
    FUZZ_CHECK(check.errorLine == whole.errorLine);
    FUZZ_CHECK(check.errorString == whole.errorString);
    if (!whole.ok)
        return 0;
    FUZZ_CHECK(check.olderForm == whole.olderForm);
    FUZZ_CHECK(check.rows == whole.rows.size());
    TrickleDevice again(bytes, step);
    again.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QList<StatsTable::Row> rows;
    const history::ExportCheck read
        = history::readExportRows(&again, whole.olderForm, [&](StatsTable::Row &&row, qsizetype) {
              rows.append(std::move(row));
              return true;
          });
    FUZZ_CHECK(read.ok);
    FUZZ_CHECK(rows == whole.rows);

    // Written back by the stats CSV writer, it reads the same.
    StatsTable table;
    table.replaceRows(whole.rows);
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    CsvWriter writer;
    FUZZ_CHECK(writer.write(table, &out));
    out.close();
    const history::ExportContents back = history::readExport(written);
    FUZZ_CHECK(back.ok);
    FUZZ_CHECK(!back.olderForm);
    FUZZ_CHECK(back.rows == whole.rows);
    return 0;
}
