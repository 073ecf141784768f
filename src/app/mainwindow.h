// SPDX-License-Identifier: MIT
#pragma once

#include "app/busypointer.h"
#include "app/filedialogs.h"
#include "app/shopswitch.h"
#include "scan/statstable.h"
#include "shops/shoplist.h"
#include "site/category.h"

#include <QDateTime>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <optional>

class Browser;
class DebuggingTab;
class DownloadBar;
class DownloadList;
class DownloadRun;
class DownloadTab;
class DownloadedReports;
class EarningsTab;
class EditsTab;
class HistoryTab;
class LineList;
class PaneDownloads;
class QPushButton;
class QShortcut;
class QTabWidget;
class RedBubbleTab;
class ScanController;
class ScanSession;
class ShopChooser;
class StatsExport;
class StatsTab;
class StatusLine;
namespace history {
class HistoryStore;
}
struct ScanOutcome;

// The one window: seven tabs, the two browser panes, the stats table, and the scan behind START. Each tab
// lays out its own controls; the window holds the models and wires the tabs to them. The panes are made
// by the caller (they need the browser profile) and placed here.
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

    // `history` keeps every finished scan; null when this run keeps none.
    MainWindow(const QString &SiteRoot, const Panes &panes, history::HistoryStore *history = nullptr,
        QWidget *parent = nullptr);

    // Shows the window maximised over its design size, centred, as the program opens it.
    void openMaximized();
    // Whether the account's home page is still to be asked for at start-up, or is already on its way.
    enum class FirstPage { Ask, Asked };
    // Start-up: the first tab, the caption with the version, the account's home page in the main pane.
    void startUp(FirstPage first = FirstPage::Ask);

    // Sets the status bar's permanent note (the demo shows its sign-in values there).
    void setStatusNote(const QString &note);
    // Where the download run writes the work texts.
    void setDownloadsFolder(const QString &folder);
    QString downloadsFolder() const;
    // The file dialogs of the window and of its History and Earnings tabs; tests answer them here.
    void setFileDialogs(const FileDialogs &dialogs);
    // Files downloaded in the panes: told on a bar under the tabs, sales reports offered for import. A
    // pane that a scan or a download run is reading downloads nothing meanwhile.
    void setPaneDownloads(PaneDownloads *downloads);
    DownloadBar *downloadBar() const { return m_downloadBar; }
    // When a finished scan was taken, as the history records it (the demo's market has days of its own).
    void setScanClock(std::function<QDateTime()> clock);

    static QString versionCaption();
    // A button at the end of the status bar, for the demo's own controls.
    QPushButton *addStatusButton(const QString &caption);

    StatsTable *stats() const { return m_table; }
    LineList *lineList() const { return m_lineList; }
    ScanController *scanController() const { return m_scan; }
    DownloadList *downloadList() const { return m_downloads; }
    DownloadRun *downloadRun() const { return m_download; }
    HistoryTab *historyTab() const { return m_historyTab; }
    // What follows a scan: the save to the shop's history, which the tabs hear of.
    ScanSession *session() const { return m_session; }
    history::HistoryStore *store() const;
    EarningsTab *earningsTab() const { return m_earningsTab; }
    QMessageBox *lastMessage() const { return m_lastMessage; }

    // The shops: what the window needs from outside to show another shop (see ShopSwitch).
    using HistoryOff = ShopSwitch::HistoryOff;
    using Shops = ShopSwitch::Shops;
    // Offers the shops in the status bar's chooser; `current` is the shop the panes and the history
    // are of now.
    void setShops(const Shops &shops, const shops::Shop &current);
    // Shows `shop`: its home page in the "RedBubble" pane with its own sign-in, an empty table and
    // download list, its history; it becomes the shop used last. Refused with a message while a scan
    // or a download run goes. Whether the window shows `shop` now.
    bool switchShop(const shops::Shop &shop);
    // The window has no history because of `off` (empty: none, or --no-history): the tabs and the
    // status line say so.
    void setHistoryOff(const HistoryOff &off);
    const shops::Shop &shop() const { return m_shopSwitch->current(); }
    ShopChooser *shopChooser() const { return m_shopSwitch->chooser(); }
    QString siteRoot() const { return m_siteRoot; }

public slots:
    // The "Daily scan" dialog (the shop menu's "Daily scan...", the History tab's).
    void showDailyScan();

signals:
    // The window shows another shop.
    void shopChanged(const shops::Shop &shop);

private:
    void setSiteRoot(const QString &siteRoot);

    void makeModels();
    void makeTabs();
    void makeShortcuts();
    void wireScan();
    void wireTabs();
    void showTab(QWidget *page);
    void cmdGO_Click();
    void SSTab1_Click(int index);
    void handleDownloadRunning(bool running);
    void handleScanFinished(const ScanOutcome &outcome);
    // The session shows `store`, or none for the reason in `off`.
    void showHistory(history::HistoryStore *store, const HistoryOff &off);
    QMessageBox *showMessage(const QString &text, QMessageBox::Icon icon = QMessageBox::Warning);

    QString m_siteRoot;
    Panes m_panes;
    StatsTable *m_table = nullptr;
    LineList *m_lineList = nullptr;
    ScanController *m_scan = nullptr;
    DownloadList *m_downloads = nullptr;
    DownloadRun *m_download = nullptr;
    ScanSession *m_session = nullptr;
    HistoryOff m_historyOff; // why the session has no store, unless --no-history
    StatsExport *m_export = nullptr;
    DownloadedReports *m_reports = nullptr;

    QTabWidget *SSTab1 = nullptr;
    RedBubbleTab *m_redBubbleTab = nullptr;
    StatsTab *m_statsTab = nullptr;
    EditsTab *m_editsTab = nullptr;
    DebuggingTab *m_debuggingTab = nullptr;
    DownloadTab *m_downloadTab = nullptr;
    HistoryTab *m_historyTab = nullptr;
    EarningsTab *m_earningsTab = nullptr;
    DownloadBar *m_downloadBar = nullptr;
    QPointer<PaneDownloads> m_paneDownloads; // outlives the window in the program
    StatusLine *m_status = nullptr;
    QShortcut *m_stopDownload = nullptr; // only while a download run goes
    QPointer<QMessageBox> m_lastMessage;
    // The busy pointer while a scan or a download run goes.
    std::optional<BusyPointer> m_scanBusy;
    std::optional<BusyPointer> m_downloadBusy;
    ShopSwitch *m_shopSwitch = nullptr;
};
