// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTreeView;
class StatsTable;
struct ListingTotals;

// The "Stats" tab: the account's four totals, "Edit Item", "Edit Page", "Export" and the stats table.
// A click on a column header sorts by that column.
class StatsTab : public QWidget
{
    Q_OBJECT
public:
    explicit StatsTab(StatsTable *table, QWidget *parent = nullptr);

    // A total the page lacks keeps its box as it was.
    void showTotals(const ListingTotals &totals);
    // The edit buttons while the second pane is free.
    void setEditingEnabled(bool enabled);
    // START puts the rows in read order: no column shows as sorted any more.
    void clearSortIndicator();
    void focusTable();

public slots:
    // One header click on `column`: the one direction of the table is reversed.
    void sortByColumn(int column);

signals:
    // "Edit Item" with the selected work's edit page, "Edit Page" with its page number.
    void editItemClicked(const QString &item);
    void editPageClicked(const QString &page);
    // "Edit Item" or "Edit Page" with no row selected.
    void nothingSelected();
    void exportClicked();

private:
    // The cell of the selected row in `column`; empty when no row is selected.
    QString selectedCell(int column) const;
    // A totals box after its caption.
    QLabel *totalsBox(
        QHBoxLayout *row, const QString &name, const QString &captionName, const QString &caption);
    void makeTable();

    StatsTable *m_table = nullptr;
    QLabel *lblTotalNumber = nullptr;
    QLabel *lblTotalViews = nullptr;
    QLabel *lblTotalPublic = nullptr;
    QLabel *lblTotalPrivate = nullptr;
    QPushButton *cmdEditImage = nullptr;
    QPushButton *cmdEditPage = nullptr;
    QPushButton *cmdExport = nullptr;
    QTreeView *lvMonitor = nullptr;
};
