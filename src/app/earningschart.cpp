// SPDX-License-Identifier: MIT
#include "earningschart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QEvent>
#include <QLegend>
#include <QLocale>
#include <QStandardItemModel>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace earnings;

// Turns a list of monthly totals into a bar chart and a table model with the same rows. show() is
// the way in: it empties the chart and the model, keeps the months and the currency, then fills
// both again. The kept copy is what hover handling reads later, so a bar's index and a month's
// index must stay the same. The event filter and the hover handler share one flag that says
// whether a bar's tooltip is up.
EarningsChart::EarningsChart(QChartView *view, QObject *parent)
    : QObject(parent)
    , m_chartView(view)
{
    QChart *c = chart();
    c->legend()->setVisible(false);
    c->setLocalizeNumbers(true);
    c->setLocale(QLocale());
    m_months = new QStandardItemModel(0, 3, this);
    m_months->setHorizontalHeaderLabels({u"Month"_s, u"Units"_s, u"Earnings"_s});
    // A graphics view answers the pointer's rest with its items' tooltips, and hides any other: ours
    // stays until the pointer leaves the bar.
    m_chartView->viewport()->installEventFilter(this);
}

bool EarningsChart::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip && m_tipShown)
        return true;
    return QObject::eventFilter(watched, event);
}

QString EarningsChart::barText(const MonthTotal &month, const QString &currency)
{
    const QLocale l;
    const QString units = month.units == 1 ? u"1 unit"_s : u"%1 units"_s.arg(l.toString(month.units));
    // With no currency the pattern leaves a space at the end, which trimmed() takes off.
    return u"%1: %2, %3 %4"_s.arg(monthLabel(month.month), units, localizedCents(month.earnings, l), currency)
        .trimmed();
}

void EarningsChart::showBarTip(bool over, int index)
{
    // The index comes from the bar set, whose values were appended in the order of m_shown; one
    // outside that list hides the tip.
    m_tipShown = over && index >= 0 && index < m_shown.size();
    if (!m_tipShown) {
        QToolTip::hideText();
        return;
    }
    // Shown until the pointer leaves the bar (the series says so), however long it rests.
    QToolTip::showText(
        QCursor::pos(), barText(m_shown.at(index), m_currency), m_chartView, {}, 24 * 3600 * 1000);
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
    // Dividing as qreal keeps the cents: 4560 gives 45.6, where whole numbers would give 45.
    for (const MonthTotal &m : months)
        values.append(qreal(m.earnings) / 100.0);
    return values;
}

void EarningsChart::show(const QList<MonthTotal> &months, const QString &currency)
{
    QChart *c = chart();
    c->removeAllSeries();
    const auto axes = c->axes();
    // removeAxis() hands the axis back to the caller, so it has to be deleted here.
    for (QAbstractAxis *axis : axes) {
        c->removeAxis(axis);
        delete axis;
    }
    c->setTitle(currency.isEmpty() ? u"Earnings per month"_s : u"Earnings per month (%1)"_s.arg(currency));
    m_shown = months;
    m_currency = currency;
    // The hovered bar went with its series; a flag left set would keep swallowing tooltip events.
    if (m_tipShown)
        showBarTip(false, -1);
    // Removing the rows, rather than clearing the model, keeps the column captions.
    m_months->removeRows(0, m_months->rowCount());
    const QLocale l;
    for (const MonthTotal &m : months) {
        QList<QStandardItem *> cells = {new QStandardItem(monthLabel(m.month)),
            new QStandardItem(l.toString(m.units)), new QStandardItem(localizedCents(m.earnings, l))};
        cells.at(1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        cells.at(2)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (QStandardItem *cell : std::as_const(cells))
            cell->setEditable(false);
        m_months->appendRow(cells);
    }
    if (months.isEmpty())
        return;
    auto *set = new QBarSet(currency.isEmpty() ? u"Earnings"_s : u"Earnings (%1)"_s.arg(currency));
    const QList<qreal> values = barValues(months);
    set->append(values);
    auto *series = new QBarSeries;
    series->append(set);
    connect(series, &QBarSeries::hovered, this,
        [this](bool over, int index, QBarSet *) { showBarTip(over, index); });
    c->addSeries(series);

    QStringList labels;
    for (const MonthTotal &m : months)
        labels.append(monthLabel(m.month));
    auto *x = new QBarCategoryAxis;
    x->append(labels);
    // A year of months side by side: slanted, each label keeps its room.
    if (labels.size() > 6)
        x->setLabelsAngle(-45);
    // An axis must belong to the chart before a series can be attached to it.
    c->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);

    // Zero stays in the range and months below zero extend it: with 45.60 and -3 the range asked
    // for is -3 to 47.88, and a span of 48.6 gets two decimals. Starting at 1 avoids an empty
    // range when the months come to 0.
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
