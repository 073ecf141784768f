// SPDX-License-Identifier: MIT
#pragma once

#include "app/filedialogs.h"
#include "app/historychart.h"
#include "history/historystore.h"
#include "history/scans/comparepreset.h"
#include "site/category.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;
class ScanSession;

class ChangesModel;

// The "History" tab: the saved scans of a category newest first, the changes from an earlier scan to
// the latest with each work's trend over the last scans, charts of one measure (the category's, and
// the selected works' below it), export of the changes and import of earlier exports. It shows the history of
// the session it follows, and hears from the session when a scan is saved, exports are imported or the shop
// changes; the store is not its own.
class HistoryTab : public QWidget
{
    Q_OBJECT
public:
    // When the tab builds its controls and reads the store: at once, or when it is first shown or
    // fill() is called (the window shows its first page before the history is read).
    enum class Fill { Now, Later };
    // The earlier scan to compare the latest with, by its age: the latest scan at least that old.
    using Preset = history::ComparePreset;
    // How many of the last scans the trend column shows.
    static constexpr qsizetype kTrendScans = 30;

    // The session's store may be null: the history is off for this run. The session outlives the tab.
    explicit HistoryTab(ScanSession *session, Fill when = Fill::Now, QWidget *parent = nullptr);

    history::HistoryStore *store() const { return m_store; }

    // The dialogs of "Export changes" and "Import Exports..."; tests answer them here.
    void setFileDialogs(const FileDialogs &dialogs) { m_dialogs = dialogs; }

    Category category() const { return m_category; }
    // Whether a column of the changes holds counts, which sort largest first at the first click.
    static bool isCountColumn(int column);
    // The text above the lists: how to fill an empty history, why it is off, or what is compared.
    QString noticeText() const;
    ChangesModel *changesModel() const { return m_changes; }
    QStandardItemModel *scansModel() const { return m_scans; }
    // The row of `newestFirst` that `preset` names: the latest scan taken at least that long before the
    // latest (a day: on an earlier day; a week, a month: on that day or before); none when no scan is
    // that old.
    static std::optional<int> presetRow(const QList<history::ScanInfo> &newestFirst, Preset preset)
    {
        return history::presetRow(newestFirst, preset);
    }
    // The preset the compared scan is chosen by; none for a scan picked in the list.
    std::optional<Preset> preset() const { return m_preset; }
    history::Measure measure() const { return m_measure; }
    // The works chosen for the chart, by address: they stay chosen when the earlier scan changes.
    QStringList chosenWorks() const { return m_chosen; }
    // The line above the changes: how many works gain faster and slower, and the first of each.
    QString trendSummary() const;
    // What the chart area says instead of a chart (one scan, none); empty while it shows the charts.
    QString chartMessage() const;
    // Whether the trends of the latest comparison are in the table.
    bool trendsShown() const { return m_trendsShown; }
    // Null until the tab is filled.
    QChart *chart() const { return m_chart; }
    QChartView *chartView() const { return m_chartView; }
    QChart *worksChart() const { return m_worksChart; }
    QChartView *worksChartView() const { return m_worksChartView; }
    QComboBox *compareBox() const { return m_compareBox; }
    HistoryChart *chartBuilder() const { return m_chartBuilder; }
    QTreeView *changesView() const { return m_changesView; }
    QTreeView *scansView() const { return m_scanView; }
    // The splitter between the chart and the lists below it.
    QSplitter *splitter() const { return m_split; }
    // The message box the tab showed last, while it stands.
    QMessageBox *lastMessage() const { return m_lastMessage; }
    bool isFilled() const { return m_filled; }

public slots:
    // Builds the controls and reads the store, once.
    void fill();
    // What the daily scans found since the window was last open, above the lists; empty: nothing.
    void setSinceLastLooked(const QString &text);
    void setCategory(Category category);
    // Shows the category's scans as the store holds them now, after a scan was saved: read once.
    void showScans(Category category);
    // Reads the store again: after a scan was saved or exports imported.
    void refresh();
    // Compares the latest scan with the one at `row` of the scan list (0 is the latest).
    void compareWithRow(int row);
    void exportChanges();
    void importExports();
    // The chart's view: the totals per scan, or what they gained per day.
    void setChartView(HistoryChart::View view);
    // What the charts and the trend column show.
    void setMeasure(history::Measure measure);
    // Compares the latest scan with the one `preset` names, and remembers the choice; a preset that
    // names no scan does nothing.
    void setPreset(Preset preset);

signals:
    // "Daily scan..." was pressed: the window opens the daily scan's dialog.
    void dailyScanClicked();
    // For the window's status bar: what an action did.
    void statusMessage(const QString &text);
    // The trends of the latest scans are in the table (read after the comparison shows).
    void trendsRead();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The controls made and laid out, the first time the tab is filled (historytabcontrols.cpp).
    void makeControls();
    // The session shows another store (another shop's, or none); the one before may go once this returns.
    void handleStoreChanged();
    void writeChanges(const QString &path);
    void importFiles(const QStringList &paths);
    void showComparison();
    void showChart();
    void showSelectedWork();
    void readTrends();
    void showTrendSummary();
    void showPresets();
    void keepChosenWorks();
    void chooseRows();
    QString workLabel(const history::ChangeRow &row) const;
    void sizeScanColumns();
    QMessageBox *showMessage(const QString &text, QMessageBox::Icon icon);

    ScanSession *m_session = nullptr;
    history::HistoryStore *m_store = nullptr; // the session's
    QString m_offReason; // why there is no store, when not --no-history
    bool m_filled = false;
    Category m_category = Category::Art;
    QList<history::ScanInfo> m_scanInfos; // newest first, as listed
    int m_comparedRow = -1;
    std::optional<Preset> m_preset;
    history::Measure m_measure = history::Measure::Views;
    QStringList m_chosen; // addresses
    bool m_choosing = false; // the tab sets the selection itself
    std::optional<QList<history::ScanSums>> m_sums; // read when a measure needs them
    qint64 m_trendStep = 0; // a read scheduled before a newer refresh does nothing
    bool m_trendsShown = false;
    FileDialogs m_dialogs;

    QComboBox *m_categoryBox = nullptr;
    QCheckBox *m_includePrivate = nullptr;
    QLabel *m_notice = nullptr;
    QStandardItemModel *m_scans = nullptr;
    QTreeView *m_scanView = nullptr;
    ChangesModel *m_changes = nullptr;
    QTreeView *m_changesView = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_import = nullptr;
    QPushButton *m_dailyScan = nullptr;
    QPushButton *m_chartOrTable = nullptr;
    QTreeView *m_figuresView = nullptr;
    bool m_figuresShown = false; // the table of the charts' figures is shown in their place
    QLabel *m_since = nullptr;
    QString m_sinceText;
    QComboBox *m_compareBox = nullptr;
    QList<QRadioButton *> m_measureButtons;
    QLabel *m_trendLine = nullptr;
    QStackedWidget *m_chartArea = nullptr;
    QLabel *m_chartMessage = nullptr;
    QChart *m_chart = nullptr;
    QChartView *m_chartView = nullptr;
    QChart *m_worksChart = nullptr;
    QChartView *m_worksChartView = nullptr;
    HistoryChart *m_chartBuilder = nullptr;
    QRadioButton *m_totalsView = nullptr;
    QRadioButton *m_gainsView = nullptr;
    QSplitter *m_split = nullptr;
    QPointer<QMessageBox> m_lastMessage;
};
