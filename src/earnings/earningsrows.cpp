// SPDX-License-Identifier: MIT
#include "earningsrows.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace earnings {

namespace {

__extension__ typedef __int128 Wide;
__extension__ typedef unsigned __int128 UnsignedWide;

void addSaturated(qint64 &sum, qint64 value)
{
    if (__builtin_add_overflow(sum, value, &sum))
        sum = value < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

// Hundredths as "-12.34".
QString hundredthsText(Wide value)
{
    const bool negative = value < 0;
    auto magnitude = static_cast<UnsignedWide>(negative ? -value : value);
    char digits[48];
    int n = 0;
    do {
        digits[n++] = char('0' + int(magnitude % 10));
        magnitude /= 10;
    } while (magnitude > 0 || n < 3);
    QString out;
    out.reserve(n + 2);
    if (negative)
        out += u'-';
    for (int i = n - 1; i >= 0; --i) {
        out += QLatin1Char(digits[i]);
        if (i == 2)
            out += u'.';
    }
    return out;
}

// A group of lines: a work and a currency, or an unmatched title and a currency.
struct GroupKey
{
    qsizetype work;
    Match match;
    QString title;
    QString currency;

    friend bool operator==(const GroupKey &a, const GroupKey &b)
    {
        return a.work == b.work && a.match == b.match && a.title == b.title && a.currency == b.currency;
    }
};

size_t qHash(const GroupKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.work, int(k.match), k.title, k.currency);
}

} // namespace

QString centsText(Cents cents)
{
    return hundredthsText(Wide(cents));
}

QString earningsPer1000Views(Cents earnings, qint64 views)
{
    if (views == 0)
        return {};
    // Earnings are in hundredths already: x 1000 / views gives the result in hundredths.
    const Wide numerator = Wide(earnings) * 1000;
    const Wide denominator = views;
    Wide quotient = numerator / denominator;
    Wide remainder = numerator % denominator;
    if (remainder < 0)
        remainder = -remainder;
    const Wide absDenominator = denominator < 0 ? -denominator : denominator;
    if (2 * remainder >= absDenominator)
        quotient += (numerator < 0) != (denominator < 0) ? -1 : 1;
    return hundredthsText(quotient);
}

int compareCodePoints(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // UTF-16 puts U+E000..U+FFFF after the surrogates; code points put them before.
        if (x >= 0xD800 && y >= 0xD800) {
            x = x >= 0xE000 ? char16_t(x - 0x800) : char16_t(x + 0x2000);
            y = y >= 0xE000 ? char16_t(y - 0x800) : char16_t(y + 0x2000);
        }
        return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

QString EarningsRow::viewsText() const
{
    return match == Match::Work ? QString::number(views) : QString();
}

QString EarningsRow::earningsPer1000ViewsText() const
{
    return match == Match::Work ? earningsPer1000Views(earnings, views) : QString();
}

QList<EarningsRow> earningsRows(
    const QList<SalesLine> &lines, const QList<Link> &links, const QList<Work> &works, const Period &period)
{
    QList<EarningsRow> rows;
    QHash<GroupKey, qsizetype> groups;
    const qsizetype n = std::min(lines.size(), links.size());
    for (qsizetype i = 0; i < n; ++i) {
        const SalesLine &line = lines.at(i);
        if (line.isCancelled() || !period.contains(line.orderDate))
            continue;
        const Link &link = links.at(i);
        const bool toWork = link.match == Match::Work && link.work >= 0 && link.work < works.size();
        // A link to a work that is not in the list is no link.
        const Match match = toWork || link.match != Match::Work ? link.match : Match::NoWork;
        GroupKey key {toWork ? link.work : -1, match, toWork ? QString() : line.work.trimmed(), line.currency};
        auto it = groups.constFind(key);
        if (it == groups.constEnd()) {
            EarningsRow row;
            row.match = key.match;
            row.currency = line.currency;
            if (toWork) {
                const Work &w = works.at(link.work);
                row.work = link.work;
                row.title = w.title;
                row.item = w.item;
                row.views = w.views;
            } else {
                row.title = key.title;
            }
            it = groups.insert(std::move(key), rows.size());
            rows.append(std::move(row));
        }
        EarningsRow &row = rows[it.value()];
        addSaturated(row.units, line.quantity);
        addSaturated(row.earnings, line.artistMargin);
        addSaturated(row.retail, line.retailPrice);
        if (row.lastSold.isNull() || line.orderDate > row.lastSold)
            row.lastSold = line.orderDate;
    }
    std::stable_sort(rows.begin(), rows.end(), [](const EarningsRow &a, const EarningsRow &b) {
        if (a.earnings != b.earnings)
            return a.earnings > b.earnings;
        if (const int c = compareCodePoints(a.title, b.title))
            return c < 0;
        if (const int c = compareCodePoints(a.item, b.item))
            return c < 0;
        return compareCodePoints(a.currency, b.currency) < 0;
    });
    return rows;
}

} // namespace earnings
