// SPDX-License-Identifier: MIT
#include "historychart.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QEvent>
#include <QFont>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QMouseEvent>
#include <QPen>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace history;

namespace {

// Draws a category's figures over its scans, and those of the selected works in a second chart, as
// lines of totals or as bars of gains per day. categorySeries and spansPerDay prepare the numbers;
// show clears both charts, builds them anew and records what it drew in m_categoryDrawn and
// m_worksDrawn. The tooltips of tipAt and the table of fillFigures read those records, not the
// chart series. Times on the axes are milliseconds since the epoch, held as doubles.
constexpr qint64 kHourMs = 60LL * 60 * 1000;
constexpr qint64 kDayMs = 24 * kHourMs;
constexpr int kMaxTicks = 7;
// How near the pointer must come to a point for its tooltip, in pixels; the tooltip stays while the
// pointer rests that near.
constexpr int kNearPx = 8;
// A tooltip stays while the pointer rests in its place, not for a time.
constexpr int kTipMs = 60 * 60 * 1000;

const QColor kCategoryColour(0x1f, 0x77, 0xb4);
// The works' colours, apart from the category's.
const QList<QColor> kWorkColours = {QColor(0xff, 0x7f, 0x0e), QColor(0x2c, 0xa0, 0x2c),
    QColor(0xd6, 0x27, 0x28), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2),
    QColor(0x7f, 0x7f, 0x7f), QColor(0xbc, 0xbd, 0x22), QColor(0x17, 0xbe, 0xcf)};

// Present-day epoch milliseconds, about 1.7e12, are far below 2^53, so a double holds them
// exactly.
QList<QPointF> totals(const QList<HistoryChart::Count> &counts)
{
    QList<QPointF> out;
    for (const HistoryChart::Count &c : counts)
        out.append({double(c.at.toMSecsSinceEpoch()), double(c.value)});
    return out;
}

// Goes from axis values to chart, scene and then viewport pixels, the coordinates mouse positions
// come in. No series is named, as the series of one chart share its two axes.
QPointF toViewport(const QChartView *view, QChart *chart, const QPointF &value)
{
    return QPointF(view->mapFromScene(chart->mapToScene(chart->mapToPosition(value))));
}

} // namespace

HistoryChart::HistoryChart(QChartView *categoryView, QChartView *worksView, QObject *parent)
    : QObject(parent)
    , m_categoryView(categoryView)
    , m_worksView(worksView)
{
    m_figures = new QStandardItemModel(0, 3, this);
    m_figures->setHorizontalHeaderLabels({u"Series"_s, u"When"_s, u"Value"_s});
    for (QChartView *v : {m_categoryView, m_worksView}) {
        QChart *c = v->chart();
        c->legend()->setAlignment(Qt::AlignTop);
        // The axes' counts with the user's digit grouping ("12,345").
        c->setLocalizeNumbers(true);
        c->setLocale(QLocale());
        // Room for the plots: the tab is small beside what a chart keeps around itself by default.
        c->setMargins(QMargins(6, 4, 6, 4));
        c->layout()->setContentsMargins(0, 0, 0, 0);
        c->setBackgroundRoundness(0);
        QFont title = c->titleFont();
        title.setPointSizeF(title.pointSizeF() * 0.9);
        c->setTitleFont(title);
        // Without tracking, moves arrive only while a button is held, and eventFilter could show
        // no tooltip on hovering.
        v->viewport()->setMouseTracking(true);
        v->viewport()->installEventFilter(this);
        // The two plots start at one place, so their time axes are one.
        connect(c, &QChart::plotAreaChanged, this, [this] { alignPlotAreas(); });
    }
    // Read once, after the margins are set: alignPlotAreas adds to this base, not to the current
    // margin, so repeated runs do not add up.
    m_baseLeftMargin = chart()->margins().left();
    // The category's chart names its one series in its title.
    chart()->legend()->hide();
    m_worksView->hide();
}

QChart *HistoryChart::chart() const
{
    return m_categoryView->chart();
}

QChart *HistoryChart::worksChart() const
{
    return m_worksView->chart();
}

// Each pair of neighbouring counts becomes one span whose gain is scaled to a day: 10 more after
// 12 hours is 20 per day. A falling count gives a negative rate, and fewer than two counts give an
// empty list.
QList<HistoryChart::Span> HistoryChart::spansPerDay(const QList<Count> &oldestFirst)
{
    QList<Span> out;
    for (qsizetype i = 1; i < oldestFirst.size(); ++i) {
        const Count &before = oldestFirst.at(i - 1);
        const Count &after = oldestFirst.at(i);
        const qint64 ms = before.at.msecsTo(after.at);
        // Scaling a short gap to a day inflates it: one view in a minute would read as 1,440 per
        // day. This also keeps a zero or negative gap out of the division.
        if (ms < kHourMs)
            continue;
        out.append({double(before.at.toMSecsSinceEpoch()), double(after.at.toMSecsSinceEpoch()),
            double(after.value - before.value) * double(kDayMs) / double(ms)});
    }
    return out;
}

QString HistoryChart::tickFormat(const QDateTime &first, qint64 spanMs)
{
    const QDateTime local = first.toLocalTime();
    // Compares local dates, not the length of the span: 23:00 to 01:00 is two hours but two dates,
    // so it gets the format with the day.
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
    // The limits of 3 and 92 days are those of tickFormat; change them together, or ticks come
    // closer than their labels can tell apart.
    if (spanMs > 92 * kDayMs)
        unit = 31 * kDayMs;
    else if (spanMs > 3 * kDayMs)
        unit = kDayMs;
    // The added 1 is the tick at the start: 5 days give 6 ticks, 120 days give 120 / 31 + 1 = 4,
    // and 30 days would give 31 but stop at 7. Two is the least, one for each end.
    return int(std::clamp<qint64>(spanMs / unit + 1, 2, kMaxTicks));
}

// Widens the values to round steps. Whole numbers from 3 to 47 without zero: a quarter of the
// distance is 11, which rounds up to a step of 20, so the axis runs from 0 to 60 with 4 ticks.
HistoryChart::ValueRange HistoryChart::valueRange(double low, double high, bool withZero, bool wholeNumbers)
{
    if (high < low)
        std::swap(low, high);
    if (withZero) {
        low = std::min(low, 0.0);
        high = std::max(high, 0.0);
    }
    // An infinite or NaN bound would spoil the logarithm and the step below, so the default range
    // is returned.
    if (!std::isfinite(low) || !std::isfinite(high))
        return {};
    if (high == low) {
        // One value: a step either side of it (above zero only, for a count of none).
        if (withZero && high == 0)
            high = 1;
        else {
            // A lone total of 100 gets a pad of 5 and an axis from 95 to 105. For a total of 4, 5%
            // would be 0.2, so the pad is a whole 1 instead.
            const double pad = std::max(std::abs(high) * 0.05, wholeNumbers ? 1.0 : 0.1);
            low -= withZero && low == 0 ? 0 : pad;
            high += withZero && high == 0 ? 0 : pad;
        }
    }
    // About four steps of 1, 2 or 5 times a power of ten.
    const double raw = (high - low) / 4;
    // `raw` is above zero here, since equal bounds were moved apart above; log10 needs that. For
    // 11 the magnitude is 10 and the residual 1.1, which takes the step factor 2.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double residual = raw / magnitude;
    double step = (residual <= 1 ? 1 : residual <= 2 ? 2 : residual <= 5 ? 5 : 10) * magnitude;
    // Counts have no halves: from 0 to 1 the step would be 0.5, and this raises it to 1.
    if (wholeNumbers)
        step = std::max(step, 1.0);
    ValueRange r;
    r.low = std::floor(low / step) * step;
    r.high = std::ceil(high / step) * step;
    // Leaves at least one step, so the axis gets two ticks or more.
    if (r.high <= r.low)
        r.high = r.low + step;
    r.ticks = int(std::lround((r.high - r.low) / step)) + 1;
    // A step of 0.5 needs 1 decimal and one of 0.05 needs 2. The small 1e-9 keeps a logarithm that
    // lands a hair above a whole number, as may happen for 0.1, from asking for one decimal too
    // many.
    r.decimals = step >= 1 ? 0 : int(std::ceil(-std::log10(step) - 1e-9));
    return r;
}

QString HistoryChart::pointText(const QString &seriesName, const QPointF &point, bool perDay)
{
    const QLocale locale;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(point.x()));
    // Totals are whole counts carried as doubles, so they are shown without decimals; rates get
    // two.
    const QString value = perDay ? locale.toString(point.y(), 'f', 2) : locale.toString(qint64(point.y()));
    return u"%1\n%2: %3"_s.arg(seriesName, locale.toString(at, QLocale::ShortFormat), value);
}

QString HistoryChart::legendLabel(const QString &name)
{
    constexpr qsizetype kMaxChars = 40;
    if (name.size() <= kMaxChars)
        return name;
    // 19 characters from each end and the ellipsis make 39. Keeping the end as well as the start
    // helps to tell apart long titles that begin alike.
    constexpr qsizetype kHalf = (kMaxChars - 1) / 2;
    return name.left(kHalf) + u'\u2026' + name.right(kHalf);
}

// "/works/123/edit" gives "123". An address without such a part gives an empty string, and
// workLabel then shows the title alone.
QString HistoryChart::workNumber(const QString &address)
{
    static const QRegularExpression number(u"/works/(\\d+)"_s);
    return number.match(address).captured(1);
}

QString HistoryChart::workLabel(const QString &title, const QString &address, bool withNumber)
{
    const QString number = withNumber ? workNumber(address) : QString();
    return number.isEmpty() ? title : u"%1 (%2)"_s.arg(title, number);
}

// Works that already have a colour claim it in the first pass, before new ones choose in the
// second, so a work keeps its colour while others join or leave the selection.
void HistoryChart::assignColours(const QList<Work> &works)
{
    QHash<QString, QColor> kept;
    for (const Work &w : works) {
        if (m_colours.contains(w.address))
            kept.insert(w.address, m_colours.value(w.address));
    }
    for (const Work &w : works) {
        if (kept.contains(w.address))
            continue;
        // Used when no colour is free: with nine taken, the tenth work gets the one at 9 % 9 = 0
        // again. Otherwise the loop below puts the first free colour in its place.
        QColor colour = kWorkColours.at(kept.size() % kWorkColours.size());
        for (const QColor &c : kWorkColours) {
            if (std::find(kept.cbegin(), kept.cend(), c) == kept.cend()) {
                colour = c;
                break;
            }
        }
        kept.insert(w.address, colour);
    }
    // Works no longer selected drop out here, which frees their colours for the next call.
    m_colours = kept;
}

// Empties a chart for show to build again. Removing the series deletes them, so the axes have
// nothing attached when they are deleted in turn.
void HistoryChart::clear(QChart *c)
{
    c->removeAllSeries();
    // A removed axis is handed back, not deleted.
    const QList<QAbstractAxis *> oldAxes = c->axes();
    for (QAbstractAxis *axis : oldAxes) {
        c->removeAxis(axis);
        delete axis;
    }
    c->setTitle(QString());
}

// Call this and addValueAxis before addLine or addBars: those attach a series to the axes the
// chart has at that moment. The chart owns the axis once it is added.
void HistoryChart::addTimeAxis(QChart *c, qint64 first, qint64 last)
{
    auto *time = new QDateTimeAxis;
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(first);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(last);
    time->setRange(from, to);
    time->setFormat(tickFormat(from, from.msecsTo(to)));
    time->setTickCount(tickCount(from.msecsTo(to)));
    c->addAxis(time, Qt::AlignBottom);
}

QValueAxis *HistoryChart::addValueAxis(QChart *c, const QString &title, const ValueRange &range)
{
    auto *axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setRange(range.low, range.high);
    axis->setTickCount(range.ticks);
    // A printf format with the decimals filled in: 1 gives "%.1f", so neighbouring ticks of a step
    // of 0.5 read differently.
    axis->setLabelFormat(u"%.%1f"_s.arg(range.decimals));
    c->addAxis(axis, Qt::AlignLeft);
    return axis;
}

void HistoryChart::addLine(QChart *c, const QString &name, const QList<QPointF> &points, const QColor &colour)
{
    auto *series = new QLineSeries;
    series->setName(name);
    series->append(points);
    series->setPointsVisible(true);
    QPen pen(colour);
    pen.setWidthF(2);
    series->setPen(pen);
    c->addSeries(series);
    // An axis can be attached only once the series is in the chart; unattached, the line would not
    // be scaled to the time and value axes.
    const QList<QAbstractAxis *> axes = c->axes();
    for (QAbstractAxis *axis : axes)
        series->attachAxis(axis);
}

void HistoryChart::addBars(QChart *c, const QString &name, const QList<Span> &spans, int slot, int shares,
    const QColor &colour, QList<Drawn> *drawn)
{
    // One area whose outline goes up and down again at each bar, over a line at zero.
    auto *upper = new QLineSeries;
    auto *lower = new QLineSeries;
    Drawn d;
    d.name = name;
    d.spans = spans;
    d.perDay = true;
    for (const Span &s : spans) {
        // Works share each span side by side: with 3 shares, slot 1 of a 24-hour span is drawn
        // from hour 8 to hour 16.
        const double width = (s.to - s.from) / shares;
        const double from = s.from + width * slot;
        const double to = from + width;
        // Up from zero, across and down again. As each bar ends at zero, a stretch between two
        // spans stays flat instead of sloping from one bar to the next.
        upper->append({{from, 0}, {from, s.perDay}, {to, s.perDay}, {to, 0}});
        d.barFrom.append(from);
        d.barTo.append(to);
    }
    if (!spans.isEmpty()) {
        lower->append(spans.constFirst().from, 0);
        lower->append(spans.constLast().to, 0);
    }
    auto *series = new QAreaSeries(upper, lower);
    // As children of the area, both lines are deleted with it when clear removes the series.
    upper->setParent(series);
    lower->setParent(series);
    series->setName(name);
    series->setColor(colour);
    // A thin line of the background between bars that touch.
    series->setPen(QPen(c->backgroundBrush().color(), 1));
    c->addSeries(series);
    const QList<QAbstractAxis *> axes = c->axes();
    for (QAbstractAxis *axis : axes)
        series->attachAxis(axis);
    drawn->append(d);
}

// Views and sales come from totalsSeries, which brings its own gains; for the other measures the
// totals are taken from `sums` and the gains are worked out by spansPerDay.
HistoryChart::CategorySeries HistoryChart::categorySeries(
    const QList<ScanInfo> &oldestFirst, bool withPrivate, Measure measure, const QList<ScanSums> &sums)
{
    CategorySeries category;
    if (measure != Measure::Views && measure != Measure::Sales) {
        for (const ScanSums &s : sums)
            category.totals.append({s.takenAt, s.count(measure)});
        category.gains = spansPerDay(category.totals);
        return category;
    }
    const bool views = measure == Measure::Views;
    const QList<TotalsPoint> points = totalsSeries(oldestFirst, withPrivate);
    for (qsizetype i = 0; i < points.size(); ++i) {
        const TotalsPoint &p = points.at(i);
        category.totals.append({p.takenAt, views ? p.views : p.sales});
        const std::optional<qint64> gain = views ? p.viewsGain : p.salesGain;
        // The first point has no scan before it to measure from, and a point without a gain gets
        // no bar, though its total is kept.
        if (i == 0 || !gain)
            continue;
        const qint64 ms = points.at(i - 1).takenAt.msecsTo(p.takenAt);
        // The same least gap as in spansPerDay; change both together, or the measures would leave
        // out different spans.
        if (ms < kHourMs)
            continue;
        category.gains.append({double(points.at(i - 1).takenAt.toMSecsSinceEpoch()),
            double(p.takenAt.toMSecsSinceEpoch()), double(*gain) * double(kDayMs) / double(ms)});
    }
    return category;
}

void HistoryChart::show(const QList<ScanInfo> &oldestFirst, const QString &categoryName,
    const CategorySeries &category, const QList<Work> &works)
{
    QChart *c = chart();
    QChart *w = worksChart();
    clear(c);
    clear(w);
    m_categoryDrawn.clear();
    m_worksDrawn.clear();
    // Whatever is drawn below, the table says the same when this returns.
    const auto figures = qScopeGuard([this] { fillFigures(); });
    assignColours(works);
    m_worksView->setVisible(!works.isEmpty() && oldestFirst.size() >= 2);
    // One scan makes neither a line nor a span. Both charts stay empty, and the guard above still
    // empties the table.
    if (oldestFirst.size() < 2)
        return;
    const bool perDay = m_view == View::Gains;
    const QString caption = measureCaption(m_measure);
    const QString word = measureWord(m_measure);
    const qint64 first = oldestFirst.constFirst().takenAt.toMSecsSinceEpoch();
    qint64 last = oldestFirst.constLast().takenAt.toMSecsSinceEpoch();
    // Scans at one moment: an hour on, so the axis has a width.
    if (last <= first)
        last = first + kHourMs;

    // Bars stand on zero and may hang below it, so gains include it; totals are fitted to their
    // own range, as growth on a large total would look flat from zero. An empty list gives an axis
    // from 0 to 1.
    const auto rangeOf = [perDay](const QList<double> &values) {
        if (values.isEmpty())
            return valueRange(0, 0, true, !perDay);
        const auto [low, high] = std::minmax_element(values.cbegin(), values.cend());
        return valueRange(*low, *high, perDay, !perDay);
    };

    // The category.
    addTimeAxis(c, first, last);
    QList<double> values;
    QList<QPointF> points;
    if (perDay) {
        for (const Span &s : category.gains)
            values.append(s.perDay);
    } else {
        points = totals(category.totals);
        for (const QPointF &p : std::as_const(points))
            values.append(p.y());
    }
    addValueAxis(c, perDay ? caption + u" per day"_s : caption, rangeOf(values));
    if (perDay) {
        c->setTitle(u"%1: %2 gained per day"_s.arg(categoryName, word));
        addBars(
            c, u"%1 gained per day"_s.arg(caption), category.gains, 0, 1, kCategoryColour, &m_categoryDrawn);
    } else {
        c->setTitle(u"%1: total %2 per scan"_s.arg(categoryName, word));
        addLine(c, u"Total %1"_s.arg(word), points, kCategoryColour);
        m_categoryDrawn.append({u"Total %1"_s.arg(word), points, {}, {}, {}, false});
    }
    if (works.isEmpty())
        return;

    // The selected works, on one axis of their own.
    addTimeAxis(w, first, last);
    // All works' figures are gathered before anything is drawn, because the one value axis must
    // span the smallest and largest of them all.
    QList<QList<QPointF>> workTotals;
    QList<QList<Span>> workGains;
    values.clear();
    for (const Work &work : works) {
        QList<Count> counts;
        for (const WorkPoint &p : work.points) {
            // Comments are the last branch, taken by whatever the other three do not name, so a
            // new Measure needs a branch of its own here.
            const qint64 n = m_measure == Measure::Views ? p.views
                : m_measure == Measure::Sales            ? p.sales
                : m_measure == Measure::Favourites       ? p.favourites
                                                         : p.comments;
            counts.append({p.takenAt, n});
        }
        if (perDay) {
            workGains.append(spansPerDay(counts));
            for (const Span &s : workGains.constLast())
                values.append(s.perDay);
        } else {
            workTotals.append(totals(counts));
            for (const QPointF &p : workTotals.constLast())
                values.append(p.y());
        }
    }
    addValueAxis(w, perDay ? caption + u" per day"_s : caption, rangeOf(values));
    const QString whose = works.size() == 1 ? u"The selected work"_s : u"The selected works"_s;
    w->setTitle(perDay ? u"%1: %2 gained per day"_s.arg(whose, word) : u"%1: %2 per scan"_s.arg(whose, word));
    for (qsizetype i = 0; i < works.size(); ++i) {
        const Work &work = works.at(i);
        const QColor colour = m_colours.value(work.address);
        if (perDay) {
            addBars(w, work.label, workGains.at(i), int(i), int(works.size()), colour, &m_worksDrawn);
        } else {
            addLine(w, work.label, workTotals.at(i), colour);
            m_worksDrawn.append({work.label, workTotals.at(i), {}, {}, {}, false});
        }
        // The series just added is the last one. It keeps the full name; the marker shows the
        // shortened label and gives the full one while hovered.
        const QList<QLegendMarker *> markers = w->legend()->markers(w->series().constLast());
        for (QLegendMarker *marker : markers) {
            marker->setLabel(legendLabel(work.label));
            // A copy for the lambda, which runs long after `works` may be gone.
            const QString name = work.label;
            connect(marker, &QLegendMarker::hovered, this, [this, name](bool state) {
                if (state)
                    QToolTip::showText(QCursor::pos(), name, m_worksView);
                else
                    QToolTip::hideText();
            });
        }
    }
}

HistoryChart::Tip HistoryChart::tipAt(const QChartView *view, const QPoint &viewportPos) const
{
    const QList<Drawn> &drawn = view == m_categoryView ? m_categoryDrawn : m_worksDrawn;
    QChart *c = view->chart();
    if (drawn.isEmpty() || c->series().isEmpty())
        return {};
    const QLocale locale;
    const QPointF at(viewportPos);
    Tip best;
    // Distances must be smaller than this, so beyond the near zone nothing is found, and of two
    // points equally near the first drawn wins.
    double bestDistance = kNearPx + 1;
    for (const Drawn &d : drawn) {
        if (d.perDay) {
            for (qsizetype i = 0; i < d.spans.size(); ++i) {
                const Span &s = d.spans.at(i);
                // Pixels count downwards and a negative gain hangs below zero, so the corners may
                // come in either order; normalized() sorts them. Two pixels more above and below
                // give a bar of zero gain a height the pointer can hit.
                const QRectF bar = QRectF(
                    toViewport(view, c, {d.barFrom.at(i), s.perDay}), toViewport(view, c, {d.barTo.at(i), 0}))
                                       .normalized()
                                       .adjusted(0, -2, 0, 2);
                if (!bar.contains(at))
                    continue;
                // The text names the whole span between two scans, though a work's bar covers just
                // its share of it.
                const QDateTime from = QDateTime::fromMSecsSinceEpoch(qint64(s.from));
                const QDateTime to = QDateTime::fromMSecsSinceEpoch(qint64(s.to));
                return {u"%1\n%2 to %3: %4"_s.arg(d.name, locale.toString(from, QLocale::ShortFormat),
                            locale.toString(to, QLocale::ShortFormat), locale.toString(s.perDay, 'f', 2)),
                    bar.toAlignedRect()};
            }
            continue;
        }
        for (const QPointF &p : d.points) {
            const QPointF shown = toViewport(view, c, p);
            const double distance = std::hypot(shown.x() - at.x(), shown.y() - at.y());
            if (distance < bestDistance) {
                bestDistance = distance;
                best = {pointText(d.name, p, false),
                    QRect(shown.toPoint() - QPoint(kNearPx, kNearPx), QSize(2 * kNearPx, 2 * kNearPx))};
            }
        }
    }
    return best;
}

bool HistoryChart::eventFilter(QObject *watched, QEvent *event)
{
    QChartView *view = watched == m_categoryView->viewport() ? m_categoryView
        : watched == m_worksView->viewport()                 ? m_worksView
                                                             : nullptr;
    if (view && event->type() == QEvent::MouseMove) {
        const auto *move = static_cast<QMouseEvent *>(event);
        const Tip tip = tipAt(view, move->position().toPoint());
        if (tip.text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(
                move->globalPosition().toPoint(), tip.text, view->viewport(), tip.rect, kTipMs);
    }
    // The base returns false, so the move still reaches the chart view.
    return QObject::eventFilter(watched, event);
}

void HistoryChart::alignPlotAreas()
{
    // Setting a margin moves the plot area, whose signal calls this method again; the flag stops
    // that nested run.
    if (m_aligning)
        return;
    m_aligning = true;
    // The plot of each chart starts where the wider of the two value axes leaves room; what lies left
    // of a plot beyond its margin is its axis.
    QChart *charts[] = {chart(), worksChart()};
    // A hidden works chart keeps an old plot area, so it must not push the category's plot aside.
    const bool both = m_worksView->isVisible();
    qreal axis[2];
    for (int i = 0; i < 2; ++i)
        axis[i] = charts[i]->plotArea().left() - charts[i]->margins().left();
    const qreal widest = both ? std::max(axis[0], axis[1]) : axis[0];
    for (int i = 0; i < (both ? 2 : 1); ++i) {
        QMargins m = charts[i]->margins();
        // With a base margin of 6 and axes 40 and 52 wide, the first chart gets 6 + 12 = 18 and
        // the second 6, and both plots start at 58.
        m.setLeft(m_baseLeftMargin + int(std::ceil(widest - axis[i])));
        // Unchanged margins are not set again, so a run that finds the plots aligned causes no new
        // layout.
        if (m != charts[i]->margins())
            charts[i]->setMargins(m);
    }
    m_aligning = false;
}

void HistoryChart::fillFigures()
{
    // Removes the rows alone; clear() of the model would take the column headers too.
    m_figures->removeRows(0, m_figures->rowCount());
    const QLocale locale;
    const auto when = [&locale](double ms) {
        return locale.toString(QDateTime::fromMSecsSinceEpoch(qint64(ms)), QLocale::ShortFormat);
    };
    const auto cell = [](const QString &text) {
        auto *item = new QStandardItem(text);
        item->setEditable(false);
        return item;
    };
    // The category's rows come first, then the works in their drawn order. A line has points and
    // no spans, a bar series the reverse, so one of the two loops below adds nothing.
    for (const QList<Drawn> *drawn : {&m_categoryDrawn, &m_worksDrawn}) {
        for (const Drawn &d : *drawn) {
            for (const QPointF &p : d.points)
                m_figures->appendRow({cell(d.name), cell(when(p.x())), cell(locale.toString(qint64(p.y())))});
            for (const Span &s : d.spans)
                m_figures->appendRow({cell(d.name), cell(u"%1 \u2013 %2"_s.arg(when(s.from), when(s.to))),
                    cell(locale.toString(s.perDay, 'f', 2) + u" per day"_s)});
        }
    }
}
