// SPDX-License-Identifier: MIT
#pragma once

#include "history/scans/trend.h"
#include "outputs/changescolumns.h"
#include "scan/sortabletablemodel.h"

#include <QHash>
#include <QList>

// The changes between two scans, one row per work, for the History tab's view. Every column sorts by
// its value: the counts and changes as numbers, the title, address and state as text. Beside the
// columns the changes CSV writes, the view has the works' trends over the last scans.
class ChangesModel : public SortableTableModel, public history::ChangesColumns
{
    Q_OBJECT
public:
    // The view's own column, after the exported ones: a work's gains per day over the last scans, drawn
    // in the cell; it sorts by how much faster the work gains in the newer half of them (rising first
    // when descending), works of equal change in title order.
    static constexpr int Trend = ColumnCount;
    static constexpr int ViewColumnCount = ColumnCount + 1;
    // The trend cell's gains per day (QList<double>), for the delegate that draws them.
    static constexpr int TrendRole = Qt::UserRole + 1;

    explicit ChangesModel(QObject *parent = nullptr);

    // Whether a column holds counts (or their trend), which sort largest first at the first click.
    static bool isCountColumn(int column);

    // The rows in the order shown.
    void setRows(QList<history::ChangeRow> rows);
    const QList<history::ChangeRow> &changeRows() const { return m_rows; }
    const history::ChangeRow *changeRow(int row) const;

    // The works' counts over the last scans, and the measure their trends show; kept across setRows().
    void setTrends(history::Trends trends);
    void setMeasure(history::Measure measure);
    history::Measure measure() const { return m_measure; }
    const history::Trends &trends() const { return m_trends; }
    // The trend of the work at `row`; none before the trends are read or for a work they do not hold.
    const history::TrendLine *trendLine(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void makeLines();

    QList<history::ChangeRow> m_rows;
    history::Trends m_trends;
    history::Measure m_measure = history::Measure::Views;
    QHash<QString, history::TrendLine> m_lines; // by address
};
