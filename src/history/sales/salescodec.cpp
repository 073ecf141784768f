// SPDX-License-Identifier: MIT
#include "salescodec.h"

namespace history::sales {

namespace {

// Differences wrap around as unsigned numbers do, so any two days have one.
qint64 differenceOf(qint64 a, qint64 b)
{
    return qint64(quint64(a) - quint64(b));
}

qint64 sumOf(qint64 a, qint64 difference)
{
    return qint64(quint64(a) + quint64(difference));
}

// Whole numbers as the packed form writes them: seven bits a byte, the high bit for more to come;
// signed ones with their sign in the lowest bit, so small magnitudes take one byte. Ten bytes at
// most for each of a line's eighteen numbers.
constexpr int kPackedLineBytes = 18 * 10;

char *putUnsigned(char *at, quint64 value)
{
    while (value >= 0x80) {
        *at++ = char(value | 0x80);
        value >>= 7;
    }
    *at++ = char(value);
    return at;
}

char *putSigned(char *at, qint64 value)
{
    const quint64 v = quint64(value);
    return putUnsigned(at, (v << 1) ^ (value < 0 ? ~quint64(0) : quint64(0)));
}

} // namespace

qint64 rangeOf(qint64 day)
{
    // Rounded down for days before the epoch of Julian days too.
    return day >= 0 ? day / kDaysPerRange : -((-(day + 1)) / kDaysPerRange) - 1;
}

void packLine(QByteArray &out, const PackedLine &line, qint64 previousDay)
{
    char bytes[kPackedLineBytes];
    char *at = putSigned(bytes, differenceOf(line.orderDay, previousDay));
    at = putSigned(at, line.repeat);
    at = putSigned(at, line.lineNumber);
    at = putUnsigned(at, line.shipped ? 1 : 0);
    if (line.shipped)
        at = putSigned(at, differenceOf(line.shipDay, line.orderDay));
    for (const qint64 id : line.texts)
        at = putSigned(at, id);
    at = putSigned(at, line.orderNumber);
    at = putSigned(at, line.quantity);
    at = putSigned(at, line.retailPrice);
    at = putSigned(at, line.manufacturingPrice);
    at = putSigned(at, line.artistMargin);
    out.append(bytes, at - bytes);
}

bool Unpacker::next(PackedLine &line)
{
    line.orderDay = sumOf(m_day, takeSigned());
    m_day = line.orderDay;
    line.repeat = takeSigned();
    line.lineNumber = takeSigned();
    const quint64 shipped = takeUnsigned();
    line.shipped = shipped == 1;
    m_ok = m_ok && shipped <= 1;
    line.shipDay = line.shipped ? sumOf(line.orderDay, takeSigned()) : 0;
    for (qint64 &id : line.texts)
        id = takeSigned();
    line.orderNumber = takeSigned();
    line.quantity = takeSigned();
    line.retailPrice = takeSigned();
    line.manufacturingPrice = takeSigned();
    line.artistMargin = takeSigned();
    return m_ok;
}

quint64 Unpacker::takeUnsigned()
{
    quint64 value = 0;
    for (int shift = 0; shift < 64 && m_at < m_end; shift += 7) {
        const uchar byte = *m_at++;
        value |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
    }
    m_ok = false;
    return 0;
}

qint64 Unpacker::takeSigned()
{
    const quint64 v = takeUnsigned();
    return qint64((v >> 1) ^ (0 - (v & 1)));
}

// The lines of one range's blob, which says it holds `count`; false when it does not read so.
bool unpackRange(const void *data, int size, qint64 count, QList<PackedLine> &out)
{
    Unpacker unpacker(data, size);
    for (qint64 i = 0; i < count; ++i) {
        PackedLine line;
        if (!unpacker.next(line))
            return false;
        out.append(line);
    }
    return unpacker.atEnd();
}

// The repeat count at the end of an identity's key ("...#2").
bool repeatOf(QStringView key, qint64 &repeat)
{
    const qsizetype hash = key.lastIndexOf(u'#');
    if (hash < 0 || hash + 1 >= key.size() || key.size() - hash > 19)
        return false;
    repeat = 0;
    for (const QChar c : key.sliced(hash + 1)) {
        if (c < u'0' || c > u'9')
            return false;
        repeat = repeat * 10 + (c.unicode() - u'0');
    }
    return true;
}

} // namespace history::sales
