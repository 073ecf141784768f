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

// The places of a few text copies and what was found for them: a report's statuses and currencies
// are a handful, looked up once per line.
template<typename T> class SmallCopyMap
{
public:
    const T *find(const QChar *copy) const
    {
        for (const auto &[place, value] : m_small) {
            if (place == copy)
                return &value;
        }
        const auto it = m_more.constFind(copy);
        return it == m_more.constEnd() ? nullptr : &it.value();
    }
    void insert(const QChar *copy, T value)
    {
        if (m_small.size() < 8)
            m_small.append({copy, value});
        else
            m_more.insert(copy, value);
    }

private:
    QList<QPair<const QChar *, T>> m_small;
    QHash<const QChar *, T> m_more;
};

} // namespace

QString centsText(Cents cents)
{
    return hundredthsText(Wide(cents));
}

QString localizedDecimal(const QString &plain, const QLocale &locale)
{
    const bool negative = plain.startsWith(u'-');
    const QStringView digits = QStringView(plain).sliced(negative ? 1 : 0);
    const qsizetype point = digits.indexOf(u'.');
    const QStringView whole = point < 0 ? digits : digits.first(point);
    bool ok = false;
    const qlonglong value = whole.toLongLong(&ok);
    // Beyond 64 bits, or not a number: no groups to be had.
    if (!ok || whole.isEmpty() || whole.startsWith(u'+') || whole.startsWith(u'-'))
        return plain;
    QString out = negative ? locale.negativeSign() : QString();
    out += locale.toString(value);
    if (point >= 0)
        out += locale.decimalPoint() + digits.sliced(point + 1);
    return out;
}

QString localizedCents(Cents cents, const QLocale &locale)
{
    return localizedDecimal(centsText(cents), locale);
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
    // Lines share the copies of their texts (the reader and the history hand equal texts out as
    // one): the place of a copy met before stands for its text while `lines` holds it, so a status,
    // a currency or an unmatched title is read once per copy, not once per line.
    SmallCopyMap<bool> cancelledByCopy;
    SmallCopyMap<qsizetype> currencyByCopy;
    QList<QHash<const QChar *, qsizetype>> unmatchedByCopy; // [currency]: the Work text's copy -> row
    const auto copyOf = [](const QString &text) { return text.isEmpty() ? nullptr : text.constData(); };
    const qsizetype n = std::min(lines.size(), links.size());
    for (qsizetype i = 0; i < n; ++i) {
        const SalesLine &line = lines.at(i);
        if (!period.contains(line.orderDate))
            continue;
        const QChar *status = copyOf(line.status);
        const bool *knownCancelled = status ? cancelledByCopy.find(status) : nullptr;
        const bool cancelled = knownCancelled ? *knownCancelled : line.isCancelled();
        if (status && !knownCancelled)
            cancelledByCopy.insert(status, cancelled);
        if (cancelled)
            continue;
        const Link &link = links.at(i);
        const bool toWork = link.match == Match::Work && link.work >= 0 && link.work < works.size();
        const QChar *currencyCopy = copyOf(line.currency);
        const qsizetype *knownCurrency = currencyCopy ? currencyByCopy.find(currencyCopy) : nullptr;
        qsizetype c = knownCurrency ? *knownCurrency : -1;
        if (c < 0) {
            c = currencies.indexOf(line.currency);
            if (c < 0) {
                c = currencies.size();
                currencies.append(line.currency);
                rowOfWork.append(QList<qsizetype>());
                unmatchedByCopy.append(QHash<const QChar *, qsizetype>());
            }
            if (currencyCopy)
                currencyByCopy.insert(currencyCopy, c);
        }
        qsizetype *slot = nullptr;
        qsizetype found = -1;
        if (toWork) {
            if (rowOfWork.at(c).isEmpty())
                rowOfWork[c] = QList<qsizetype>(works.size(), -1);
            slot = &rowOfWork[c][link.work];
            found = *slot;
        } else {
            const QChar *workCopy = copyOf(line.work);
            if (workCopy) {
                const auto it = unmatchedByCopy.at(c).constFind(workCopy);
                if (it != unmatchedByCopy.at(c).constEnd())
                    found = it.value();
            }
            if (found < 0) {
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
                if (workCopy)
                    unmatchedByCopy[c].insert(workCopy, found);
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
    // The rows are sorted by keys that hold what the order reads: moving a key is cheaper than
    // moving a row, and no row is looked up again for a comparison. UTF-16 order is code-point order
    // unless a text holds a unit from U+D800 on: only such texts take the slower comparison.
    struct SortKey
    {
        Cents earnings;
        QStringView title;
        QStringView item;
        QStringView currency;
        qsizetype row;
        bool plain;
    };
    const auto isPlain = [](QStringView s) {
        // Without an early way out: the loop runs on many units at once.
        char16_t highest = 0;
        const char16_t *units = s.utf16();
        for (qsizetype i = 0; i < s.size(); ++i)
            highest = std::max(highest, units[i]);
        return highest < 0xD800;
    };
    QList<SortKey> order;
    order.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const EarningsRow &r = rows.at(i);
        order.append({r.earnings, r.title, r.item, r.currency, i,
            isPlain(r.title) && isPlain(r.item) && isPlain(r.currency)});
    }
    const auto compare = [](QStringView a, QStringView b, bool plain) {
        return plain ? a.compare(b) : compareCodePoints(a, b);
    };
    // Rows that compare equal keep the order they were made in: the position is the last key.
    std::sort(order.begin(), order.end(), [&compare](const SortKey &a, const SortKey &b) {
        if (a.earnings != b.earnings)
            return a.earnings > b.earnings;
        const bool plain = a.plain && b.plain;
        if (const int c = compare(a.title, b.title, plain))
            return c < 0;
        if (const int c = compare(a.item, b.item, plain))
            return c < 0;
        if (const int c = compare(a.currency, b.currency, plain))
            return c < 0;
        return a.row < b.row;
    });
    QList<EarningsRow> sorted;
    sorted.reserve(rows.size());
    for (const SortKey &k : std::as_const(order))
        sorted.append(std::move(rows[k.row]));
    return sorted;
}

} // namespace earnings
