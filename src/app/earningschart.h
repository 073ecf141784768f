// SPDX-License-Identifier: MIT
#pragma once

#include "earnings/earningsbreakdown.h"

#include <QList>
#include <QObject>
#include <QString>

class QChart;
class QChartView;
class QStandardItemModel;

// Draws the Earnings tab's chart: one bar per month of the period, what the artist earned in it in one
// currency. The same figures are in a table (monthsModel()) for the keyboard and a screen reader, and a
// bar's figures in a tooltip that stays while the pointer rests on the bar.
class EarningsChart : public QObject
{
    Q_OBJECT
public:
    // `view` shows the chart; the chart is the view's.
    explicit EarningsChart(QChartView *view, QObject *parent = nullptr);

    QChart *chart() const;
    // One row per bar: "Month", "Units", "Earnings".
    QStandardItemModel *monthsModel() const { return m_months; }
    // What a bar's tooltip says: "Mar 24: 12 units, 45.60 USD".
    static QString barText(const earnings::MonthTotal &month, const QString &currency);
    // Draws the months again; no months, no bars.
    void show(const QList<earnings::MonthTotal> &months, const QString &currency);

    // "Mar 24": a month's label under its bar.
    static QString monthLabel(const QDate &month);
    // The bars' values, in the currency's units (cents / 100).
    static QList<qreal> barValues(const QList<earnings::MonthTotal> &months);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showBarTip(bool over, int index);

    QChartView *m_chartView = nullptr;
    QStandardItemModel *m_months = nullptr;
    QList<earnings::MonthTotal> m_shown;
    QString m_currency;
    bool m_tipShown = false;
};
