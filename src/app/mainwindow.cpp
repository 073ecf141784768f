// SPDX-License-Identifier: MIT
#include "mainwindow.h"

#include "app/accessibility.h"
#include "app/dailyscandialog.h"
#include "app/debuggingtab.h"
#include "app/design.h"
#include "app/downloadbar.h"
#include "app/downloadedreports.h"
#include "app/downloadtab.h"
#include "app/earningstab.h"
#include "app/editstab.h"
#include "app/historytab.h"
#include "app/messagebox.h"
#include "app/panebar.h"
#include "app/redbubbletab.h"
#include "app/shopswitch.h"
#include "app/statsexport.h"
#include "app/statstab.h"
#include "app/statusline.h"
#include "browser/browser.h"
#include "browser/panedownloads.h"
#include "download/downloadlist.h"
#include "download/downloadrun.h"
#include "download/worktextfile.h"
#include "history/historystore.h"
#include "outputs/keptfiles.h"
#include "scan/linelist.h"
#include "scan/scancontroller.h"
#include "scan/statstable.h"
#include "session/scansession.h"
#include "site/siteaddress.h"
#include "version.h"

#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MainWindow::MainWindow(
    const QString &SiteRoot, const Panes &panes, history::HistoryStore *history, QWidget *parent)
    : QMainWindow(parent)
    , m_siteRoot(SiteRoot)
    , m_panes(panes)
{
    setObjectName(u"Form1"_s);
    setWindowTitle(u"Tallywick Stats"_s);
    m_session = new ScanSession(history, this);
    makeModels();
    makeTabs();
    m_status = new StatusLine(this);
    setStatusBar(m_status);
    m_status->followSignIn(m_panes.WebBrowser1, m_siteRoot);
    m_status->followScan(m_scan);
    m_status->followDownloadRun(m_download);
    const auto show = [this](const QString &text, QMessageBox::Icon icon) { return showMessage(text, icon); };
    m_export = new StatsExport(this, m_table, show, this);
    m_reports = new DownloadedReports(m_downloadBar, m_session, m_earningsTab, m_status, this);
    m_shopSwitch = new ShopSwitch(m_status, show, this);
    connect(m_shopSwitch, &ShopSwitch::chosen, this, &MainWindow::switchShop);
    connect(m_shopSwitch, &ShopSwitch::renamed, this, &MainWindow::shopChanged);
    connect(m_reports, &DownloadedReports::earningsWanted, this, [this] { showTab(m_earningsTab); });
    makeShortcuts();
    wireScan();
    wireTabs();
}

void MainWindow::makeModels()
{
    m_table = new StatsTable(this);
    m_lineList = new LineList(this);
    m_scan = new ScanController(m_panes.WebBrowser1, m_table, m_lineList, this);
    m_scan->setSiteRoot(m_siteRoot);
    m_downloads = new DownloadList(this);
    m_download = new DownloadRun(m_panes.WebBrowser2, m_downloads, this);
    m_download->setSiteRoot(m_siteRoot);
    m_download->setDownloadsFolder(defaultDownloadsFolder());
}

void MainWindow::makeTabs()
{
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(u"SSTab1"_s);
    SSTab1->setDocumentMode(true);
    m_redBubbleTab = new RedBubbleTab(m_panes.WebBrowser1, m_panes.view1, m_siteRoot);
    m_statsTab = new StatsTab(m_table);
    m_editsTab = new EditsTab(m_panes.WebBrowser2, m_panes.view2, m_siteRoot);
    m_debuggingTab = new DebuggingTab(m_lineList);
    m_downloadTab = new DownloadTab(m_downloads, m_download, m_table);
    m_historyTab = new HistoryTab(m_session, HistoryTab::Fill::Later);
    m_historyTab->setObjectName(u"historyTab"_s);
    SSTab1->addTab(m_redBubbleTab, u"RedBubble"_s);
    SSTab1->addTab(m_statsTab, u"Stats"_s);
    SSTab1->addTab(m_editsTab, u"Edits"_s);
    SSTab1->addTab(m_debuggingTab, u"Debugging"_s);
    SSTab1->addTab(m_downloadTab, u"Download"_s);
    SSTab1->addTab(m_historyTab, u"History"_s);
    m_earningsTab = new EarningsTab(m_session, EarningsTab::Fill::Later);
    m_earningsTab->setObjectName(u"earningsTab"_s);
    SSTab1->addTab(m_earningsTab, u"Earnings"_s);
    // The bar of the panes' downloads under the tabs, above the status bar, while it has a word to say.
    auto *central = new QWidget(this);
    m_downloadBar = new DownloadBar(central);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(SSTab1, 1);
    column->addWidget(m_downloadBar);
    setCentralWidget(central);
    connect(SSTab1, &QTabWidget::currentChanged, this, &MainWindow::SSTab1_Click);
}

void MainWindow::makeShortcuts()
{
    // For the whole window, whichever tab is shown; the buttons' tooltips name them.
    new QShortcut(RedBubbleTab::startKey(), this, m_redBubbleTab, &RedBubbleTab::pressStart);
    new QShortcut(StatsTab::exportKey(), this, m_statsTab, &StatsTab::pressExport);
    m_stopDownload = new QShortcut(DownloadTab::stopKey(), this, m_downloadTab, &DownloadTab::stopRun);
    m_stopDownload->setEnabled(false);
    // The window title is the status line: each new one is announced to a screen reader.
    connect(this, &QWidget::windowTitleChanged, this, [this] { accessibility::announceName(this); });
}

void MainWindow::wireScan()
{
    connect(m_redBubbleTab, &RedBubbleTab::startClicked, this, &MainWindow::cmdGO_Click);
    connect(m_redBubbleTab, &RedBubbleTab::includePrivateToggled, m_scan, &ScanController::setIncludePrivate);
    connect(m_redBubbleTab, &RedBubbleTab::categoryChosen, m_scan, &ScanController::setCategory);
    connect(m_scan, &ScanController::captionChanged, this, &QWidget::setWindowTitle);
    connect(m_scan, &ScanController::busyChanged, this, [this](bool busy) {
        m_redBubbleTab->paneBar()->setReadByTool(busy);
        if (busy)
            m_scanBusy.emplace();
        else
            m_scanBusy.reset();
    });
    connect(m_scan, &ScanController::totalsRead, m_statsTab, &StatsTab::showTotals);
    connect(m_scan, &ScanController::finished, this, &MainWindow::handleScanFinished);
}

void MainWindow::wireTabs()
{
    connect(m_statsTab, &StatsTab::exportClicked, m_export, &StatsExport::start);
    connect(m_statsTab, &StatsTab::nothingSelected, this,
        [this] { showMessage(u"Please select an item from the list"_s, QMessageBox::Information); });
    connect(m_statsTab, &StatsTab::editItemClicked, m_editsTab,
        [this](const QString &item) { m_editsTab->open(item, u"The work's edit page was not opened: "_s); });
    connect(m_statsTab, &StatsTab::editPageClicked, m_editsTab, [this](const QString &page) {
        // The category selected now, which need not be the one the table was read from.
        m_editsTab->open(listingAddress(m_siteRoot, m_redBubbleTab->category(), page),
            u"The listing page was not opened: "_s);
    });
    connect(m_editsTab, &EditsTab::opened, this, [this] { showTab(m_editsTab); });
    const auto warn = [this](const QString &text) { showMessage(text); };
    connect(m_editsTab, &EditsTab::problem, this, warn);
    connect(m_downloadTab, &DownloadTab::problem, this, warn);
    connect(m_download, &DownloadRun::runningChanged, this, &MainWindow::handleDownloadRunning);
    connect(m_download, &DownloadRun::finished, this, [this](const DownloadOutcome &outcome) {
        const bool allWell = outcome.kind == DownloadOutcome::Done && outcome.notSaved() == 0;
        showMessage(outcome.message(), allWell ? QMessageBox::Information : QMessageBox::Warning);
    });
    connect(m_historyTab, &HistoryTab::statusMessage, m_status, &StatusLine::setText);
    connect(m_historyTab, &HistoryTab::dailyScanClicked, this, &MainWindow::showDailyScan);
    // The site's sales address is not ours to guess: its home links it.
    connect(m_earningsTab, &EarningsTab::salesPageWanted, m_editsTab, &EditsTab::openHome);
    connect(m_earningsTab, &EarningsTab::salesPageWanted, m_status,
        [this] { m_status->setText(StatusLine::salesPagePrompt()); });
    // The history is read once the first page is in (or when its tab is first opened), never before it.
    const auto fillAfterFirstPage = [this](auto *tab) {
        connect(
            m_panes.WebBrowser1, &Browser::documentComplete, tab,
            [tab] { QTimer::singleShot(0, tab, [tab] { tab->fill(); }); }, Qt::SingleShotConnection);
    };
    fillAfterFirstPage(m_historyTab);
    fillAfterFirstPage(m_earningsTab);
}

void MainWindow::setPaneDownloads(PaneDownloads *downloads)
{
    // The downloads may outlive the window: without it, nothing of it is reading a pane.
    const auto readsPane = [self = QPointer<MainWindow>(this)](const QObject *pane) {
        return self && pane
            && ((pane == self->m_panes.WebBrowser1 && self->m_scan->Scanning())
                || (pane == self->m_panes.WebBrowser2 && self->m_download->isRunning()));
    };
    m_reports->watch(downloads, readsPane, m_siteRoot);
    m_paneDownloads = downloads;
}

void MainWindow::showTab(QWidget *page)
{
    SSTab1->setCurrentIndex(SSTab1->indexOf(page));
}

QString MainWindow::versionCaption()
{
    // Major, ".", then minor and revision with no separator between them: 1.0.4 is V1.04.
    return u"Tallywick Stats V%1.%2%3"_s.arg(TALLYWICK_VERSION_MAJOR)
        .arg(TALLYWICK_VERSION_MINOR)
        .arg(TALLYWICK_VERSION_PATCH);
}

QPushButton *MainWindow::addStatusButton(const QString &caption)
{
    return m_status->addButton(caption);
}

void MainWindow::openMaximized()
{
    // Restored, the window has its design size, centred on the screen.
    setGeometry(design::windowGeometry(this));
    showMaximized();
    // A web pane that has shown no page yet makes the window system forget the maximised state when its
    // first page arrives; it is asked for again then.
    connect(
        m_panes.WebBrowser1, &Browser::documentComplete, this,
        [this] {
            if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
                showMaximized();
        },
        Qt::SingleShotConnection);
}

void MainWindow::startUp(FirstPage first)
{
    showTab(m_redBubbleTab);
    setWindowTitle(versionCaption());
    m_status->awaitSignIn();
    if (first == FirstPage::Ask)
        m_panes.WebBrowser1->navigate(homeAddress(m_siteRoot));
}

void MainWindow::setStatusNote(const QString &note)
{
    m_status->setNote(note);
}

void MainWindow::setDownloadsFolder(const QString &folder)
{
    m_downloadTab->setDownloadsFolder(folder);
}

QString MainWindow::downloadsFolder() const
{
    return m_download->downloadsFolder();
}

void MainWindow::setFileDialogs(const FileDialogs &dialogs)
{
    m_export->setFileDialogs(dialogs);
    m_historyTab->setFileDialogs(dialogs);
    m_earningsTab->setFileDialogs(dialogs);
}

history::HistoryStore *MainWindow::store() const
{
    return m_session->store();
}

void MainWindow::setScanClock(std::function<QDateTime()> clock)
{
    m_session->setClock(std::move(clock));
    // The earnings' "last 30 days" and years count from the same day.
    m_earningsTab->setClock([this] { return m_session->now().date(); });
}

void MainWindow::cmdGO_Click()
{
    // START puts the rows in read order and resets the direction: no column is sorted any more.
    m_statsTab->clearSortIndicator();
    m_scan->start();
}

void MainWindow::SSTab1_Click(int index)
{
    // The tab list is named by its current tab: the new name is announced.
    accessibility::announceName(SSTab1->tabBar());
    const QWidget *page = SSTab1->widget(index);
    if (page == m_statsTab)
        m_statsTab->focusTable();
    if (page == m_downloadTab)
        m_downloadTab->fillIfChanged(m_redBubbleTab->category() == Category::Writing);
}

void MainWindow::handleDownloadRunning(bool running)
{
    // The run uses the second pane and its own list: nothing else may load there; a scan may go on.
    m_editsTab->paneBar()->setReadByTool(running);
    m_stopDownload->setEnabled(running);
    m_statsTab->setEditingEnabled(!running);
    if (running)
        m_downloadBusy.emplace();
    else
        m_downloadBusy.reset();
}

void MainWindow::handleScanFinished(const ScanOutcome &outcome)
{
    // The scan is still busy here: the save goes on under the busy pointer, then the Stats tab shows
    // the table, and only then do the caption say "Done" and the pointer come back.
    if (const std::optional<ScanStop> &stop = outcome.stop) {
        showTab(m_statsTab);
        m_status->setText(
            u"Stopped at page %1: %2 works in the table"_s.arg(stop->page).arg(m_table->rows()));
        showMessage(stop->message());
        return;
    }
    const ScanSaved saved = m_session->saveScan(outcome);
    showTab(m_statsTab);
    m_status->setText(StatusLine::scanDoneText(m_table->rows(), saved));
    if (saved.kind == ScanSaved::Kind::Failed)
        showMessage(u"The scan could not be saved to the history: "_s + saved.result.errorString
            + u"\n\nThe table is complete; you can still export it."_s);
}

QMessageBox *MainWindow::showMessage(const QString &text, QMessageBox::Icon icon)
{
    m_lastMessage = openMessage(this, text, icon);
    return m_lastMessage;
}

// The shops: the chooser in the status bar, and the switch from one shop to another.

void MainWindow::showDailyScan()
{
    DailyScanDialog::showFor(this, m_shopSwitch->shops().list);
}

void MainWindow::setShops(const Shops &shops, const shops::Shop &current)
{
    m_shopSwitch->setShops(shops, current, m_siteRoot);
    if (!store() && shops.historyOff)
        setHistoryOff(shops.historyOff());
}

void MainWindow::setHistoryOff(const HistoryOff &off)
{
    showHistory(store(), off);
}

void MainWindow::showHistory(history::HistoryStore *store, const HistoryOff &off)
{
    m_historyOff = store || off.why.isEmpty() ? HistoryOff {} : off;
    // A history that is off for this run is kept all the same: no export replaces it.
    if (!m_historyOff.path.isEmpty() && !outputs::keptFileAt(m_historyOff.path))
        outputs::KeptFiles::keep(
            m_historyOff.path, u"the history of your scans"_s, outputs::KeptFile::Kind::Database);
    m_session->setStore(store, m_historyOff.why);
}

bool MainWindow::switchShop(const shops::Shop &shop)
{
    // Both panes change their sign-in, and the table is emptied: nothing that reads them may be going.
    // A file a pane is downloading is the shop's own: a sales report among them goes to its history.
    const QString busyWith = m_scanBusy                     ? u"a scan of its works is running"_s
        : m_download->isRunning()                           ? u"its ticked works are being saved"_s
        : m_paneDownloads && m_paneDownloads->running() > 0 ? u"a file is being downloaded in a pane"_s
                                                            : QString();
    const std::optional<ShopSwitch::Opened> opened = m_shopSwitch->open(shop, busyWith);
    if (!opened)
        return false;
    setSiteRoot(opened->siteRoot);
    // What the window showed was the other shop's.
    m_statsTab->clearSortIndicator();
    m_table->clear();
    const QString unread = u"tbd"_s;
    m_statsTab->showTotals({unread, unread, unread, unread});
    m_lineList->setLines({});
    m_downloadTab->fill(false);
    showHistory(opened->store, opened->off);
    // A report offered for import was downloaded in the other shop: it is not this one's to take.
    m_downloadBar->dismiss();
    m_status->hideProgress();
    m_status->awaitSignIn();
    emit shopChanged(shop);
    m_panes.WebBrowser1->navigate(homeAddress(m_siteRoot));
    return true;
}

void MainWindow::setSiteRoot(const QString &siteRoot)
{
    m_siteRoot = siteRoot;
    m_scan->setSiteRoot(siteRoot);
    m_redBubbleTab->paneBar()->setSiteRoot(siteRoot);
    m_download->setSiteRoot(siteRoot);
    m_editsTab->setSiteRoot(siteRoot);
    m_status->setSiteRoot(siteRoot);
    m_shopSwitch->setSiteRoot(siteRoot);
    if (m_paneDownloads)
        m_paneDownloads->setSiteRoot(siteRoot);
}
