// SPDX-License-Identifier: MIT
#pragma once

#include "history/historystore.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

class QChart;
class QStandardItemModel;
class QChartView;
class QValueAxis;

// Draws the History tab's charts of one measure: the category above, the selected works below it on
// the same time axis (shown only when works are selected), each chart with one value axis, so a small
// work never lies flat under the category. The totals per scan are lines on an axis fitted to them;
// the gains per day are bars, one per span between two scans and as wide as it, from one zero line.
class HistoryChart : public QObject
{
    Q_OBJECT
public:
    enum class View { Totals, Gains };

    struct Work
    {
        QString address; // names the work across scans; its colour is kept by it
        QString label; // its title, with its number where another work shown has the same title
        QList<history::WorkPoint> points; // oldest first
    };

    // One count of one scan.
    struct Count
    {
        QDateTime at;
        qint64 value = 0;
    };

    // What was gained per day over one span between two scans (in ms since the epoch).
    struct Span
    {
        double from = 0, to = 0;
        double perDay = 0;
    };

    // The category's counts of the measure shown: its totals at each scan, and what it gained per day
    // from each scan to the next.
    struct CategorySeries
    {
        QList<Count> totals;
        QList<Span> gains;
    };

    // A value axis: its bounds, how many ticks, and the decimals that keep their labels apart.
    struct ValueRange
    {
        double low = 0, high = 1;
        int ticks = 2;
        int decimals = 0;
    };

    // `categoryView` and `worksView` show the charts and their tooltips; the charts are the views'.
    HistoryChart(QChartView *categoryView, QChartView *worksView, QObject *parent = nullptr);

    QChart *chart() const; // the category's
    QChart *worksChart() const;
    View view() const { return m_view; }
    void setView(View view) { m_view = view; }
    history::Measure measure() const { return m_measure; }
    void setMeasure(history::Measure measure) { m_measure = measure; }

    // Draws both charts again; the works' chart shows only with works. A work keeps its colour while it
    // stays shown. Fewer than two scans draw nothing: there is no change to show.
    void show(const QList<history::ScanInfo> &oldestFirst, const QString &categoryName,
        const CategorySeries &category, const QList<Work> &works);

    // The category's counts of `measure` at each scan of `oldestFirst`, and its gains per day: a scan's
    // row totals its views and sales (a gain counts only the works both scans know, so a scan without
    // private works makes no jump); the favourites and comments come from `sums` of its works.
    static CategorySeries categorySeries(const QList<history::ScanInfo> &oldestFirst, bool withPrivate,
        history::Measure measure, const QList<history::ScanSums> &sums);
    // What was gained per day from each count to the next. Counts less than an hour apart give no span:
    // a day's rate from minutes is noise.
    static QList<Span> spansPerDay(const QList<Count> &oldestFirst);
    // The date-time format of the ticks for a range of `spanMs`, and how many ticks keep their labels apart.
    static QString tickFormat(const QDateTime &first, qint64 spanMs);
    static int tickCount(qint64 spanMs);
    // Nice bounds around `low` and `high` (and zero, `withZero`), whole steps for `wholeNumbers`.
    static ValueRange valueRange(double low, double high, bool withZero, bool wholeNumbers);
    // What hovering a point shows: its series, its date and its value.
    static QString pointText(const QString &seriesName, const QPointF &point, bool perDay);
    // A series name fitted into the legend: elided in the middle, so a title's start and end stay.
    static QString legendLabel(const QString &name);
    // The work's number in its address ("1046" of ".../works/1046-letter-from-the-lighthouse"); empty
    // for an address without one.
    static QString workNumber(const QString &address);
    // "Letter from the Lighthouse (1046)" when `withNumber`, the title alone otherwise.
    static QString workLabel(const QString &title, const QString &address, bool withNumber);

    // What a tooltip shows where the pointer is in `view`'s viewport, and the rect it stays in; an empty
    // text where there is nothing under the pointer.
    struct Tip
    {
        QString text;
        QRect rect;
    };
    Tip tipAt(const QChartView *view, const QPoint &viewportPos) const;

    // The figures both charts draw, as a table a keyboard and a screen reader reach: "Series", "When"
    // (a scan's date and time, or the span between two scans), "Value"; one row a point or a bar.
    QStandardItemModel *figures() const { return m_figures; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What one chart shows, for its tooltips.
    struct Drawn
    {
        QString name;
        QList<QPointF> points; // totals
        QList<Span> spans; // gains, drawn as bars
        QList<double> barFrom, barTo; // each span's bar (a work's share of the span)
        bool perDay = false;
    };
    void clear(QChart *chart);
    void assignColours(const QList<Work> &works);
    void addTimeAxis(QChart *chart, qint64 first, qint64 last);
    QValueAxis *addValueAxis(QChart *chart, const QString &title, const ValueRange &range);
    void addLine(QChart *chart, const QString &name, const QList<QPointF> &points, const QColor &colour);
    void addBars(QChart *chart, const QString &name, const QList<Span> &spans, int slot, int shares,
        const QColor &colour, QList<Drawn> *drawn);
    void alignPlotAreas();

    QChartView *m_categoryView = nullptr;
    QChartView *m_worksView = nullptr;
    View m_view = View::Totals;
    history::Measure m_measure = history::Measure::Views;
    QHash<QString, QColor> m_colours;
    void fillFigures();

    QList<Drawn> m_categoryDrawn, m_worksDrawn;
    QStandardItemModel *m_figures = nullptr;
    bool m_aligning = false;
    int m_baseLeftMargin = 0;
};
