// SPDX-License-Identifier: MIT
#pragma once

#include <QKeySequence>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTreeView;
class StatsTable;
struct ListingTotals;

// The "Stats" tab: the account's four totals, "Edit Item", "Edit Page", "Export" and the stats table.
// A click on a column header sorts by that column; so does the sort key or the header's menu, for the
// column of the current cell.
class StatsTab : public QWidget
{
    Q_OBJECT
public:
    static QKeySequence exportKey() { return QKeySequence(Qt::CTRL | Qt::Key_E); }
    static QKeySequence sortKey() { return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S); }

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
    // As a click on "Export".
    void pressExport();

signals:
    // "Edit Item" with the selected work's edit page, "Edit Page" with its page number.
    void editItemClicked(const QString &item);
    void editPageClicked(const QString &page);
    // "Edit Item" or "Edit Page" with no row selected.
    void nothingSelected();
    void exportClicked();

protected:
    // Left and Right move the current cell to the next column, so the keyboard can choose what to sort by.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The cell of the selected row in `column`; empty when no row is selected.
    QString selectedCell(int column) const;
    // A totals box and its caption, which labels it for a screen reader.
    QLabel *totalsBox(
        QHBoxLayout *row, const QString &name, const QString &captionName, const QString &caption);
    void setTotal(QLabel *box, const QString &text);
    void showSortMenu(int column, const QPoint &at);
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
