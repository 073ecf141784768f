// SPDX-License-Identifier: MIT
#include "earningsbreakdown.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <limits>

namespace earnings {

namespace {

// Filters sales lines by period and currency, sums them per month, product or country, and ties
// them to table rows and works. Lines and links are parallel lists: the link at a position tells
// how the line at that position was matched, and the loops here that walk both stop at the end of
// the shorter. Results given as numbers are positions in the caller's lists, so they go stale when
// those lists are reordered. No state is kept between calls.
void addSaturated(qint64 &sum, qint64 value)
{
    // The built-in has already stored the wrapped sum when it reports an overflow, so the
    // direction is read from `value`: only a negative one can pass the lower limit.
    if (__builtin_add_overflow(sum, value, &sum))
        sum = value < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

void add(GroupTotal &total, const SalesLine &line)
{
    addSaturated(total.units, line.quantity);
    addSaturated(total.earnings, line.artistMargin);
    addSaturated(total.retail, line.retailPrice);
}

// Orders by earnings, then units, both highest first, then by name. Names within one grouping are
// unique, so no two totals tie, and neither the unstable sort nor the order of a hash can show in
// a result.
bool higher(const GroupTotal &a, const GroupTotal &b)
{
    if (a.earnings != b.earnings)
        return a.earnings > b.earnings;
    if (a.units != b.units)
        return a.units > b.units;
    return compareCodePoints(a.name, b.name) < 0;
}

template<typename NameOf>
QList<GroupTotal> groupBy(
    const QList<SalesLine> &lines, const Period &period, const QString &currency, NameOf nameOf)
{
    QList<GroupTotal> totals;
    // Holds positions in `totals`, not pointers, because appending may move the elements. Groups
    // are found by the exact name, so names that differ in case or spaces stay apart.
    QHash<QString, qsizetype> index;
    for (const SalesLine &line : lines) {
        if (!counts(line, period, currency))
            continue;
        const QString name = nameOf(line);
        auto it = index.constFind(name);
        if (it == index.constEnd()) {
            // The size before the append is the position the new total gets, so this has to come
            // first.
            it = index.insert(name, totals.size());
            totals.append({name, 0, 0, 0});
        }
        add(totals[it.value()], line);
    }
    std::sort(totals.begin(), totals.end(), higher);
    return totals;
}

QString trimmedWork(const SalesLine &line)
{
    return line.work.trimmed();
}

} // namespace

Period periodOf(PeriodChoice choice, const QDate &today, const QDate &from, const QDate &to)
{
    switch (choice) {
    case PeriodChoice::All:
        return {};
    case PeriodChoice::Last30Days:
        // With today as the last day, going back 29 days makes a range of 30: for 30 June it
        // starts on 1 June.
        return {today.addDays(-29), today};
    case PeriodChoice::ThisYear:
        return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case PeriodChoice::LastYear:
        return {QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31)};
    case PeriodChoice::Dates:
        // Dates given the wrong way round are swapped, so 5 May to 1 May becomes 1 May to 5 May.
        // This needs both to be valid; otherwise an invalid one is passed on as a null date.
        if (from.isValid() && to.isValid() && to < from)
            return {to, from};
        return {from.isValid() ? from : QDate(), to.isValid() ? to : QDate()};
    }
    return {};
}

QStringList currenciesOf(const QList<SalesLine> &lines)
{
    QHash<QString, qsizetype> counted;
    for (const SalesLine &line : lines) {
        // Looking the currency up creates its entry at 0 before the cancelled check, so a currency
        // with nothing but cancelled lines is still listed, after those with counted lines.
        qsizetype &n = counted[line.currency];
        if (!line.isCancelled())
            ++n;
    }
    QStringList codes = counted.keys();
    std::sort(codes.begin(), codes.end(), [&counted](const QString &a, const QString &b) {
        const qsizetype na = counted.value(a);
        const qsizetype nb = counted.value(b);
        if (na != nb)
            return na > nb;
        return compareCodePoints(a, b) < 0;
    });
    return codes;
}

bool counts(const SalesLine &line, const Period &period, const QString &currency)
{
    return line.currency == currency && !line.isCancelled() && period.contains(line.orderDate);
}

QList<MonthTotal> earningsPerMonth(
    const QList<SalesLine> &lines, const Period &period, const QString &currency)
{
    QMap<QDate, MonthTotal> months;
    for (const SalesLine &line : lines) {
        // A line without a valid date has no month to go to, whatever the period says about it.
        if (!counts(line, period, currency) || !line.orderDate.isValid())
            continue;
        const QDate first(line.orderDate.year(), line.orderDate.month(), 1);
        MonthTotal &m = months[first];
        m.month = first;
        addSaturated(m.units, line.quantity);
        addSaturated(m.earnings, line.artistMargin);
    }
    QList<MonthTotal> out;
    if (months.isEmpty())
        return out;
    const QDate last = months.lastKey();
    // Steps through the calendar rather than the map, so a month without sales between two others
    // appears with zeros: sales in January and March give three entries. The range runs from the
    // first to the last month with sales, not over the whole period. Each key is the first of a
    // month, so addMonths() lands exactly on the next key.
    for (QDate m = months.firstKey(); m <= last; m = m.addMonths(1))
        out.append(months.value(m, MonthTotal {m, 0, 0}));
    return out;
}

QList<GroupTotal> earningsPerProduct(
    const QList<SalesLine> &lines, const Period &period, const QString &currency)
{
    return groupBy(lines, period, currency, [](const SalesLine &l) { return l.product; });
}

QList<GroupTotal> earningsPerCountry(
    const QList<SalesLine> &lines, const Period &period, const QString &currency)
{
    return groupBy(lines, period, currency, [](const SalesLine &l) { return l.destinationCountry; });
}

// A row of a matched work is compared by the work's number, and its title plays no part; other
// rows need the same kind of match and the same trimmed title. Cancelled lines are not turned
// away, here or in linesOf(), though counts() leaves them out of the sums.
bool isLineOf(const EarningsRow &row, const SalesLine &line, const Link &link)
{
    if (line.currency != row.currency)
        return false;
    if (row.match == Match::Work)
        return link.match == Match::Work && link.work == row.work;
    return link.match == row.match && trimmedWork(line) == row.title;
}

QList<qsizetype> linesOf(
    const EarningsRow &row, const QList<SalesLine> &lines, const QList<Link> &links, const Period &period)
{
    QList<qsizetype> found;
    const qsizetype n = std::min(lines.size(), links.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (period.contains(lines.at(i).orderDate) && isLineOf(row, lines.at(i), links.at(i)))
            found.append(i);
    }
    // Newest orders come first; the stable sort keeps lines of the same date in list order.
    std::stable_sort(found.begin(), found.end(),
        [&lines](qsizetype a, qsizetype b) { return lines.at(a).orderDate > lines.at(b).orderDate; });
    return found;
}

QStringList topProducts(const QList<EarningsRow> &rows, const QList<SalesLine> &lines,
    const QList<Link> &links, const Period &period)
{
    // The rows of works by work and currency, the others by title, match and currency: one pass over
    // the lines whatever the number of rows.
    QHash<QString, qsizetype> rowOf;
    // Follows the same rule as isLineOf(), so the two must change together. A work's key looks
    // like `7|EUR`, any other like `2|EUR|Sunset`. Should two rows give the same key, the later
    // one gets all the lines.
    const auto keyOf = [](Match match, qsizetype work, const QString &title, const QString &currency) {
        if (match == Match::Work)
            return QString(QString::number(work) + u'|' + currency);
        return QString(QString::number(int(match)) + u'|' + currency + u'|' + title);
    };
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const EarningsRow &row = rows.at(r);
        rowOf.insert(keyOf(row.match, row.work, row.title, row.currency), r);
    }
    // One hash per row, at the row's position. A row without counted lines keeps an empty hash and
    // gets an empty name below, so the result stays in step with `rows`.
    QList<QHash<QString, GroupTotal>> products(rows.size());
    const qsizetype n = std::min(lines.size(), links.size());
    for (qsizetype i = 0; i < n; ++i) {
        const SalesLine &line = lines.at(i);
        if (line.isCancelled() || !period.contains(line.orderDate))
            continue;
        const Link &link = links.at(i);
        const auto it = rowOf.constFind(link.match == Match::Work
                ? keyOf(Match::Work, link.work, {}, line.currency)
                : keyOf(link.match, -1, trimmedWork(line), line.currency));
        if (it == rowOf.constEnd())
            continue;
        GroupTotal &t = products[it.value()][line.product];
        t.name = line.product;
        add(t, line);
    }
    QStringList top;
    top.reserve(rows.size());
    for (const QHash<QString, GroupTotal> &byProduct : std::as_const(products)) {
        const GroupTotal *best = nullptr;
        for (const GroupTotal &t : byProduct) {
            if (!best || higher(t, *best))
                best = &t;
        }
        top.append(best ? best->name : QString());
    }
    return top;
}

QList<qsizetype> sharingTitlesWithLines(
    const QList<Work> &works, const QList<SalesLine> &lines, const QList<Link> &links, const Period &period)
{
    // How many works (by address) have each title, exact and folded.
    QHash<QString, QSet<QString>> byExact, byFolded;
    // Sets of addresses rather than counts, so a work listed twice under one address does not look
    // like two works sharing a title.
    for (const Work &w : works) {
        byExact[w.title.trimmed()].insert(w.address);
        byFolded[WorkLinker::foldedForm(w.title)].insert(w.address);
    }
    // The titles the lines of several works went by: the exact one when two works have it, else the
    // folded one (as the linker looks).
    QSet<QString> exact, folded;
    const qsizetype n = std::min(lines.size(), links.size());
    for (qsizetype i = 0; i < n; ++i) {
        const SalesLine &line = lines.at(i);
        if (links.at(i).match != Match::SeveralWorks || line.isCancelled()
            || !period.contains(line.orderDate))
            continue;
        const QString title = trimmedWork(line);
        if (byExact.value(title).size() > 1)
            exact.insert(title);
        else
            folded.insert(WorkLinker::foldedForm(line.work));
    }
    QList<qsizetype> out;
    if (exact.isEmpty() && folded.isEmpty())
        return out;
    for (qsizetype w = 0; w < works.size(); ++w) {
        const QString title = works.at(w).title.trimmed();
        const QString fold = WorkLinker::foldedForm(works.at(w).title);
        // `folded` was filled without checking how many works have the form, so that is checked
        // here: a form only one work has marks nothing.
        if ((exact.contains(title) && byExact.value(title).size() > 1)
            || (folded.contains(fold) && byFolded.value(fold).size() > 1))
            out.append(w);
    }
    return out;
}

QList<qsizetype> neverSold(const QList<qsizetype> &candidates, const QList<Work> &works,
    const QList<SalesLine> &lines, const QList<Link> &links, const Period &period)
{
    QSet<qsizetype> sold;
    const qsizetype n = std::min(lines.size(), links.size());
    for (qsizetype i = 0; i < n; ++i) {
        const SalesLine &line = lines.at(i);
        // The currency is not looked at: a sale in any currency makes the work a sold one.
        if (links.at(i).match == Match::Work && !line.isCancelled() && period.contains(line.orderDate))
            sold.insert(links.at(i).work);
    }
    // Their sales, if any, are under "several works": not a work that never sold.
    for (qsizetype w : sharingTitlesWithLines(works, lines, links, period))
        sold.insert(w);
    QList<qsizetype> out;
    QSet<qsizetype> taken;
    for (qsizetype w : candidates) {
        // Drops repeated candidates as well as sold ones. The range check also protects works.at()
        // in the sort below, which takes these numbers as they are.
        if (w < 0 || w >= works.size() || sold.contains(w) || taken.contains(w))
            continue;
        taken.insert(w);
        out.append(w);
    }
    // Most viewed first, then by title; works equal in both keep the order of the candidates.
    std::stable_sort(out.begin(), out.end(), [&works](qsizetype a, qsizetype b) {
        if (works.at(a).views != works.at(b).views)
            return works.at(a).views > works.at(b).views;
        return compareCodePoints(works.at(a).title, works.at(b).title) < 0;
    });
    return out;
}

PeriodSummary summarize(const QList<SalesLine> &lines, const QList<Link> &links, const QList<Work> &works,
    const Period &period, const QString &currency)
{
    PeriodSummary summary;
    for (EarningsRow &r : earningsRows(lines, links, works, period)) {
        if (r.currency != currency)
            continue;
        summary.units += r.units;
        summary.earnings += r.earnings;
        // The row is moved out of the temporary list, so its sums have to be read before this.
        summary.rows.append(std::move(r));
    }
    // From here on nothing is filtered: lines of other periods and currencies, and cancelled ones,
    // count too, unlike in the sums above.
    summary.lines = lines.size();
    for (const SalesLine &l : lines) {
        if (summary.firstOrder.isNull() || l.orderDate < summary.firstOrder)
            summary.firstOrder = l.orderDate;
        if (summary.lastOrder.isNull() || l.orderDate > summary.lastOrder)
            summary.lastOrder = l.orderDate;
    }
    return summary;
}

} // namespace earnings
