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
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    const auto diff = std::mismatch(pa, pa + n, pb);
    if (diff.first == pa + n)
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    char16_t x = *diff.first;
    char16_t y = *diff.second;
    // UTF-16 puts U+E000..U+FFFF after the surrogates; code points put them before.
    if (x >= 0xD800 && y >= 0xD800) {
        x = x >= 0xE000 ? char16_t(x - 0x800) : char16_t(x + 0x2000);
        y = y >= 0xE000 ? char16_t(y - 0x800) : char16_t(y + 0x2000);
    }
    return x < y ? -1 : 1;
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
    // The row of a work in a currency, found by position; a report holds few currencies.
    QStringList currencies;
    QList<QList<qsizetype>> rowOfWork; // [currency][work]
    QHash<GroupKey, qsizetype> unmatched;
    const qsizetype n = std::min(lines.size(), links.size());
    for (qsizetype i = 0; i < n; ++i) {
        const SalesLine &line = lines.at(i);
        if (line.isCancelled() || !period.contains(line.orderDate))
            continue;
        const Link &link = links.at(i);
        const bool toWork = link.match == Match::Work && link.work >= 0 && link.work < works.size();
        qsizetype *slot = nullptr;
        qsizetype found = -1;
        if (toWork) {
            qsizetype c = currencies.indexOf(line.currency);
            if (c < 0) {
                c = currencies.size();
                currencies.append(line.currency);
                rowOfWork.append(QList<qsizetype>(works.size(), -1));
            }
            slot = &rowOfWork[c][link.work];
            found = *slot;
        } else {
            // A link to a work that is not in the list is no link.
            const Match match = link.match == Match::Work ? Match::NoWork : link.match;
            const QString &work = line.work;
            const bool trimmed = work.isEmpty() || (!work.front().isSpace() && !work.back().isSpace());
            GroupKey key {-1, match, trimmed ? work : work.trimmed(), line.currency};
            const auto it = unmatched.constFind(key);
            if (it != unmatched.constEnd()) {
                found = it.value();
            } else {
                EarningsRow row;
                row.match = match;
                row.title = key.title;
                row.currency = line.currency;
                found = rows.size();
                unmatched.insert(key, found);
                rows.append(std::move(row));
            }
        }
        if (found < 0) {
            const Work &w = works.at(link.work);
            EarningsRow row;
            row.match = Match::Work;
            row.work = link.work;
            row.title = w.title;
            row.item = w.item;
            row.views = w.views;
            row.currency = line.currency;
            found = *slot = rows.size();
            rows.append(std::move(row));
        }
        EarningsRow &row = rows[found];
        addSaturated(row.units, line.quantity);
        addSaturated(row.earnings, line.artistMargin);
        addSaturated(row.retail, line.retailPrice);
        if (row.lastSold.isNull() || line.orderDate > row.lastSold)
            row.lastSold = line.orderDate;
    }
    // The rows are sorted by their positions: moving a position is cheaper than moving a row. UTF-16
    // order is code-point order unless a text holds a unit from U+D800 on: only such texts take the
    // slower comparison.
    struct SortKey
    {
        qsizetype row;
        bool plain;
    };
    const auto isPlain = [](QStringView s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0xD800; });
    };
    QList<SortKey> order(rows.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = {i, isPlain(rows.at(i).title) && isPlain(rows.at(i).item) && isPlain(rows.at(i).currency)};
    const auto compare = [](QStringView a, QStringView b, bool plain) {
        return plain ? a.compare(b) : compareCodePoints(a, b);
    };
    std::stable_sort(order.begin(), order.end(), [&rows, &compare](const SortKey &i, const SortKey &j) {
        const EarningsRow &a = rows.at(i.row);
        const EarningsRow &b = rows.at(j.row);
        if (a.earnings != b.earnings)
            return a.earnings > b.earnings;
        const bool plain = i.plain && j.plain;
        if (const int c = compare(a.title, b.title, plain))
            return c < 0;
        if (const int c = compare(a.item, b.item, plain))
            return c < 0;
        return compare(a.currency, b.currency, plain) < 0;
    });
    QList<EarningsRow> sorted;
    sorted.reserve(rows.size());
    for (const SortKey &k : std::as_const(order))
        sorted.append(std::move(rows[k.row]));
    return sorted;
}

} // namespace earnings
