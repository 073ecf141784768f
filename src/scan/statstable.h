// SPDX-License-Identifier: MIT
#pragma once

#include "scan/sortabletablemodel.h"
#include "scan/statsrows.h"

#include <QList>
#include <QString>

// A text from a page as a tooltip shows it: escaped, so it is never taken for markup.
QString plainTooltip(const QString &text);

// The statistics table: one row per work of a scan, twelve columns, every cell a display text.
// It is the one store of results: the listing reader writes the cells, the finishing pass, the CSV
// writer and the download list read them back as text.
class StatsTable : public SortableTableModel, public StatsColumns
{
    Q_OBJECT
public:
    // One row as texts, the form rows are handed in and out in.
    using Row = StatsRows::Row;
    // The rows themselves, in their packed form.
    using Rows = StatsRows;

    // The sort direction as the table keeps it: 0 ascending, 1 descending.
    enum SortDirection { Ascending = 0, Descending = 1 };

    explicit StatsTable(QObject *parent = nullptr);

    static QString headerText(int column);
    static int columnWidthTwips(int column);
    // Columns whose cells hold numbers (counts, page, ratios) and so sort by value.
    static bool isNumericColumn(int column);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    qsizetype rows() const { return m_rows.size(); }
    // Appends a row whose "Seq" cell is `seq`; the other cells are empty. Returns its 0-based index.
    qsizetype appendRow(const QString &seq);
    // A cell's text; a cell nobody wrote, or one outside the table, reads as empty.
    QString cell(qsizetype row, int column) const;
    void setCell(qsizetype row, int column, const QString &text);
    void removeRowAt(qsizetype row);
    void clear();

    // Replaces the whole content in one step.
    void replaceRows(const QList<Row> &rows);
    void replaceRows(Rows rows);
    const Rows &allRows() const { return m_rows; }
    // Lets `edit` change or remove the rows in place, as one reset of the model: no copy.
    template<typename Edit> void editRows(Edit &&edit)
    {
        beginResetModel();
        edit(m_rows);
        endResetModel();
    }
    // Appends whole rows at the end, announced as one insertion (the listing reader adds a page at once).
    void appendRows(const QList<Row> &rows);
    // Gives back the room held for rows still to come; no cell changes, so no view is told.
    void squeeze() { m_rows.squeeze(); }

    // One header click: reverses the one direction of the whole table and sorts by `column`.
    void SortByColumn(int column);
    int SortOrder() const { return m_sortOrder; }
    void setSortOrder(int order) { m_sortOrder = order; }
    int SortKey() const { return m_sortKey; }
    bool Sorted() const { return m_sorted; }

signals:
    // After every sort, so a view can show the column and direction.
    void sortedBy(int column, Qt::SortOrder order);

private:
    Rows m_rows;
    bool m_sorted = false;
    int m_sortKey = Seq;
    int m_sortOrder = Descending; // so the first click sorts ascending
};
