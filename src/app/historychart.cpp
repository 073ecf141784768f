// SPDX-License-Identifier: MIT
#include "historychart.h"

#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateTimeAxis>
#include <QFontMetrics>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QPen>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace history;

namespace {

// Turns the counts of scans into chart series, drawn anew at each show(). That call clears the old
// series and axes, settles the works' colours, builds point lists holding either plain counts or
// gains per day, and passes them to addSeries() with one shared time axis and separate count axes
// for totals and works. The x of a point is in milliseconds since the epoch throughout. A change
// by setView() shows at the next show(), and m_colours carries the works' colours from one drawing
// to the next.
constexpr qint64 kHourMs = 60LL * 60 * 1000;
constexpr qint64 kDayMs = 24 * kHourMs;
constexpr int kMaxTicks = 7;

// Used for the totals' lines and for the lines of their axes, which ties a series to its scale.
const QColor kTotalViews(0x1f, 0x77, 0xb4);
const QColor kTotalSales(0xff, 0x7f, 0x0e);
// The works' colours, apart from the totals'.
const QList<QColor> kWorkColours = {QColor(0x2c, 0xa0, 0x2c), QColor(0xd6, 0x27, 0x28),
    QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f),
    QColor(0xbc, 0xbd, 0x22), QColor(0x17, 0xbe, 0xcf)};

QValueAxis *countAxis(const QString &title, const QList<QPointF> &points, bool perDay)
{
    // The range takes in 0 to 1 at the least, so an empty or all-zero list still gives an axis
    // with a height; a loss pulls the lower end below 0.
    double low = 0, high = 1;
    for (const QPointF &p : points) {
        low = std::min(low, p.y());
        high = std::max(high, p.y());
    }
    auto *axis = new QValueAxis;
    axis->setTitleText(title);
    // Headroom of 5%: counts up to 200 give a top of 210, which applyNiceNumbers() may then widen
    // to round ticks.
    axis->setRange(low, high + (high - low) * 0.05);
    axis->applyNiceNumbers();
    // Small rates need the decimal: ticks at 0.5 and 1.0 would otherwise be rounded to whole
    // numbers and could repeat.
    axis->setLabelFormat(perDay && high - low < 10 ? u"%.1f"_s : u"%.0f"_s);
    return axis;
}

QList<QPointF> totals(const QList<HistoryChart::Count> &counts)
{
    QList<QPointF> out;
    // A double holds these milliseconds exactly, so the tooltips can turn x back into the time of
    // the scan.
    for (const HistoryChart::Count &c : counts)
        out.append({double(c.at.toMSecsSinceEpoch()), double(c.value)});
    return out;
}

} // namespace

HistoryChart::HistoryChart(QChartView *view, QObject *parent)
    : QObject(parent)
    , m_chartView(view)
{
    QChart *c = chart();
    c->legend()->setAlignment(Qt::AlignBottom);
    // The axes' counts with the user's digit grouping ("12,345").
    c->setLocalizeNumbers(true);
    c->setLocale(QLocale());
}

QChart *HistoryChart::chart() const
{
    return m_chartView->chart();
}

QList<QPointF> HistoryChart::gainsPerDay(const QList<Count> &oldestFirst, QList<double> *starts)
{
    QList<QPointF> out;
    // A point needs two neighbouring counts, so an empty list or a single count gives none.
    for (qsizetype i = 1; i < oldestFirst.size(); ++i) {
        const Count &before = oldestFirst.at(i - 1);
        const Count &after = oldestFirst.at(i);
        const qint64 ms = before.at.msecsTo(after.at);
        // This also keeps the division below from a time of zero, and leaves out counts that are
        // out of order.
        if (ms < kHourMs)
            continue;
        // A rise of 30 over 12 hours is 30 / 0.5 = 60 per day; a fall gives a negative rate.
        const double days = double(ms) / double(kDayMs);
        out.append({double(after.at.toMSecsSinceEpoch()), double(after.value - before.value) / days});
        // Appended only along with a point, so starts and points match by index, as addSeries()
        // needs.
        if (starts)
            starts->append(double(before.at.toMSecsSinceEpoch()));
    }
    return out;
}

QString HistoryChart::tickFormat(const QDateTime &first, qint64 spanMs)
{
    const QDateTime local = first.toLocalTime();
    // Compares local dates, not the length of the span: two hours from 23:00 cross midnight, and
    // their ticks need the date.
    if (local.date() == local.addMSecs(spanMs).date())
        return u"HH:mm"_s;
    if (spanMs <= 3 * kDayMs)
        return u"d MMM HH:mm"_s;
    if (spanMs <= 92 * kDayMs)
        return u"d MMM"_s;
    return u"MMM yyyy"_s;
}

int HistoryChart::tickCount(qint64 spanMs)
{
    // Ticks at least one unit of their label apart, so no two read the same.
    qint64 unit = 60LL * 1000;
    // The limits of 92 and 3 days are those of tickFormat(); change them together, or the ticks no
    // longer fit their labels.
    if (spanMs > 92 * kDayMs)
        unit = 31 * kDayMs;
    else if (spanMs > 3 * kDayMs)
        unit = kDayMs;
    // Five days give 5 + 1 = 6 ticks and ten days are held to 7. A span shorter than its unit
    // still gets 2, one for each end of the axis.
    return int(std::clamp<qint64>(spanMs / unit + 1, 2, kMaxTicks));
}

QString HistoryChart::pointText(const QString &seriesName, const QPointF &point, bool perDay)
{
    const QLocale locale;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(point.x()));
    // A total is a whole count kept as a double, so it goes back to an integer; a rate shows two
    // decimals.
    const QString value = perDay ? locale.toString(point.y(), 'f', 2) : locale.toString(qint64(point.y()));
    return u"%1\n%2: %3"_s.arg(seriesName, locale.toString(at, QLocale::ShortFormat), value);
}

QString HistoryChart::legendLabel(const QString &name)
{
    constexpr qsizetype kMaxChars = 40;
    if (name.size() <= kMaxChars)
        return name;
    // (40 - 1) / 2 = 19, so a long name becomes 19 characters, the ellipsis and 19 more: 39 in
    // all.
    constexpr qsizetype kHalf = (kMaxChars - 1) / 2;
    return name.left(kHalf) + u'\u2026' + name.right(kHalf);
}

void HistoryChart::assignColours(const QList<Work> &works)
{
    // Known works are collected first, so a new work listed ahead of them cannot take a colour
    // already in use.
    QHash<QString, QColor> kept;
    for (const Work &w : works) {
        if (m_colours.contains(w.address))
            kept.insert(w.address, m_colours.value(w.address));
    }
    for (const Work &w : works) {
        if (kept.contains(w.address))
            continue;
        // Stands only when all eight colours are taken: the ninth work gets 8 % 8 = 0, the first
        // colour again.
        QColor colour = kWorkColours.at(kept.size() % kWorkColours.size());
        for (const QColor &c : kWorkColours) {
            if (std::find(kept.cbegin(), kept.cend(), c) == kept.cend()) {
                colour = c;
                break;
            }
        }
        kept.insert(w.address, colour);
    }
    // Works no longer shown drop out here, which frees their colours for others.
    m_colours = kept;
}

void HistoryChart::addSeries(const QString &name, const QList<QPointF> &points, const QColor &colour,
    bool dashed, bool perDay, const QList<double> &starts, const QList<QAbstractAxis *> &axes, bool elide)
{
    auto *series = new QLineSeries;
    series->setName(name);
    // A gain per day holds from one scan to the next: drawn as a level over that time, so even two scans
    // show a line, and the rises and falls read as steps.
    QList<QPointF> drawn;
    // Runs parallel to the drawn points, one text for each, so the hover handler can look it up by
    // index.
    QStringList tips;
    const QLocale locale;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QPointF &p = points.at(i);
        // A rate of 60 from Monday to Tuesday becomes (Mon, 60) and (Tue, 60); a following 20
        // starts at (Tue, 20), which draws the step. Both ends carry the same tip.
        if (perDay && i < starts.size()) {
            const QDateTime from = QDateTime::fromMSecsSinceEpoch(qint64(starts.at(i)));
            const QDateTime to = QDateTime::fromMSecsSinceEpoch(qint64(p.x()));
            const QString tip = u"%1\n%2 to %3: %4"_s.arg(name, locale.toString(from, QLocale::ShortFormat),
                locale.toString(to, QLocale::ShortFormat), locale.toString(p.y(), 'f', 2));
            drawn.append({starts.at(i), p.y()});
            tips.append(tip);
            drawn.append(p);
            tips.append(tip);
        } else {
            drawn.append(p);
            tips.append(pointText(name, p, perDay));
        }
    }
    series->append(drawn);
    series->setPointsVisible(true);
    QPen pen(colour);
    pen.setWidthF(2);
    if (dashed)
        pen.setStyle(Qt::DashLine);
    series->setPen(pen);
    // The series must be in the chart before attachAxis() can work and before the legend has a
    // marker for it. The axes must be there too, so show() adds them first.
    chart()->addSeries(series);
    for (QAbstractAxis *axis : axes)
        series->attachAxis(axis);
    // Hovering shows the scan nearest the pointer, not a place between two scans.
    connect(series, &QLineSeries::hovered, this, [this, drawn, tips](const QPointF &point, bool state) {
        if (!state || drawn.isEmpty()) {
            QToolTip::hideText();
            return;
        }
        qsizetype nearest = 0;
        for (qsizetype i = 1; i < drawn.size(); ++i) {
            // Only the distance in time counts. On a tie the earlier point stays, so at a step the
            // tip is that of the interval ending there.
            if (std::abs(drawn.at(i).x() - point.x()) < std::abs(drawn.at(nearest).x() - point.x()))
                nearest = i;
        }
        QToolTip::showText(QCursor::pos(), tips.at(nearest), m_chartView);
    });
    const QList<QLegendMarker *> markers = chart()->legend()->markers(series);
    for (QLegendMarker *marker : markers) {
        // Only the label is shortened; hovering over the marker shows the full name.
        if (elide)
            marker->setLabel(legendLabel(name));
        connect(marker, &QLegendMarker::hovered, this, [this, name](bool state) {
            if (state)
                QToolTip::showText(QCursor::pos(), name, m_chartView);
            else
                QToolTip::hideText();
        });
    }
}

void HistoryChart::show(const QList<ScanInfo> &oldestFirst, bool withPrivate, const QList<Work> &works)
{
    QChart *c = chart();
    // Deletes the series, and their hover connections go with them.
    c->removeAllSeries();
    // A removed axis is handed back, not deleted.
    const QList<QAbstractAxis *> oldAxes = c->axes();
    for (QAbstractAxis *axis : oldAxes) {
        c->removeAxis(axis);
        delete axis;
    }
    // Comes before the early return, so colourOf() answers for the given works even when there are
    // no scans to draw.
    assignColours(works);
    if (oldestFirst.isEmpty())
        return;
    const bool perDay = m_view == View::Gains;

    // A scan that did not read private works counts its public ones, and a gain counts only the works
    // both scans know, so such a scan makes no jump.
    const QList<TotalsPoint> points = totalsSeries(oldestFirst, withPrivate);
    QList<Count> views, sales;
    for (const TotalsPoint &p : points) {
        views.append({p.takenAt, p.views});
        sales.append({p.takenAt, p.sales});
    }
    // Like gainsPerDay(), but takes the gain that totalsSeries() worked out instead of subtracting
    // totals; a pair without one gives no point.
    const auto gainsOf = [&points](std::optional<qint64> TotalsPoint::*gain, QList<double> *starts) {
        QList<QPointF> out;
        for (qsizetype i = 1; i < points.size(); ++i) {
            const TotalsPoint &before = points.at(i - 1);
            const TotalsPoint &after = points.at(i);
            const qint64 ms = before.takenAt.msecsTo(after.takenAt);
            if (ms < kHourMs || !(after.*gain))
                continue;
            out.append(
                {double(after.takenAt.toMSecsSinceEpoch()), double(*(after.*gain)) * kDayMs / double(ms)});
            if (starts)
                starts->append(double(before.takenAt.toMSecsSinceEpoch()));
        }
        return out;
    };
    QList<double> starts;
    // Only the views fill `starts`, yet the sales series is drawn with it too. That relies on both
    // gains being present for the same pairs of scans.
    const QList<QPointF> viewPoints = perDay ? gainsOf(&TotalsPoint::viewsGain, &starts) : totals(views);
    const QList<QPointF> salesPoints = perDay ? gainsOf(&TotalsPoint::salesGain, nullptr) : totals(sales);

    QList<QList<QPointF>> workViews, workSales;
    QList<QList<double>> workViewStarts;
    QList<QPointF> allWorkViews, allWorkSales;
    for (const Work &w : works) {
        QList<Count> v, s;
        for (const WorkPoint &p : w.points) {
            v.append({p.takenAt, p.views});
            s.append({p.takenAt, p.sales});
        }
        // The empty list goes in first because gainsPerDay() fills it in place. The work's sales
        // can share it: which pairs are skipped depends on their times alone.
        workViewStarts.append(QList<double>());
        workViews.append(perDay ? gainsPerDay(v, &workViewStarts.last()) : totals(v));
        workSales.append(perDay ? gainsPerDay(s) : totals(s));
        // Joined only to find one range that fits all the selected works.
        allWorkViews.append(workViews.constLast());
        allWorkSales.append(workSales.constLast());
    }

    auto *time = new QDateTimeAxis;
    time->setTitleText(u"Scan"_s);
    const qint64 first = oldestFirst.constFirst().takenAt.toMSecsSinceEpoch();
    const qint64 last = oldestFirst.constLast().takenAt.toMSecsSinceEpoch();
    // One scan, or scans at one moment: half a day either side, so the axis has a width.
    const qint64 pad = last > first ? 0 : kDayMs / 2;
    // A single scan at noon gives midnight to midnight: two dates one day apart, so the format is
    // "d MMM HH:mm" with 7 ticks.
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(first - pad);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(last + pad);
    time->setRange(from, to);
    time->setFormat(tickFormat(from, from.msecsTo(to)));
    time->setTickCount(tickCount(from.msecsTo(to)));
    c->addAxis(time, Qt::AlignBottom);

    auto *viewAxis = countAxis(perDay ? u"Views per day"_s : u"Views"_s, viewPoints, perDay);
    auto *salesAxis = countAxis(perDay ? u"Sales per day"_s : u"Sales"_s, salesPoints, perDay);
    viewAxis->setLinePenColor(kTotalViews);
    salesAxis->setLinePenColor(kTotalSales);
    c->addAxis(viewAxis, Qt::AlignLeft);
    c->addAxis(salesAxis, Qt::AlignRight);
    addSeries(perDay ? u"Views gained per day"_s : u"Total views"_s, viewPoints, kTotalViews, false, perDay,
        starts, {time, viewAxis}, false);
    addSeries(perDay ? u"Sales gained per day"_s : u"Total sales"_s, salesPoints, kTotalSales, true, perDay,
        starts, {time, salesAxis}, false);
    if (works.isEmpty())
        return;

    // The selected works on axes of their own, beside the totals'.
    const QString plural = works.size() == 1 ? u"the selected work"_s : u"the selected works"_s;
    auto *workViewAxis
        = countAxis((perDay ? u"Views per day of %1"_s : u"Views of %1"_s).arg(plural), allWorkViews, perDay);
    auto *workSalesAxis
        = countAxis((perDay ? u"Sales per day of %1"_s : u"Sales of %1"_s).arg(plural), allWorkSales, perDay);
    c->addAxis(workViewAxis, Qt::AlignLeft);
    c->addAxis(workSalesAxis, Qt::AlignRight);
    // A work's two series share its colour; as with the totals, views are solid and sales dashed.
    for (qsizetype i = 0; i < works.size(); ++i) {
        const Work &w = works.at(i);
        const QColor colour = m_colours.value(w.address);
        addSeries((perDay ? u"Views per day of %1"_s : u"Views of %1"_s).arg(w.title), workViews.at(i),
            colour, false, perDay, workViewStarts.at(i), {time, workViewAxis}, true);
        addSeries((perDay ? u"Sales per day of %1"_s : u"Sales of %1"_s).arg(w.title), workSales.at(i),
            colour, true, perDay, workViewStarts.at(i), {time, workSalesAxis}, true);
    }
}
