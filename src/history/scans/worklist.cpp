// SPDX-License-Identifier: MIT
#include "worklist.h"

#include <algorithm>

namespace history::layout {

namespace {

// Packs a scan's list of works into a compact blob and reads it back. A blob holds a format byte,
// the number of places, the reading ids as steps from one to the next, then the runs of the seq
// texts and those of the page texts. The encoder gathers these place by place in add() and joins
// them in finish(); the readers go through a bounds-checked cursor in the same order, so a change
// to either side must be made in both. A blob that does not read back gives nullopt.
constexpr char kFormat = 1;
// These numbers are written into the blobs: changing one would make the lists already stored read
// differently.
enum RunKind : char { SameText = 0, SameNumber = 1, NumberCountingUp = 2 };

// Seven bits a byte, lowest first, with the high bit set while more follow: 300 becomes 0xAC 0x02.
void appendVarint(QByteArray &out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char(v | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

// Folds the sign into the lowest bit so that small steps either way stay short: 0, -1, 1, -2
// become 0, 1, 2, 3.
quint64 zigzag(qint64 v)
{
    return (quint64(v) << 1) ^ quint64(v >> 63);
}

qint64 unzigzag(quint64 v)
{
    return qint64(v >> 1) ^ -qint64(v & 1);
}

// A text of ASCII digits only, short enough to be a number: its value; the width is its length.
std::optional<qint64> digitsValue(const QString &text)
{
    // Eighteen digits always fit a qint64, so the sum below cannot overflow; longer texts are kept
    // as text.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 v = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

// Puts back the leading zeros that the value alone loses: 7 at width 3 is "007".
QString numberText(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, u'0');
}

// A cursor over the blob's bytes, which it does not own: the data must outlive it. Each read
// checks what is left first and answers false when the bytes run out.
class Reader
{
public:
    explicit Reader(QByteArrayView data)
        : m_data(data)
    {
    }
    bool varint(quint64 *v)
    {
        quint64 out = 0;
        // Ten bytes at most, enough for 64 bits; a number that still goes on after them is
        // refused.
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_at >= m_data.size())
                return false;
            const auto b = quint8(m_data[m_at++]);
            out |= quint64(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                *v = out;
                return true;
            }
        }
        return false;
    }
    bool byte(char *c)
    {
        if (m_at >= m_data.size())
            return false;
        *c = m_data[m_at++];
        return true;
    }
    bool utf16(qsizetype length, QString *out)
    {
        // Halving what is left, rather than doubling the length, keeps a huge damaged length from
        // overflowing the check.
        if (length < 0 || length > (m_data.size() - m_at) / 2)
            return false;
        out->resize(length);
        QChar *to = out->data();
        for (qsizetype i = 0; i < length; ++i, m_at += 2)
            to[i] = QChar(char16_t(quint8(m_data[m_at]) | (quint8(m_data[m_at + 1]) << 8)));
        return true;
    }
    bool atEnd() const { return m_at == m_data.size(); }
    qsizetype left() const { return m_data.size() - m_at; }

private:
    QByteArrayView m_data;
    qsizetype m_at = 0;
};

bool readHeader(Reader &r, quint64 *count)
{
    char format = 0;
    // Each place takes a byte at least: a count beyond what is left is a damaged blob.
    return r.byte(&format) && format == kFormat && r.varint(count) && *count <= quint64(r.left());
}

// Unpacks one column of texts, which must come to exactly `count` entries. On false, `out` may be
// partly filled.
bool readRuns(Reader &r, qsizetype count, QStringList *out)
{
    quint64 runs = 0;
    if (!r.varint(&runs))
        return false;
    out->reserve(count);
    for (quint64 k = 0; k < runs; ++k) {
        quint64 length = 0;
        char kind = 0;
        // The length is held to the places still open before anything is appended, so a damaged
        // run cannot swell the list.
        if (!r.varint(&length) || !r.byte(&kind) || length > quint64(count - out->size()))
            return false;
        if (kind == SameText) {
            quint64 chars = 0;
            QString text;
            if (!r.varint(&chars) || !r.utf16(qsizetype(chars), &text))
                return false;
            for (quint64 i = 0; i < length; ++i)
                out->append(text);
        } else if (kind == SameNumber || kind == NumberCountingUp) {
            quint64 first = 0, width = 0;
            // The width limit matches digitsValue(), and the limit on the first value leaves room
            // in a qint64 for counting up from it.
            if (!r.varint(&first) || !r.varint(&width) || width > 18 || first > quint64(1e18))
                return false;
            // Counting up from 98 at width 3 for three places gives "098", "099", "100".
            for (quint64 i = 0; i < length; ++i)
                out->append(numberText(qint64(first + (kind == NumberCountingUp ? i : 0)), int(width)));
        } else {
            return false;
        }
    }
    return out->size() == count;
}

} // namespace

// Lengthens the last run if `text` continues it, else starts a new one. With `countsUp`, "5", "6",
// "7" make one run of first 5 and length 3; without it, a number must repeat to continue.
void WorkListEncoder::extend(QList<Run> &runs, const QString &text, bool countsUp)
{
    const std::optional<qint64> number = digitsValue(text);
    if (!runs.isEmpty()) {
        Run &last = runs.last();
        // The width must match too, or "07" after "6" would come back as "7". For the same reason
        // "10" after "9" starts a new run.
        if (number && last.numeric && last.width == int(text.size())
            && *number == last.first + (countsUp ? last.length : 0)) {
            ++last.length;
            return;
        }
        if (!number && !last.numeric && last.text == text) {
            ++last.length;
            return;
        }
    }
    Run run;
    run.length = 1;
    run.numeric = number.has_value();
    run.first = number.value_or(0);
    run.width = int(text.size());
    if (!number)
        run.text = text;
    runs.append(run);
}

void WorkListEncoder::add(qint64 readingId, const QString &seq, const QString &page)
{
    // Readings with neighbouring ids cost one byte each: 1001 after 1000 is a step of 1, stored as
    // 2.
    appendVarint(m_ids, zigzag(readingId - m_lastId));
    m_lastId = readingId;
    ++m_count;
    extend(m_seqs, seq, true);
    extend(m_pages, page, false);
}

void WorkListEncoder::appendRuns(QByteArray &out, const QList<Run> &runs, bool countsUp)
{
    appendVarint(out, quint64(runs.size()));
    for (const Run &run : runs) {
        appendVarint(out, quint64(run.length));
        if (run.numeric) {
            // A run of one reads the same under either kind, so it is marked as counting up only
            // from two on.
            out.append(countsUp && run.length > 1 ? char(NumberCountingUp) : char(SameNumber));
            appendVarint(out, quint64(run.first));
            appendVarint(out, quint64(run.width));
        } else {
            out.append(char(SameText));
            appendVarint(out, quint64(run.text.size()));
            // UTF-16 as it is, little-endian: any text, even one a page mangled, comes back whole.
            for (const QChar c : run.text) {
                out.append(char(c.unicode() & 0xFF));
                out.append(char(c.unicode() >> 8));
            }
        }
    }
}

QByteArray WorkListEncoder::finish()
{
    QByteArray out;
    out.reserve(m_ids.size() + 16 + (m_seqs.size() + m_pages.size()) * 8);
    out.append(kFormat);
    appendVarint(out, quint64(m_count));
    out.append(m_ids);
    appendRuns(out, m_seqs, true);
    appendRuns(out, m_pages, false);
    m_ids.clear();
    m_seqs.clear();
    m_pages.clear();
    return out;
}

namespace {

// The places' reading ids after the header, each a step from the one before: `visit(id)` for each
// until it answers false. False when the blob ends before `count` of them. The steps add up in
// unsigned arithmetic: a damaged blob's may overflow a qint64, and then make ids that no table holds.
template<typename Visit> bool walkIds(Reader &r, quint64 count, Visit visit)
{
    quint64 id = 0;
    for (quint64 i = 0; i < count; ++i) {
        quint64 delta = 0;
        if (!r.varint(&delta))
            return false;
        id += quint64(unzigzag(delta));
        // Stopping early counts as success but leaves the cursor among the ids, so the runs cannot
        // be read after it.
        if (!visit(qint64(id)))
            return true;
    }
    return true;
}

bool readIds(Reader &r, QList<qint64> *ids, quint64 *count)
{
    if (!readHeader(r, count))
        return false;
    // The header has already held the count to the bytes left, which bounds this reservation.
    ids->reserve(qsizetype(*count));
    return walkIds(r, *count, [ids](qint64 id) {
        ids->append(id);
        return true;
    });
}

} // namespace

// Reads no further than the ids: damage in the runs behind them goes unnoticed here, unlike in
// decodeWorkList().
std::optional<QList<qint64>> readingIdsOf(QByteArrayView blob)
{
    Reader r(blob);
    QList<qint64> ids;
    quint64 count = 0;
    if (!readIds(r, &ids, &count))
        return std::nullopt;
    return ids;
}

// The first id in the list's own order that is among `sortedIds`, which must be ascending for the
// binary search. 0 means none is shown, nullopt that the blob does not read. A list of 9, 7, 3
// asked for {3, 7} gives 7.
std::optional<qint64> firstShownOf(QByteArrayView blob, const QList<qint64> &sortedIds)
{
    Reader r(blob);
    quint64 count = 0;
    if (!readHeader(r, &count))
        return std::nullopt;
    if (sortedIds.isEmpty())
        return 0;
    const qint64 low = sortedIds.constFirst(), high = sortedIds.constLast();
    qint64 found = 0;
    const bool read = walkIds(r, count, [&](qint64 id) {
        // The range test comes first to spare most searches when the ids sought lie close
        // together.
        if (id >= low && id <= high && std::binary_search(sortedIds.cbegin(), sortedIds.cend(), id))
            found = id;
        return found == 0;
    });
    if (!read)
        return std::nullopt;
    return found;
}

std::optional<WorkList> decodeWorkList(QByteArrayView blob)
{
    // The runs follow the places.
    Reader r(blob);
    WorkList list;
    quint64 count = 0;
    // The order is that of finish(), and bytes left over after the pages also count as damage.
    if (!readIds(r, &list.readingIds, &count) || !readRuns(r, qsizetype(count), &list.seqs)
        || !readRuns(r, qsizetype(count), &list.pages) || !r.atEnd())
        return std::nullopt;
    return list;
}

} // namespace history::layout
