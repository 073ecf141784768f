// SPDX-License-Identifier: MIT
#pragma once

#include "app/filedialogs.h"
#include "earnings/earningsbreakdown.h"
#include "history/historystore.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class EarningsChart;
class EarningsWorksModel;
class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;
class ScanSession;

// The "Earnings" tab: what the sales reports in the history say each work earned over a period, in
// one currency, beside the earnings per month, product type and destination country, the works that
// never sold, and the lines of the selected row. "Import Sales Reports..." takes reports in. It shows the
// history of the session it follows and reads it again when the session says a scan, an export or a
// report came in or the shop changed; the store is not its own.
class EarningsTab : public QWidget
{
    Q_OBJECT
public:
    // When the tab builds its controls and reads the store: at once, or when it is first shown or fill()
    // is called (the window shows its first page before the history is read).
    enum class Fill { Now, Later };

    // The session's store may be null: the history is off for this run. The session outlives the tab.
    explicit EarningsTab(ScanSession *session, Fill when = Fill::Now, QWidget *parent = nullptr);

    history::HistoryStore *store() const { return m_store; }
    // The dialog of "Import Sales Reports..."; tests answer it here.
    void setFileDialogs(const FileDialogs &dialogs) { m_dialogs = dialogs; }
    // Today, for the periods that count back from it (the demo's market has days of its own).
    void setClock(std::function<QDate()> today) { m_today = std::move(today); }

    bool isFilled() const { return m_filled; }
    // The line above the tables: what the period holds, how to bring reports in, or why the history
    // cannot be read.
    QString noticeText() const;
    // What the last import said of each file, in their order.
    QStringList importMessages() const { return m_importMessages; }
    QStringList currencies() const { return m_currencies; }
    QString currency() const;
    earnings::Period period() const;

    // Null until the tab is filled.
    EarningsWorksModel *worksModel() const { return m_works; }
    QTreeView *worksView() const { return m_worksView; }
    QStandardItemModel *linesModel() const { return m_lines; }
    QStandardItemModel *productsModel() const { return m_products; }
    QStandardItemModel *countriesModel() const { return m_countries; }
    QStandardItemModel *neverSoldModel() const { return m_neverSold; }
    EarningsChart *chartBuilder() const { return m_chartBuilder; }
    QPushButton *importButton() const { return m_import; }
    QPushButton *salesPageButton() const { return m_openSales; }
    QPushButton *chartTableButton() const { return m_chartOrTable; }
    // Under "Never sold in the period": how many works were left out of it as their title is shared.
    QString sharedTitlesText() const;
    QDate shownFrom() const;
    QDate shownTo() const;

public slots:
    // Builds the controls and reads the store, once.
    void fill();
    // Reads the store again: after a scan was saved or reports were imported.
    void refresh();
    void setPeriod(earnings::PeriodChoice choice, const QDate &from = {}, const QDate &to = {});
    void setCurrency(const QString &currency);
    // Asks for sales reports and imports them.
    void importSalesReports();
    // Imports the reports at `paths` in their order, shows what became of each and reads the store again.
    void importFiles(const QStringList &paths);

signals:
    // "Open the sales page": the account's home page, which links the sales page, is wanted in a pane.
    void salesPageWanted();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Another shop's history (or none): what the tab showed is forgotten and read again when it is next
    // shown.
    void handleStoreChanged();
    // The history gained scans or lines: a tab that shows them reads it again.
    void handleHistoryChanged();
    void clearShown();
    void showPeriod();
    // The From and To boxes show the period chosen; "From/to dates" starts with the span of the lines.
    void showPeriodDates();
    void showChartOrTable(bool table);
    void showSelectedRow();
    void fitImportList();
    QString offText() const;

    ScanSession *m_session = nullptr;
    history::HistoryStore *m_store = nullptr; // the session's
    QString m_offReason; // why there is no store, when not --no-history
    bool m_filled = false;
    bool m_stale = false; // the store changed while the tab was hidden
    FileDialogs m_dialogs;
    std::function<QDate()> m_today = &QDate::currentDate;
    history::EarningsData m_data;
    QList<earnings::Link> m_links;
    QStringList m_currencies;
    QStringList m_importMessages;

    QComboBox *m_periodBox = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QLabel *m_currencyLabel = nullptr;
    QComboBox *m_currencyBox = nullptr;
    QPushButton *m_import = nullptr;
    QPushButton *m_openSales = nullptr;
    bool m_datesEdited = false; // the person set a date of "From/to dates"
    QLabel *m_notice = nullptr;
    QListWidget *m_importList = nullptr;
    EarningsWorksModel *m_works = nullptr;
    QTreeView *m_worksView = nullptr;
    QStandardItemModel *m_lines = nullptr;
    QTreeView *m_linesView = nullptr;
    QStandardItemModel *m_products = nullptr;
    QTreeView *m_productsView = nullptr;
    QStandardItemModel *m_countries = nullptr;
    QTreeView *m_countriesView = nullptr;
    QStandardItemModel *m_neverSold = nullptr;
    QTreeView *m_neverSoldView = nullptr;
    QChartView *m_chartView = nullptr;
    QTreeView *m_monthsView = nullptr;
    QStackedWidget *m_chartStack = nullptr;
    QPushButton *m_chartOrTable = nullptr;
    QLabel *m_sharedNote = nullptr;
    QSplitter *m_split = nullptr;
    EarningsChart *m_chartBuilder = nullptr;
};
