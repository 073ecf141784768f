// SPDX-License-Identifier: MIT
#include "earningschart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QLocale>
#include <QValueAxis>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace earnings;

// Draws monthly totals as a bar chart in a view that the caller supplies. show() discards the
// earlier series and axes and builds new ones, with heights from barValues() and captions from
// monthLabel(); both follow the order of the months, so bar and caption match by position.
EarningsChart::EarningsChart(QChartView *view, QObject *parent)
    : QObject(parent)
    , m_chartView(view)
{
    QChart *c = chart();
    c->legend()->setVisible(false);
    c->setLocalizeNumbers(true);
    c->setLocale(QLocale());
}

QChart *EarningsChart::chart() const
{
    return m_chartView->chart();
}

QString EarningsChart::monthLabel(const QDate &month)
{
    return QLocale().toString(month, u"MMM yy"_s);
}

QList<qreal> EarningsChart::barValues(const QList<MonthTotal> &months)
{
    QList<qreal> values;
    values.reserve(months.size());
    // Cents become units here only for drawing: 1250 gives a bar of 12.5.
    for (const MonthTotal &m : months)
        values.append(qreal(m.earnings) / 100.0);
    return values;
}

void EarningsChart::show(const QList<MonthTotal> &months, const QString &currency)
{
    QChart *c = chart();
    c->removeAllSeries();
    const auto axes = c->axes();
    // removeAxis() hands the axis back to the caller, so it is deleted here; otherwise each redraw
    // would leave two behind.
    for (QAbstractAxis *axis : axes) {
        c->removeAxis(axis);
        delete axis;
    }
    c->setTitle(currency.isEmpty() ? u"Earnings per month"_s : u"Earnings per month (%1)"_s.arg(currency));
    if (months.isEmpty())
        return;
    auto *set = new QBarSet(currency.isEmpty() ? u"Earnings"_s : u"Earnings (%1)"_s.arg(currency));
    const QList<qreal> values = barValues(months);
    set->append(values);
    auto *series = new QBarSeries;
    series->append(set);
    c->addSeries(series);

    QStringList labels;
    for (const MonthTotal &m : months)
        labels.append(monthLabel(m.month));
    auto *x = new QBarCategoryAxis;
    x->append(labels);
    // A year of months side by side: slanted, each label keeps its room.
    if (labels.size() > 6)
        x->setLabelsAngle(-45);
    // An axis has to be in the chart before a series can attach to it.
    c->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);

    // Zero is kept in range and the top is at least 1, so months without earnings still give an
    // axis with height. Values 40 and -5 give -5 to 42 before rounding, and their span of 45 shows
    // two decimals.
    qreal low = 0, high = 1;
    for (qreal v : values) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    auto *y = new QValueAxis;
    y->setRange(low, high * 1.05);
    y->applyNiceNumbers();
    y->setLabelFormat(high - low >= 100 ? u"%.0f"_s : u"%.2f"_s);
    c->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
}
