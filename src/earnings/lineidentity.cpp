// SPDX-License-Identifier: MIT
#include "lineidentity.h"

namespace earnings {

namespace {

// The six fields as one text; the texts carry their lengths, so the split between them is certain.
QString sixFieldKey(qint64 orderNumber, const QDate &orderDate, qint64 quantity, Cents retailPrice,
    const QString &work, const QString &product)
{
    return QString::number(orderNumber) + u'|' + orderDate.toString(Qt::ISODate) + u'|'
        + QString::number(quantity) + u'|' + QString::number(retailPrice) + u'|' + QString::number(work.size())
        + u':' + work + u'|' + QString::number(product.size()) + u':' + product;
}

} // namespace

QString LineIdentity::key() const
{
    return sixFieldKey(orderNumber, orderDate, quantity, retailPrice, work, product) + u'#'
        + QString::number(repeat);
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
    id.repeat = ++m_seen[sixFieldKey(id.orderNumber, id.orderDate, id.quantity, id.retailPrice, id.work, id.product)];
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
        QString key = id.key();
        const auto it = m_index.constFind(key);
        if (it == m_index.constEnd()) {
            m_index.insert(std::move(key), m_lines.size());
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
