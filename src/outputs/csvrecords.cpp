// SPDX-License-Identifier: MIT
#include "csvrecords.h"

#include "outputs/textfile.h"

#include <algorithm>

namespace {

// Bytes gathered before they are handed to the sink.
constexpr qsizetype kBlockBytes = qsizetype(64) * 1024;

// What a spreadsheet takes for the start of a formula.
bool startsFormula(char16_t c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// An optional sign, then digits, commas and points only (one digit at least), at most a "%" at its end.
bool isNumber(QStringView text)
{
    qsizetype i = text.startsWith(u'+') || text.startsWith(u'-') ? 1 : 0;
    qsizetype digits = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'%' && i == text.size() - 1)
            break;
        else if (c != u',' && c != u'.')
            return false;
    }
    return digits > 0;
}

// The "'"s a field begins with, when a character a spreadsheet takes for a formula follows them.
qsizetype guardQuotes(QStringView text)
{
    qsizetype q = 0;
    while (q < text.size() && text[q] == u'\'')
        ++q;
    return q < text.size() && startsFormula(text[q].unicode()) ? q : -1;
}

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

bool CsvRecords::needsGuard(QStringView text)
{
    const qsizetype q = guardQuotes(text);
    return q > 0 || (q == 0 && !isNumber(text));
}

void CsvRecords::field(QStringView text)
{
    // Worst case: a comma, two quotes, the guard, every character three bytes and every byte doubled.
    reserve(6 * text.size() + 4);
    char *o = m_bytes.data() + m_used;
    if (!m_recordStart)
        *o++ = ',';
    m_recordStart = false;
    *o++ = '"';
    // Most fields begin with a letter or a digit: the guard is looked at only for the few that may need it.
    if (!text.isEmpty() && (startsFormula(text[0].unicode()) || text[0] == u'\'') && needsGuard(text))
        *o++ = '\'';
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

QString unguardedField(QString field)
{
    if (guardQuotes(field) > 0)
        field.remove(0, 1);
    return field;
}
