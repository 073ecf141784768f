// SPDX-License-Identifier: MIT
#include "csvwriter.h"

#include "outputs/textfile.h"
#include "scan/statstable.h"

#include <QIODevice>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Bytes gathered before they are handed to the sink.
constexpr qsizetype kBlockBytes = qsizetype(64) * 1024;

// Appends records as UTF-8 straight into one growing block, without a QString in between.
class RecordBlock
{
public:
    RecordBlock() { m_bytes.resize(kBlockBytes + 4096); }

    void field(QStringView text, bool first)
    {
        // Worst case: a comma, two quotes, every character three bytes and every byte doubled.
        reserve(6 * text.size() + 3);
        char *o = m_bytes.data() + m_used;
        if (!first)
            *o++ = ',';
        *o++ = '"';
        const char16_t *in = reinterpret_cast<const char16_t *>(text.utf16());
        const qsizetype n = text.size();
        qsizetype i = 0;
        for (; i < n; ++i) {
            const char16_t c = in[i];
            if (c >= 0x80)
                break;
            if (c == u'"')
                *o++ = '"';
            *o++ = char(c);
        }
        if (i < n) {
            // Beyond ASCII: Qt's own conversion of the rest (a lone surrogate reads as Qt writes it).
            // A quote is byte 0x22 in UTF-8 and never part of another character, so doubling it in
            // the bytes is doubling it in the text.
            const QByteArray rest = text.sliced(i).toUtf8();
            for (const char b : rest) {
                if (b == '"')
                    *o++ = '"';
                *o++ = b;
            }
        }
        *o++ = '"';
        m_used = o - m_bytes.data();
    }

    void endRecord()
    {
        reserve(2);
        m_bytes[m_used++] = '\r';
        m_bytes[m_used++] = '\n';
    }

    bool full() const { return m_used >= kBlockBytes; }
    bool isEmpty() const { return m_used == 0; }
    QByteArrayView bytes() const { return QByteArrayView(m_bytes.constData(), m_used); }
    void clear() { m_used = 0; }

private:
    void reserve(qsizetype more)
    {
        if (m_used + more > m_bytes.size())
            m_bytes.resize(std::max(2 * m_bytes.size(), m_used + more));
    }

    QByteArray m_bytes;
    qsizetype m_used = 0;
};

} // namespace

bool CsvWriter::write(const StatsTable &table, QIODevice *device)
{
    m_errorString.clear();
    if (!device) {
        m_errorString = u"No file to write to"_s;
        return false;
    }
    textfile::LineSink sink(*device);
    const int columns = table.columnCount();
    RecordBlock block;

    for (int c = 0; c < columns; ++c)
        block.field(StatsTable::headerText(c), c == 0);
    block.endRecord();

    bool ok = true;
    const StatsTable::Rows &rows = table.allRows();
    QString scratch;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < columns; ++c)
            block.field(rows.cellView(r, c, scratch), c == 0);
        block.endRecord();
        if (block.full()) {
            ok = sink.writeEncodedLines(block.bytes());
            if (!ok)
                break;
            block.clear();
        }
    }
    if (ok && !block.isEmpty())
        ok = sink.writeEncodedLines(block.bytes());
    if (ok)
        ok = sink.finish();
    if (!ok)
        m_errorString = sink.errorString();
    return ok;
}

bool CsvWriter::write(const StatsTable &table, const QString &path)
{
    QString errorString;
    const bool ok = textfile::save(
        path,
        [&](QIODevice &device, QString &fillErrorString) {
            const bool written = write(table, &device);
            fillErrorString = m_errorString;
            return written;
        },
        errorString);
    m_errorString = ok ? QString() : errorString;
    return ok;
}
