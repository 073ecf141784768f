// SPDX-License-Identifier: MIT
#include "lineidentity.h"

#include <algorithm>

namespace earnings {

namespace {

// Gives report lines an identity and merges reports into a ledger by it. LineIdentifier copies six
// fields of a line and numbers equal lines in the order met; SalesLedger::addReport() looks the
// result up in m_index, appends a line not held yet and passes any other to takeLater(), where the
// later values win but for a missing ship date or a status of a lower step. key() and appendKey()
// write an identity as the same text, in UTF-16 and UTF-8, so the two must change together.
void appendNumber(QString &out, qint64 value)
{
    char16_t digits[24];
    int n = 0;
    // Through the unsigned value, so the lowest number has its digits too.
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    do {
        digits[n++] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (value < 0)
        out += u'-';
    while (n > 0)
        out += QChar(digits[--n]);
}

// Fills up with zeros on the left, as 7 in width 2 gives "07"; a longer number keeps all its
// digits. `value` must not be negative, and `width` must fit in `digits`.
void appendPadded(QString &out, int value, int width)
{
    char16_t digits[12];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0 || n < width);
    while (n > 0)
        out += QChar(digits[--n]);
}

// The six fields as one text; the texts carry their lengths, so the split between them is certain.
QString sixFieldKey(qint64 orderNumber, const QDate &orderDate, qint64 quantity, Cents retailPrice,
    const QString &work, const QString &product)
{
    QString key;
    key.reserve(64 + work.size() + product.size());
    appendNumber(key, orderNumber);
    key += u'|';
    // An invalid date, or one before year 1, leaves nothing between its two bars, which also keeps
    // negative years from appendPadded().
    if (orderDate.isValid() && orderDate.year() > 0) {
        appendPadded(key, orderDate.year(), 4);
        key += u'-';
        appendPadded(key, orderDate.month(), 2);
        key += u'-';
        appendPadded(key, orderDate.day(), 2);
    }
    key += u'|';
    appendNumber(key, quantity);
    key += u'|';
    appendNumber(key, retailPrice);
    key += u'|';
    // The work "A|B" becomes "3:A|B", so its bar cannot pass for a separator.
    appendNumber(key, work.size());
    key += u':';
    key += work;
    key += u'|';
    appendNumber(key, product.size());
    key += u':';
    key += product;
    return key;
}

// Digits into `at`, which has room for 21; returns the end.
char *putNumber(char *at, qint64 value)
{
    char digits[24];
    int n = 0;
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (value < 0)
        *at++ = '-';
    while (n > 0)
        *at++ = digits[--n];
    return at;
}

char *putPadded(char *at, int value, int width)
{
    char digits[12];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 || n < width);
    while (n > 0)
        *at++ = digits[--n];
    return at;
}

// A text in UTF-8; most titles and products are ASCII, which need no conversion.
void appendText(QByteArray &out, const QString &text)
{
    const auto *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    char16_t highest = 0;
    for (qsizetype i = 0; i < n; ++i)
        highest = std::max(highest, units[i]);
    if (highest >= 0x80) {
        out += text.toUtf8();
        return;
    }
    // Below 0x80 a UTF-16 unit equals its UTF-8 byte, so the cast loses nothing and the text takes
    // exactly n bytes.
    const qsizetype at = out.size();
    out.resize(at + n);
    char *o = out.data() + at;
    for (qsizetype i = 0; i < n; ++i)
        o[i] = char(units[i]);
}

} // namespace

void LineIdentity::appendKey(QByteArray &out) const
{
    appendSharedKey(out);
    char tail[32];
    char *at = tail;
    *at++ = '#';
    at = putNumber(at, repeat);
    out.append(tail, at - tail);
}

// Leaves `repeat` out, so lines that differ in it alone give the same bytes; appendKey() adds it
// after a '#'. What `out` already holds stays in front.
void LineIdentity::appendSharedKey(QByteArray &out) const
{
    // As key() writes it, with the lengths of the texts in UTF-16 units as there.
    out.reserve(out.size() + 112 + 3 * (work.size() + product.size()));
    // Takes four 64-bit numbers of up to 20 characters each, the date and the separators, about
    // 100 bytes at most. The texts have no such bound and go straight to `out`.
    char head[128];
    char *at = putNumber(head, orderNumber);
    *at++ = '|';
    if (orderDate.isValid() && orderDate.year() > 0) {
        int year = 0, month = 0, day = 0;
        orderDate.getDate(&year, &month, &day);
        at = putPadded(at, year, 4);
        *at++ = '-';
        at = putPadded(at, month, 2);
        *at++ = '-';
        at = putPadded(at, day, 2);
    }
    *at++ = '|';
    at = putNumber(at, quantity);
    *at++ = '|';
    at = putNumber(at, retailPrice);
    *at++ = '|';
    at = putNumber(at, work.size());
    *at++ = ':';
    out.append(head, at - head);
    appendText(out, work);
    at = head;
    *at++ = '|';
    at = putNumber(at, product.size());
    *at++ = ':';
    out.append(head, at - head);
    appendText(out, product);
}

QString LineIdentity::key() const
{
    QString k = sixFieldKey(orderNumber, orderDate, quantity, retailPrice, work, product);
    k += u'#';
    appendNumber(k, repeat);
    return k;
}

size_t qHash(const LineIdentity &id, size_t seed)
{
    return qHashMulti(seed, id.orderNumber, id.orderDate.toJulianDay(), id.quantity, id.retailPrice,
        id.repeat, id.work, id.product);
}

void LineIdentifier::reserve(qsizetype lines)
{
    m_seen.reserve(lines);
}

LineIdentity LineIdentifier::identify(const SalesLine &line)
{
    LineIdentity id;
    id.orderNumber = line.orderNumber;
    id.orderDate = line.orderDate;
    id.work = line.work;
    id.product = line.product;
    id.quantity = line.quantity;
    id.retailPrice = line.retailPrice;
    // The count is looked up with `repeat` at 0, so equal lines share one entry of m_seen: the
    // first gets 1, the next 2.
    id.repeat = 0;
    id.repeat = ++m_seen[id];
    return id;
}

QList<LineIdentity> identifyLines(const QList<SalesLine> &reportLines)
{
    LineIdentifier identifier;
    QList<LineIdentity> out;
    out.reserve(reportLines.size());
    for (const SalesLine &line : reportLines)
        out.append(identifier.identify(line));
    return out;
}

// Ignores case and outer spaces, so " PAID " is Paid; a text it does not know, an empty one
// included, is Pending.
StatusStep statusStep(QStringView status)
{
    QStringView s = status;
    while (!s.isEmpty() && s.front() == u' ')
        s = s.sliced(1);
    while (!s.isEmpty() && s.back() == u' ')
        s.chop(1);
    const auto is = [s](QStringView word) { return s.compare(word, Qt::CaseInsensitive) == 0; };
    if (is(u"cancelled"))
        return StatusStep::Cancelled;
    if (is(u"paid"))
        return StatusStep::Paid;
    if (is(u"to be paid"))
        return StatusStep::ToBePaid;
    return StatusStep::Pending;
}

LineOutcome takeLater(SalesLine &kept, const SalesLine &later, bool *statusKept)
{
    SalesLine merged = later;
    // Two spellings of one step, as "Paid" and "PAID", are no step back: the later one is taken
    // and the line counts as updated.
    const bool keptNewer = kept.status != later.status && statusStep(later.status) < statusStep(kept.status);
    if (keptNewer)
        merged.status = kept.status;
    if (!merged.shipDate.isValid())
        merged.shipDate = kept.shipDate;
    if (statusKept)
        *statusKept = keptNewer;
    // Must run before `kept` is replaced. The fields of the identity are left out, since
    // addReport() comes here only when they match. A later line that differs just by a status
    // turned down above is Known, as `merged` has the kept status again.
    const bool same = kept.shipDate == merged.shipDate && kept.status == merged.status
        && kept.manufacturingPrice == merged.manufacturingPrice && kept.artistMargin == merged.artistMargin
        && kept.fulfilmentCountry == merged.fulfilmentCountry
        && kept.destinationCountry == merged.destinationCountry
        && kept.destinationState == merged.destinationState && kept.currency == merged.currency;
    kept = std::move(merged);
    return same ? LineOutcome::Known : LineOutcome::Updated;
}

MergeCounts SalesLedger::addReport(const QList<SalesLine> &reportLines)
{
    MergeCounts counts;
    // A new identifier for each report starts the numbers at 1 again: a line found twice in two
    // reports is 1 and 2 in both, so the second report adds nothing.
    LineIdentifier identifier;
    for (const SalesLine &line : reportLines) {
        if (line.shipDate.isValid() && line.shipDate < line.orderDate)
            ++counts.shippedBeforeOrdered;
        LineIdentity id = identifier.identify(line);
        const auto it = m_index.constFind(id);
        if (it == m_index.constEnd()) {
            // The size before the append is the new line's position. m_lines and m_identities grow
            // together, and m_index holds positions in them, so removing or reordering lines would
            // make it wrong. `id` is moved from last, after its use as a key.
            m_index.insert(id, m_lines.size());
            m_lines.append(line);
            m_identities.append(std::move(id));
            ++counts.newLines;
        } else {
            bool statusKept = false;
            if (takeLater(m_lines[it.value()], line, &statusKept) == LineOutcome::Updated)
                ++counts.updated;
            else
                ++counts.known;
            // Counted on top of updated or known, so newLines, updated and known alone add up to
            // the lines of the report.
            if (statusKept)
                ++counts.statusKept;
        }
    }
    return counts;
}

} // namespace earnings
