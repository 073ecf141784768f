// SPDX-License-Identifier: MIT
#include "csvrecords.h"

#include "outputs/textfile.h"

#include <algorithm>

namespace {

// Bytes gathered before they are handed to the sink.
constexpr qsizetype kBlockBytes = qsizetype(64) * 1024;

} // namespace

CsvRecords::CsvRecords()
{
    m_bytes.resize(kBlockBytes + 4096);
}

void CsvRecords::reserve(qsizetype more)
{
    if (m_used + more > m_bytes.size())
        m_bytes.resize(std::max(2 * m_bytes.size(), m_used + more));
}

void CsvRecords::field(QStringView text)
{
    // Worst case: a comma, two quotes, every character three bytes and every byte doubled.
    reserve(6 * text.size() + 3);
    char *o = m_bytes.data() + m_used;
    if (!m_recordStart)
        *o++ = ',';
    m_recordStart = false;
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
        // Beyond ASCII: Qt's own conversion of the rest (a lone surrogate reads as Qt writes it). A
        // quote is byte 0x22 in UTF-8 and never part of another character, so doubling it in the bytes
        // is doubling it in the text.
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

void CsvRecords::endRecord()
{
    reserve(2);
    m_bytes[m_used++] = '\r';
    m_bytes[m_used++] = '\n';
    m_recordStart = true;
}

bool CsvRecords::writeIfFull(textfile::LineSink &sink)
{
    return m_used < kBlockBytes || write(sink);
}

bool CsvRecords::write(textfile::LineSink &sink)
{
    if (m_used == 0)
        return true;
    const bool ok = sink.writeEncodedLines(QByteArrayView(m_bytes.constData(), m_used));
    m_used = 0;
    return ok;
}
