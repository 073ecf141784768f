// SPDX-License-Identifier: MIT
#pragma once

#include "scan/category.h"
#include "scan/statstable.h"

#include <QDateTime>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <functional>

class Browser;
class DownloadList;
class HistoryTab;
class DownloadRun;
class LineList;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QListView;

class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeView;
class ScanController;
struct DownloadOutcome;
struct ListingTotals;
namespace history {
class HistoryStore;
}
struct ScanOutcome;
struct ScanStop;

// The one window: five tabs, the two browser panes, the stats table, and the scan behind START.
// The panes are made by the caller (they need the browser profile) and placed here.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    struct Panes
    {
        Browser *WebBrowser1 = nullptr;
        QWidget *view1 = nullptr;
        Browser *WebBrowser2 = nullptr;
        QWidget *view2 = nullptr;
    };

    // Asks where to export: opens a save dialog in `folder` and calls `chosen` with the path picked; a
    // cancelled dialog calls nothing. Tests put their own answer here.
    using SavePathDialog = std::function<void(
        QWidget *parent, const QString &folder, std::function<void(const QString &)> chosen)>;

    // `history` keeps every finished scan; null when this run keeps none.
    MainWindow(const QString &SiteRoot, const Panes &panes, history::HistoryStore *history = nullptr,
        QWidget *parent = nullptr);
    ~MainWindow() override;

    // Shows the window maximised over its design size, centred, as the program opens it.
    void openMaximized();
    // Start-up: the first tab, the caption with the version, the account's home page in the main pane.
    void startUp();

    // Sets the status bar's permanent note (the demo shows its sign-in values there).
    void setStatusNote(const QString &note);
    // Where the download run writes the work texts.
    void setDownloadsFolder(const QString &folder);
    QString downloadsFolder() const;
    void setSavePathDialog(SavePathDialog dialog) { m_savePathDialog = std::move(dialog); }
    // When a finished scan was taken, as the history records it (the demo's market has days of its own).
    void setScanClock(std::function<QDateTime()> clock) { m_scanClock = std::move(clock); }
    // The save dialog the export shows unless a test replaced it.
    static void openSaveDialog(
        QWidget *parent, const QString &folder, const std::function<void(const QString &)> &chosen);

    static QString versionCaption();
    // The status bar's note in the demo: where the sample market is and how to sign in to it.
    static QString demoNote(
        const QString &siteRoot, const QString &user, const QString &password, int day = 0);
    // A button at the end of the status bar, for the demo's own controls.
    QPushButton *addStatusButton(const QString &caption);
    int twipsToPixels(int twips) const;

    StatsTable *stats() const { return m_table; }
    LineList *lineList() const { return m_lineList; }
    ScanController *scanController() const { return m_scan; }
    DownloadList *downloadList() const { return m_downloads; }
    DownloadRun *downloadRun() const { return m_download; }
    HistoryTab *historyTab() const { return m_historyTab; }
    QMessageBox *lastMessage() const { return m_lastMessage; }

private:
    void makeModels();
    void makeTabs();
    void makeStatusBar();
    void wireScan();
    void wireTable();
    void wireOutputs();
    void wireDownload();
    void wireHistory();
    void showTab(QWidget *page);
    QWidget *makeRedBubbleTab();
    QWidget *makeStatsTab();
    QWidget *makeEditsTab();
    QWidget *makeDebuggingTab();
    QWidget *makeDownloadTab();
    QLabel *totalsLabel(const QString &name);
    QPushButton *button(const QString &name, const QString &caption);
    void cmdGO_Click();
    void showTotals(const ListingTotals &totals);
    void SSTab1_Click(int index);
    void cmdExport_Click();
    void exportTo(QString path);
    void cmdEditImage_Click();
    void cmdEditPage_Click();
    void cmdDOWNLOAD_Click();
    void cmdOpenFolder_Click();
    QString selectedCell(int column) const;
    void handleDownloadRunning(bool running);
    void handleSaving(qsizetype number, qsizetype of, const QString &address);
    void handleDownloadFinished(const DownloadOutcome &outcome);
    void handleBusy(bool busy);
    void handleProgress(qsizetype pages, qsizetype works, qsizetype expectedPages);
    void handleScanFinished(const ScanOutcome &outcome);
    void handleStopped(const ScanStop &stop);
    QString saveToHistory(const ScanOutcome &outcome);
    QMessageBox *showMessage(const QString &text, QMessageBox::Icon icon = QMessageBox::Warning);

    QString m_siteRoot;
    Panes m_panes;
    StatsTable *m_table = nullptr;
    LineList *m_lineList = nullptr;
    ScanController *m_scan = nullptr;
    DownloadList *m_downloads = nullptr;
    DownloadRun *m_download = nullptr;
    SavePathDialog m_savePathDialog = &MainWindow::openSaveDialog;
    QString m_exportFolder; // the folder of the last export of this run
    history::HistoryStore *m_history = nullptr;
    HistoryTab *m_historyTab = nullptr;
    std::function<QDateTime()> m_scanClock = &QDateTime::currentDateTime;

    QTabWidget *SSTab1 = nullptr;
    QWidget *m_redBubbleTab = nullptr;
    QWidget *m_statsTab = nullptr;
    QWidget *m_editsTab = nullptr;
    QWidget *m_debuggingTab = nullptr;
    QWidget *m_downloadTab = nullptr;
    QPushButton *cmdGO = nullptr;
    QCheckBox *chkIncludePrivate = nullptr;
    QButtonGroup *m_categories = nullptr;
    QRadioButton *optArt = nullptr;
    QRadioButton *optClothing = nullptr;
    QRadioButton *optCalendar = nullptr;
    QRadioButton *optWriting = nullptr;
    QLabel *lblTotalNumber = nullptr;
    QLabel *lblTotalViews = nullptr;
    QLabel *lblTotalPublic = nullptr;
    QLabel *lblTotalPrivate = nullptr;
    QPushButton *cmdEditImage = nullptr;
    QPushButton *cmdEditPage = nullptr;
    QPushButton *cmdExport = nullptr;
    QTreeView *lvMonitor = nullptr;
    QTreeView *lvList = nullptr;
    QPushButton *cmdSelectAll = nullptr;
    QPushButton *cmdDeselectAll = nullptr;
    QPushButton *cmdDOWNLOAD = nullptr;
    QListView *lstDownload = nullptr;
    QLabel *lblDownloadsFolder = nullptr;
    QPushButton *cmdOpenFolder = nullptr;
    QLabel *m_statusText = nullptr;
    QLabel *m_statusNote = nullptr;
    QProgressBar *m_progress = nullptr;
    QPointer<QMessageBox> m_lastMessage;
    bool m_busy = false;
    // Busy pointers held by exports whose message stands.
    int m_exportCursors = 0;
};
