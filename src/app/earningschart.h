// SPDX-License-Identifier: MIT
#pragma once

#include "earnings/earningsbreakdown.h"

#include <QList>
#include <QObject>
#include <QString>

class QChart;
class QChartView;

// Draws the Earnings tab's chart: one bar per month of the period, what the artist earned in it in one
// currency.
class EarningsChart : public QObject
{
    Q_OBJECT
public:
    // `view` shows the chart; the chart is the view's.
    explicit EarningsChart(QChartView *view, QObject *parent = nullptr);

    QChart *chart() const;
    // Draws the months again; no months, no bars.
    void show(const QList<earnings::MonthTotal> &months, const QString &currency);

    // "Mar 24": a month's label under its bar.
    static QString monthLabel(const QDate &month);
    // The bars' values, in the currency's units (cents / 100).
    static QList<qreal> barValues(const QList<earnings::MonthTotal> &months);

private:
    QChartView *m_chartView = nullptr;
};
