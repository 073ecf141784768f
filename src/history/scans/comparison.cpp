// SPDX-License-Identifier: MIT
#include "comparison.h"

#include "site/availability.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace history {

namespace {

// Turns the readings of two scans into one list of changes. The public compareReadings picks the
// key that identifies a work, its number or its address, and compareBy does the rest: it indexes
// the earlier scan, walks the later one against that index, then appends the earlier works that
// were not met.
constexpr double kMsecsPerDay = 24.0 * 60 * 60 * 1000;
// Below this span a rate per day says more about the clock than about the work.
constexpr qint64 kMinRateSpanMsecs = qint64(60) * 60 * 1000;

// Later minus earlier; none where the difference does not fit in 64 bits (a file written by hand).
std::optional<qint64> difference(qint64 later, qint64 earlier)
{
    // The builtin reports overflow instead of wrapping, where a plain signed subtraction would be
    // undefined: the largest qint64 minus -1 gives none.
    qint64 d = 0;
    if (__builtin_sub_overflow(later, earlier, &d))
        return std::nullopt;
    return d;
}

} // namespace

QString stateText(ChangeRow::State state)
{
    switch (state) {
    case ChangeRow::State::New:
        return u"new"_s;
    case ChangeRow::State::Gone:
        return u"gone"_s;
    case ChangeRow::State::NotInEarlier:
        return u"not in the earlier scan"_s;
    case ChangeRow::State::NotInLater:
        return u"not in the later scan"_s;
    case ChangeRow::State::Same:
        break;
    }
    return {};
}

bool isPrivateAvailability(const QString &saleable)
{
    return isNotPublic(saleable);
}

QString workAddress(const QString &itemCell)
{
    // "a/b?x=1" becomes "a/b"; a cell without a query is returned whole.
    const qsizetype query = itemCell.indexOf(u'?');
    return query < 0 ? itemCell : itemCell.left(query);
}

QList<ChangeRow> compareReadings(
    const QList<WorkReading> &earlier, const QList<WorkReading> &later, qint64 spanMsecs, bool includePrivate)
{
    // Both sides keep the default of knowing private works, so this overload reports a one-sided
    // private work as new or gone, not as "not in" a scan.
    CompareScope scope;
    scope.includePrivate = includePrivate;
    return compareReadings(earlier, later, spanMsecs, scope);
}

namespace {

// keyOf must give equal keys for the same work on both sides. The index and `before` hold pointers
// into the callers' lists, which must stay unchanged until the rows are built.
template<typename Key>
QList<ChangeRow> compareBy(const QList<WorkReading> &earlier, const QList<WorkReading> &later,
    qint64 spanMsecs, const CompareScope &scope, Key keyOf)
{
    using K = std::decay_t<decltype(keyOf(earlier.constFirst()))>;
    // Each side's works once, as first read; every work is looked up as few times as it can be.
    QList<const WorkReading *> before;
    before.reserve(earlier.size());
    QHash<K, const WorkReading *> beforeByWork;
    beforeByWork.reserve(earlier.size());
    for (const WorkReading &r : earlier) {
        if (!scope.includePrivate && r.isPrivate)
            continue;
        // operator[] adds a null pointer for a key not met yet, so null means first reading.
        // `before` keeps the scan's order, which the hash does not.
        const WorkReading *&first = beforeByWork[keyOf(r)];
        if (!first) {
            first = &r;
            before.append(&r);
        }
    }
    const double days = double(spanMsecs) / kMsecsPerDay;

    QList<ChangeRow> rows;
    rows.reserve(later.size() + before.size());
    QSet<K> present;
    present.reserve(later.size());
    for (const WorkReading &r : later) {
        // Skipped before it reaches `present`: without private works, a work public in the earlier
        // scan and private now ends up in the last loop as gone.
        if (!scope.includePrivate && r.isPrivate)
            continue;
        // A set that did not grow already held the key, so this is a second reading of the work
        // and the first one stands.
        const qsizetype seen = present.size();
        present.insert(keyOf(r));
        if (present.size() == seen)
            continue;
        const WorkReading *now = &r;
        const WorkReading *then = beforeByWork.value(keyOf(r));
        ChangeRow row;
        row.address = now->address;
        row.title = now->title;
        row.sales = now->sales;
        row.comments = now->comments;
        row.favourites = now->favourites;
        row.views = now->views;
        if (!then) {
            // Only a private work can be NotInEarlier; a public one missing from the earlier scan
            // is new whatever that scan knew.
            row.state = now->isPrivate && !scope.earlierKnowsPrivate ? ChangeRow::State::NotInEarlier
                                                                     : ChangeRow::State::New;
            rows.append(std::move(row));
            continue;
        }
        row.state = ChangeRow::State::Same;
        row.salesDelta = difference(now->sales, then->sales);
        row.commentsDelta = difference(now->comments, then->comments);
        row.favouritesDelta = difference(now->favourites, then->favourites);
        row.viewsDelta = difference(now->views, then->views);
        // The span check also keeps a zero or negative span out of the division. 30 more views
        // over 36 hours are 1.5 days, so 20 a day.
        if (spanMsecs >= kMinRateSpanMsecs && row.viewsDelta)
            row.viewsPerDay = double(*row.viewsDelta) / days;
        rows.append(std::move(row));
    }
    // What is left was read earlier but not later. These rows carry no deltas and no rate.
    for (const WorkReading *then : before) {
        if (present.contains(keyOf(*then)))
            continue;
        ChangeRow row;
        row.address = then->address;
        row.title = then->title;
        row.sales = then->sales;
        row.comments = then->comments;
        row.favourites = then->favourites;
        row.views = then->views;
        row.state = then->isPrivate && !scope.laterKnowsPrivate ? ChangeRow::State::NotInLater
                                                                : ChangeRow::State::Gone;
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace

QList<ChangeRow> compareReadings(const QList<WorkReading> &earlier, const QList<WorkReading> &later,
    qint64 spanMsecs, const CompareScope &scope)
{
    // One reading numbered 0 on either side sends the whole comparison to addresses: by number,
    // all works numbered 0 would fall together as one.
    const auto numbered = [](const WorkReading &r) { return r.workId != 0; };
    // A number is cheaper to look up than an address, and names the same work.
    if (std::all_of(earlier.cbegin(), earlier.cend(), numbered)
        && std::all_of(later.cbegin(), later.cend(), numbered))
        return compareBy(earlier, later, spanMsecs, scope, [](const WorkReading &r) { return r.workId; });
    return compareBy(
        earlier, later, spanMsecs, scope, [](const WorkReading &r) -> const QString & { return r.address; });
}

} // namespace history
