// SPDX-License-Identifier: MIT
#include "soldword.h"

#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace session {

namespace {

// Only exactly 1 takes the singular: "1 sale", "0 sales", "3 sales".
QString counted(qint64 n, const QString &one, const QString &many)
{
    return u"%1 %2"_s.arg(n).arg(n == 1 ? one : many);
}

void sortMostFirst(QList<CategorySales::Work> &works)
{
    // Stable, so works with equal gains keep the order they came in.
    std::stable_sort(works.begin(), works.end(),
        [](const CategorySales::Work &a, const CategorySales::Work &b) { return a.gained > b.gained; });
}

// "A +2, B +1", at most three, then how many more.
QString worksText(const QList<CategorySales::Work> &works, bool withGains)
{
    constexpr qsizetype kShown = 3;
    QStringList named;
    for (qsizetype i = 0; i < std::min(kShown, works.size()); ++i)
        named << (withGains ? u"%1 +%2"_s.arg(works[i].title).arg(works[i].gained) : works[i].title);
    // Five works with gains give "A +4, B +2, C +1, 2 more".
    if (works.size() > kShown)
        named << u"%1 more"_s.arg(works.size() - kShown);
    return named.join(u", "_s);
}

} // namespace

// Only gains count. Rows with sales changes of +2, -1 and none give a total of 2 and one work
// listed. A work may be counted as new, sold and rising at once, since the three checks are
// independent.
CategorySales salesOf(const history::Comparison &comparison)
{
    CategorySales sales;
    sales.category = comparison.later.category;
    sales.since = comparison.earlier.takenAt;
    for (const history::ChangeRow &row : comparison.rows) {
        if (row.state == history::ChangeRow::State::New)
            ++sales.newWorks;
        if (row.salesDelta && *row.salesDelta > 0) {
            sales.sales += *row.salesDelta;
            sales.works.append({row.title, *row.salesDelta});
        }
        if (row.viewsDelta && *row.viewsDelta > 0)
            sales.rising.append({row.title, *row.viewsDelta});
    }
    // worksText() names the first three it is given, so both lists must have the largest gains in
    // front.
    sortMostFirst(sales.works);
    sortMostFirst(sales.rising);
    return sales;
}

QString dayWord(const QDate &day, const QDate &today)
{
    const qint64 days = day.daysTo(today);
    if (days == 0)
        return u"earlier today"_s;
    if (days == 1)
        return u"yesterday"_s;
    // Seven days back would carry the same weekday name as today, so names stop at six. Older
    // days, and days after today, get the ISO date. The C locale keeps the name in English, like
    // the words around it.
    if (days > 1 && days < 7)
        return QLocale::c().dayName(day.dayOfWeek());
    return day.toString(Qt::ISODate);
}

// Gives, after the category's caption, for example "3 sales since yesterday (A +2, B +1); 2 new
// works". A part whose count is zero is left out.
QString salesLine(const CategorySales &sales, const QDate &today)
{
    QString line = categoryCaption(sales.category) + u": "_s;
    QStringList parts;
    if (sales.sales > 0)
        parts << u"%1 since %2 (%3)"_s.arg(counted(sales.sales, u"sale"_s, u"sales"_s),
            dayWord(sales.since.date(), today), worksText(sales.works, true));
    if (sales.newWorks > 0)
        parts << counted(sales.newWorks, u"new work"_s, u"new works"_s);
    return line + parts.join(u"; "_s);
}

QString sinceLastLooked(const history::HistoryStore &store, const QDateTime &lastOpen, const QDateTime &now)
{
    if (!lastOpen.isValid())
        return {};
    qint64 sold = 0, newWorks = 0;
    QList<CategorySales::Work> rising;
    for (const Category category : allCategories()) {
        const auto scans = store.scans(category);
        if (!scans.ok || scans.value.isEmpty())
            continue;
        // The scans in the order they were saved: the last before the window closed, and the latest.
        const history::ScanInfo &latest = scans.value.constLast();
        // Nothing was scanned in this category since the window was last open, so there is nothing
        // to tell.
        if (latest.takenAt <= lastOpen)
            continue;
        const history::ScanInfo *before = nullptr;
        // Runs to the end without stopping, because the last match is the one wanted. With scans
        // on Monday, Tuesday and Thursday and a last look on Wednesday, Tuesday's is compared with
        // Thursday's.
        for (const history::ScanInfo &scan : scans.value) {
            if (scan.takenAt <= lastOpen)
                before = &scan;
        }
        // Without a scan from before the last look there is nothing to compare the latest one
        // with.
        if (!before)
            continue;
        const CategorySales sales = salesOf(store.compare(before->id, latest.id, latest.includePrivate));
        sold += sales.sales;
        newWorks += sales.newWorks;
        rising << sales.rising;
    }
    // Each category's list came sorted, but joined end to end they are not.
    sortMostFirst(rising);
    QStringList parts;
    if (sold > 0)
        parts << counted(sold, u"sale"_s, u"sales"_s);
    if (newWorks > 0)
        parts << counted(newWorks, u"new work"_s, u"new works"_s);
    // Cut to three before worksText(), so the count agrees with the names and no "more" follows:
    // five rising works give "3 works rising fastest: A, B, C".
    const qsizetype risingShown = std::min<qsizetype>(rising.size(), 3);
    if (risingShown > 0) {
        parts << u"%1 rising fastest: %2"_s.arg(
            counted(risingShown, u"work"_s, u"works"_s), worksText(rising.mid(0, risingShown), false));
    }
    if (parts.isEmpty())
        return {};
    return u"Since %1: %2"_s.arg(dayWord(lastOpen.date(), now.date()), parts.join(u", "_s));
}

} // namespace session
