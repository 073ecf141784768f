// SPDX-License-Identifier: MIT
#pragma once
// The packed form of the sales lines: every line's values as whole numbers, one blob per range of
// order days (sales_packed), in the order the earnings read them. A blob is the lines one after the
// other; each line is eighteen numbers at most, written seven bits a byte, low bits first, the high
// bit set on every byte but a number's last; signed numbers zig-zag (the sign in the lowest bit), so
// small magnitudes take one byte:
//
//     order day - previous line's order day (the first line: - 0), signed
//     repeat count of its identity, signed          line number in its report, signed
//     shipped: 0 or 1, unsigned                     ship day - order day, signed (only when shipped)
//     seven text ids (work, product, fulfilment country, destination country, state, status,
//     currency), signed                             order number, quantity, retail price,
//     manufacturing price, artist margin (cents), signed
//
// A blob that ends inside a number, holds another count of lines than its row says, has bytes left
// over, or a shipped flag other than 0 or 1, does not read: the lines are then read from the table.

#include <QByteArray>
#include <QList>
#include <QStringView>

namespace history::sales {

// The packed form: its layout's number, kept in sales_packed_state; another number is not read.
constexpr qint64 kPackedFormat = 1;
// Lines are packed by ranges of order days: a month or so of a shop's lines in one blob.
constexpr qint64 kDaysPerRange = 32;

// The range of `day` (a Julian day number): ranges are kDaysPerRange days, rounded down.
qint64 rangeOf(qint64 day);

// One line in its packed form: the columns of the table as whole numbers, and the repeat count of its
// identity, so its identity can be made again from it and its texts.
struct PackedLine
{
    qint64 orderDay = 0;
    qint64 repeat = 1;
    qint64 lineNumber = 0;
    bool shipped = false;
    qint64 shipDay = 0;
    qint64 texts[7] = {}; // work, product, fulfilment country, destination country, state, status, currency
    qint64 orderNumber = 0;
    qint64 quantity = 0;
    qint64 retailPrice = 0;
    qint64 manufacturingPrice = 0;
    qint64 artistMargin = 0;
};

// Appends `line` to a range's blob; `previousDay`: the order day of the line before it there, 0 for
// the first.
void packLine(QByteArray &out, const PackedLine &line, qint64 previousDay);

// Reads one range's blob back; any byte out of place ends it with ok() false.
class Unpacker
{
public:
    Unpacker(const void *data, int size)
        : m_at(static_cast<const uchar *>(data))
        , m_end(m_at + (size > 0 ? size : 0))
    {
    }

    bool next(PackedLine &line);
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_end; }

private:
    quint64 takeUnsigned();
    qint64 takeSigned();

    const uchar *m_at;
    const uchar *m_end;
    qint64 m_day = 0;
    bool m_ok = true;
};

// The lines of one range's blob, which says it holds `count`; false when it does not read so.
bool unpackRange(const void *data, int size, qint64 count, QList<PackedLine> &out);

// The repeat count at the end of an identity's key ("...#2").
bool repeatOf(QStringView key, qint64 &repeat);

} // namespace history::sales
