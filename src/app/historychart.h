// SPDX-License-Identifier: MIT
#pragma once

#include "history/historystore.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

class QAbstractAxis;
class QChart;
class QChartView;

// Draws the History tab's chart: the category's totals per scan, or what they gained per day from one
// scan to the next, and the selected works on axes of their own so a small work is not flattened by the
// category's totals.
class HistoryChart : public QObject
{
    Q_OBJECT
public:
    enum class View { Totals, Gains };

    struct Work
    {
        QString address; // names the work across scans; its colour is kept by it
        QString title;
        QList<history::WorkPoint> points; // oldest first
    };

    // One count of one scan.
    struct Count
    {
        QDateTime at;
        qint64 value = 0;
    };

    // `view` shows the chart and its tooltips; the chart is the view's.
    explicit HistoryChart(QChartView *view, QObject *parent = nullptr);

    QChart *chart() const;
    View view() const { return m_view; }
    void setView(View view) { m_view = view; }

    // Draws the chart again from `oldestFirst` and `works`; a work keeps its colour while it stays shown.
    void show(const QList<history::ScanInfo> &oldestFirst, bool withPrivate, const QList<Work> &works);

    // What was gained per day from each count to the next, at the later count's time. Counts less than an
    // hour apart give no point: a day's rate from minutes is noise.
    // `starts`, when given, gets the earlier count's time of each point.
    static QList<QPointF> gainsPerDay(const QList<Count> &oldestFirst, QList<double> *starts = nullptr);
    // The date-time format of the ticks for a range of `spanMs`, and how many ticks keep their labels apart.
    static QString tickFormat(const QDateTime &first, qint64 spanMs);
    static int tickCount(qint64 spanMs);
    // What hovering a point shows: its series, its date and its value.
    static QString pointText(const QString &seriesName, const QPointF &point, bool perDay);
    // A series name fitted into the legend: elided in the middle, so a title's start and end stay.
    static QString legendLabel(const QString &name);

private:
    void assignColours(const QList<Work> &works);
    void addSeries(const QString &name, const QList<QPointF> &points, const QColor &colour, bool dashed,
        bool perDay, const QList<double> &starts, const QList<QAbstractAxis *> &axes, bool elide);

    QChartView *m_chartView = nullptr;
    View m_view = View::Totals;
    QHash<QString, QColor> m_colours;
};
