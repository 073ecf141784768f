// SPDX-License-Identifier: MIT
#include "lineidentity.h"

namespace earnings {

namespace {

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
    appendNumber(key, work.size());
    key += u':';
    key += work;
    key += u'|';
    appendNumber(key, product.size());
    key += u':';
    key += product;
    return key;
}

} // namespace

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

LineIdentity LineIdentifier::identify(const SalesLine &line)
{
    LineIdentity id;
    id.orderNumber = line.orderNumber;
    id.orderDate = line.orderDate;
    id.work = line.work;
    id.product = line.product;
    id.quantity = line.quantity;
    id.retailPrice = line.retailPrice;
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

LineOutcome takeLater(SalesLine &kept, const SalesLine &later)
{
    const bool same = kept.shipDate == later.shipDate && kept.status == later.status
        && kept.manufacturingPrice == later.manufacturingPrice && kept.artistMargin == later.artistMargin
        && kept.fulfilmentCountry == later.fulfilmentCountry
        && kept.destinationCountry == later.destinationCountry
        && kept.destinationState == later.destinationState && kept.currency == later.currency;
    kept = later;
    return same ? LineOutcome::Known : LineOutcome::Updated;
}

MergeCounts SalesLedger::addReport(const QList<SalesLine> &reportLines)
{
    MergeCounts counts;
    LineIdentifier identifier;
    for (const SalesLine &line : reportLines) {
        LineIdentity id = identifier.identify(line);
        const auto it = m_index.constFind(id);
        if (it == m_index.constEnd()) {
            m_index.insert(id, m_lines.size());
            m_lines.append(line);
            m_identities.append(std::move(id));
            ++counts.newLines;
        } else if (takeLater(m_lines[it.value()], line) == LineOutcome::Updated) {
            ++counts.updated;
        } else {
            ++counts.known;
        }
    }
    return counts;
}

} // namespace earnings
