// SPDX-License-Identifier: MIT
#include "mainwindow.h"

#include "app/accessibility.h"
#include "app/debuggingtab.h"
#include "app/design.h"
#include "app/downloadbar.h"
#include "app/downloadtab.h"
#include "app/earningstab.h"
#include "app/editstab.h"
#include "app/historytab.h"
#include "app/redbubbletab.h"
#include "app/shopchooser.h"
#include "app/statstab.h"
#include "app/statusline.h"
#include "browser/browser.h"
#include "browser/panedownloads.h"
#include "download/downloadlist.h"
#include "download/downloadrun.h"
#include "download/worktextfile.h"
#include "history/historystore.h"
#include "outputs/csvwriter.h"
#include "outputs/fileidentity.h"
#include "scan/linelist.h"
#include "scan/scancontroller.h"
#include "scan/statstable.h"
#include "site/siteaddress.h"
#include "version.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kTitle = u"Tallywick Stats"_s;

} // namespace

MainWindow::MainWindow(
    const QString &SiteRoot, const Panes &panes, history::HistoryStore *history, QWidget *parent)
    : QMainWindow(parent)
    , m_siteRoot(SiteRoot)
    , m_panes(panes)
    , m_history(history)
{
    setObjectName(u"Form1"_s);
    setWindowTitle(kTitle);
    makeModels();
    makeTabs();
    m_status = new StatusLine(this);
    setStatusBar(m_status);
    m_status->followSignIn(m_panes.WebBrowser1, m_siteRoot);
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
    m_redBubbleTab = new RedBubbleTab(m_panes.view1);
    m_statsTab = new StatsTab(m_table);
    m_editsTab = new EditsTab(m_panes.WebBrowser2, m_panes.view2, m_siteRoot);
    m_debuggingTab = new DebuggingTab(m_lineList);
    m_downloadTab = new DownloadTab(m_downloads, m_download);
    m_historyTab = new HistoryTab(m_history, HistoryTab::Fill::Later);
    m_historyTab->setObjectName(u"historyTab"_s);
    SSTab1->addTab(m_redBubbleTab, u"RedBubble"_s);
    SSTab1->addTab(m_statsTab, u"Stats"_s);
    SSTab1->addTab(m_editsTab, u"Edits"_s);
    SSTab1->addTab(m_debuggingTab, u"Debugging"_s);
    SSTab1->addTab(m_downloadTab, u"Download"_s);
    SSTab1->addTab(m_historyTab, u"History"_s);
    m_earningsTab = new EarningsTab(m_history, EarningsTab::Fill::Later);
    m_earningsTab->setObjectName(u"earningsTab"_s);
    SSTab1->addTab(m_earningsTab, u"Earnings"_s);
    // The bar of the panes' downloads under the tabs, shown while it has something to say.
    m_downloadBar = new DownloadBar;
    auto *central = new QWidget(this);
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
    connect(m_scan, &ScanController::busyChanged, this, &MainWindow::handleBusy);
    connect(m_scan, &ScanController::totalsRead, m_statsTab, &StatsTab::showTotals);
    connect(m_scan, &ScanController::progress, this, &MainWindow::handleProgress);
    connect(m_scan, &ScanController::finished, this, &MainWindow::handleScanFinished);
}

void MainWindow::wireTabs()
{
    connect(m_statsTab, &StatsTab::exportClicked, this, &MainWindow::cmdExport_Click);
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
    connect(m_editsTab, &EditsTab::problem, this, [this](const QString &text) { showMessage(text); });
    connect(m_downloadTab, &DownloadTab::problem, this, [this](const QString &text) { showMessage(text); });
    connect(m_download, &DownloadRun::runningChanged, this, &MainWindow::handleDownloadRunning);
    connect(m_download, &DownloadRun::saving, this, &MainWindow::handleSaving);
    connect(m_download, &DownloadRun::finished, this, &MainWindow::handleDownloadFinished);
    connect(m_historyTab, &HistoryTab::statusMessage, m_status, &StatusLine::setText);
    // An imported export can bring works and titles the sales lines link to.
    connect(m_historyTab, &HistoryTab::scansImported, m_earningsTab, [this] {
        if (m_earningsTab->isFilled())
            m_earningsTab->refresh();
    });
    // The history is read once the first page is in (or when its tab is first opened), never before it.
    connect(
        m_panes.WebBrowser1, &Browser::documentComplete, m_historyTab,
        [this] { QTimer::singleShot(0, m_historyTab, &HistoryTab::fill); }, Qt::SingleShotConnection);
    // The Earnings tab likewise; a scan saved changes the works its lines are linked to.
    connect(m_earningsTab, &EarningsTab::statusMessage, m_status, &StatusLine::setText);
    connect(m_downloadBar, &DownloadBar::importRequested, this,
        [this](const QStringList &paths) { importDownloaded(paths, {}, true); });
    connect(
        m_panes.WebBrowser1, &Browser::documentComplete, m_earningsTab,
        [this] { QTimer::singleShot(0, m_earningsTab, &EarningsTab::fill); }, Qt::SingleShotConnection);
}

void MainWindow::setPaneDownloads(PaneDownloads *downloads)
{
    // The downloads may outlive the window: without it, nothing of it is reading a pane.
    downloads->setRefusal([self = QPointer<MainWindow>(this)](const QObject *pane) {
        return self && pane
            && ((pane == self->m_panes.WebBrowser1 && self->m_scan->Scanning())
                || (pane == self->m_panes.WebBrowser2 && self->m_download->isRunning()));
    });
    connect(downloads, &PaneDownloads::finished, this, &MainWindow::handlePaneDownload);
    m_paneDownloads = downloads;
}

void MainWindow::handlePaneDownload(const PaneDownload &download)
{
    m_status->setText(download.message());
    if (!download.ok || !download.isSalesReport) {
        m_downloadBar->showDownload(download, false);
        return;
    }
    if (!m_history && !m_historyOff.why.isEmpty()) {
        m_downloadBar->showText(download.message()
            + u" It is a sales report, but it cannot be imported now: "_s + m_historyOff.why
            + u" Once the history opens again, import it with \"Import Sales Reports...\" on the Earnings "
              "tab."_s);
        return;
    }
    if (!m_history) {
        m_downloadBar->showText(download.message()
            + u" It is a sales report, but the history is off for this run, so it cannot be imported now: "
              "start the tool with its history and import it with \"Import Sales Reports...\" on the "
              "Earnings tab."_s);
        return;
    }
    if (!m_history->isOpen()) {
        m_downloadBar->showText(download.message()
            + u" It is a sales report, but it cannot be imported now: "_s + m_history->errorString()
            + u" Once the history opens again, import it with \"Import Sales Reports...\" on the Earnings "
              "tab."_s);
        return;
    }
    if (DownloadBar::importsWithoutAsking()) {
        importDownloaded({download.path}, download.message(), false);
        m_downloadBar->offerAskingAgain();
        return;
    }
    m_downloadBar->showDownload(download, true);
}

void MainWindow::importDownloaded(const QStringList &paths, const QString &before, bool showEarnings)
{
    m_earningsTab->importFiles(paths);
    // Each file's own line says whether it went in.
    const QString said = m_earningsTab->importMessages().join(u' ');
    m_downloadBar->showText(before.isEmpty() ? said : before + u' ' + said);
    if (showEarnings)
        showTab(m_earningsTab);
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

int MainWindow::twipsToPixels(int twips) const
{
    return design::twipsToPixels(this, twips);
}

void MainWindow::openMaximized()
{
    // Restored, the window has its design size, centred on the screen.
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    QRect normal(0, 0, twipsToPixels(design::kWindowWidthTwips), twipsToPixels(design::kWindowHeightTwips));
    if (s)
        normal.moveCenter(s->availableGeometry().center());
    setGeometry(normal);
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

void MainWindow::startUp()
{
    showTab(m_redBubbleTab);
    setWindowTitle(versionCaption());
    m_status->setText(StatusLine::signInPrompt());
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
    m_dialogs = dialogs;
    m_historyTab->setFileDialogs(dialogs);
    m_earningsTab->setFileDialogs(dialogs);
}

void MainWindow::setScanClock(std::function<QDateTime()> clock)
{
    m_scanClock = std::move(clock);
    // The earnings' "last 30 days" and years count from the same day.
    m_earningsTab->setClock([this] { return m_scanClock().date(); });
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
    // A run reads the list it started with: the list stays as it is until the run ends.
    if (page == m_downloadTab && !m_download->isRunning()) {
        const BusyPointer busy;
        m_downloads->refill(*m_table, m_redBubbleTab->category() == Category::Writing);
    }
}

QString MainWindow::exportFolder() const
{
    // Always a folder that is there: a dialog given a missing one offers its last part as the file name.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    for (const QString &folder : {m_exportFolder, documents}) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

void MainWindow::cmdExport_Click()
{
    if (m_table->rows() > 0) {
        chooseExportFile();
        return;
    }
    // A file of column headings alone is rarely what was meant: asked before the file is chosen.
    QMessageBox *box = showMessage(u"The table is empty: no works have been read yet. To fill it, choose a "
                                   "category on the \"RedBubble\" tab and press START.\n\nExport a file with "
                                   "the column headings only?"_s,
        QMessageBox::Question);
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->standardButton(box->clickedButton()) == QMessageBox::Yes)
            chooseExportFile();
    });
}

void MainWindow::chooseExportFile()
{
    m_dialogs.saveFile(this,
        {u"Export data to"_s, exportFolder(), u"Comma Separated Values (*.csv)"_s, u"CommonDialog1"_s},
        [this](const QString &path) { exportTo(path); });
}

void MainWindow::exportTo(QString path)
{
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += u".csv"_s;
    m_exportFolder = QFileInfo(path).absolutePath();
    const QString history = m_history ? m_history->path() : m_historyOff.path;
    if (!history.isEmpty() && isHistoryFile(path, history)) {
        showMessage(u"Not exported: "_s + path
            + u" is the history of your scans, which an export would replace."_s
            + u"\n\nChoose another name or folder and export again."_s);
        return;
    }
    for (const QString &other : otherShopsHistories()) {
        if (isHistoryFile(path, other)) {
            showMessage(u"Not exported: "_s + path
                + u" is the history of another shop, which an export would replace."_s
                + u"\n\nChoose another name or folder and export again."_s);
            return;
        }
    }

    // The pointer stays busy until the message is closed (or goes with the window).
    auto busy = std::make_shared<BusyPointer>();
    CsvWriter writer;
    QMessageBox *box = writer.write(*m_table, path)
        ? showMessage(u"Exported to "_s + path, QMessageBox::Information)
        : showMessage(u"Could not export to "_s + path + u"\n\n"_s + writer.errorString()
            + u"\n\nChoose another folder or name and export again."_s);
    connect(box, &QMessageBox::finished, this, [busy]() mutable { busy.reset(); });
}

void MainWindow::handleDownloadRunning(bool running)
{
    // The run uses the second pane and reads the list: nothing else may load there or change the table.
    m_redBubbleTab->setStartEnabled(!running);
    m_stopDownload->setEnabled(running);
    m_statsTab->setEditingEnabled(!running);
    m_status->hideProgress();
    if (running) {
        m_downloadBusy.emplace();
        m_status->setText(u"Saving the ticked works ..."_s);
    } else {
        m_downloadBusy.reset();
    }
}

void MainWindow::handleSaving(qsizetype number, qsizetype of, const QString &address)
{
    m_status->setText(u"Saving %1 of %2: %3"_s.arg(number).arg(of).arg(address));
    m_status->showProgress(number - 1, of);
}

void MainWindow::handleDownloadFinished(const DownloadOutcome &outcome)
{
    m_status->setText(outcome.summary());
    const bool allWell = outcome.kind == DownloadOutcome::Done && outcome.notSaved() == 0;
    showMessage(outcome.message(), allWell ? QMessageBox::Information : QMessageBox::Warning);
}

void MainWindow::handleBusy(bool busy)
{
    if (busy == m_scanBusy.has_value())
        return;
    m_status->hideProgress(); // until a first page tells how many pages to expect
    if (busy) {
        m_scanBusy.emplace();
        m_status->setText(u"Reading the first page ..."_s);
    } else {
        m_scanBusy.reset();
    }
}

void MainWindow::handleProgress(qsizetype pages, qsizetype works, qsizetype expectedPages)
{
    m_status->setText(u"Page %1 \u00b7 %2 works read"_s.arg(pages).arg(works));
    if (expectedPages > 0 && m_scanBusy)
        m_status->showProgress(pages, expectedPages);
}

void MainWindow::handleScanFinished(const ScanOutcome &outcome)
{
    if (outcome.stop) {
        showTab(m_statsTab);
        handleStopped(*outcome.stop);
        return;
    }
    const QString historyNote = saveToHistory(outcome);
    showTab(m_statsTab);
    QString text = u"Done: %1 works in the table."_s.arg(m_table->rows());
    if (!historyNote.isEmpty())
        text += u' ' + historyNote;
    m_status->setText(text);
}

// What became of the finished scan in the history, for the status line.
QString MainWindow::saveToHistory(const ScanOutcome &outcome)
{
    if (!m_history)
        return m_historyOff.why.isEmpty() ? QString()
                                          : u"Not saved to history: it is off (see the \"History\" tab)."_s;
    if (!m_history->isOpen())
        return u"Not saved to history: it is off (see the \"History\" tab)."_s;
    const history::SaveResult saved
        = m_history->saveScan(outcome.category, m_scanClock(), outcome.everyWorkRead, outcome.includePrivate);
    if (!saved.ok) {
        showMessage(u"The scan could not be saved to the history: "_s + saved.errorString
            + u"\n\nThe table is complete; you can still export it."_s);
        return u"Not saved to history."_s;
    }
    m_historyTab->showScans(outcome.category);
    if (m_earningsTab->isFilled())
        m_earningsTab->refresh();
    return saved.message();
}

void MainWindow::handleStopped(const ScanStop &stop)
{
    m_status->setText(u"Stopped at page %1: %2 works in the table"_s.arg(stop.page).arg(m_table->rows()));
    showMessage(stop.message());
}

QMessageBox *MainWindow::showMessage(const QString &text, QMessageBox::Icon icon)
{
    // open(), not exec(): the window goes on handling its events while the message stands.
    auto *box = new QMessageBox(icon, kTitle, text, QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText); // messages carry addresses and reasons from pages
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    m_lastMessage = box;
    QTimer::singleShot(0, box, [box] { box->open(); });
    return box;
}

// The shops: the chooser in the status bar, and the switch from one shop to another.

QStringList MainWindow::otherShopsHistories() const
{
    QStringList paths;
    if (m_shops.list) {
        for (const shops::Shop &shop : m_shops.list->shops()) {
            if (shop.folder != m_shop.folder)
                paths.append(shop.historyPath());
        }
    }
    return paths;
}

void MainWindow::setShops(const Shops &shops, const shops::Shop &current)
{
    m_shops = shops;
    m_shop = current;
    m_historyTab->setOtherHistories([this] { return otherShopsHistories(); });
    if (!m_shopChooser) {
        m_shopChooser = new ShopChooser(m_status);
        m_status->setShopChooser(m_shopChooser);
        connect(m_shopChooser, &ShopChooser::chosen, this, &MainWindow::switchShop);
        connect(m_shopChooser, &ShopChooser::renamed, this, [this](const shops::Shop &shop) {
            if (shop.folder == m_shop.folder) {
                m_shop.name = shop.name;
                emit shopChanged(m_shop);
            }
        });
        connect(
            m_shopChooser, &ShopChooser::problem, this, [this](const QString &text) { showMessage(text); });
    }
    m_shopChooser->setList(m_shops.list);
    m_shopChooser->setCurrent(current);
    m_shopChooser->setSiteRootForNew(m_siteRoot);
    if (m_shops.list && !m_shops.list->indexProblem().isEmpty())
        showMessage(m_shops.list->indexProblem());
    if (!m_history && m_shops.historyOff)
        setHistoryOff(m_shops.historyOff());
}

void MainWindow::setHistoryOff(const HistoryOff &off)
{
    m_historyOff = m_history || off.why.isEmpty() ? HistoryOff {} : off;
    m_historyTab->setStore(m_history, m_historyOff.why);
    m_earningsTab->setStore(m_history, m_historyOff.why);
}

bool MainWindow::switchShop(const shops::Shop &shop)
{
    if (!m_shops.open || shop.folder == m_shop.folder)
        return false;
    // Both panes change their sign-in, and the table is emptied: nothing that reads them may be going.
    // A file a pane is downloading is the shop's own: a sales report among them goes to its history.
    const bool paneDownloading = m_paneDownloads && m_paneDownloads->running() > 0;
    if (m_scanBusy || m_download->isRunning() || paneDownloading) {
        const QString what = m_scanBusy ? u"a scan of its works is running"_s
            : m_download->isRunning()   ? u"its ticked works are being saved"_s
                                        : u"a file is being downloaded in a pane"_s;
        showMessage(u"The window stays in the shop \"%1\": %2. Choose \"%3\" again when that has "
                    "finished."_s.arg(m_shop.name, what, shop.name),
            QMessageBox::Information);
        return false;
    }
    m_history = m_shops.open(shop);
    m_shop = shop;
    setSiteRoot(shop.isFirst() ? m_shops.firstSiteRoot : shop.siteRoot);
    // What the window showed was the other shop's.
    m_statsTab->clearSortIndicator();
    m_table->clear();
    const QString unread = u"tbd"_s;
    m_statsTab->showTotals({unread, unread, unread, unread});
    m_lineList->setLines({});
    m_downloads->refill(*m_table, false);
    setHistoryOff(m_shops.historyOff ? m_shops.historyOff() : HistoryOff {});
    // A report offered for import was downloaded in the other shop: it is not this one's to take.
    m_downloadBar->dismiss();
    m_shopChooser->setCurrent(shop);
    m_status->hideProgress();
    m_status->setText(StatusLine::signInPrompt());
    if (m_shops.list) {
        const shops::ShopChange used = m_shops.list->setLastUsed(shop.folder);
        if (!used.ok)
            showMessage(u"The window shows the shop \"%1\", but it could not be kept as the one to open next "
                        "time: %2"_s.arg(shop.name, used.errorString));
    }
    emit shopChanged(shop);
    m_panes.WebBrowser1->navigate(homeAddress(m_siteRoot));
    return true;
}

void MainWindow::setSiteRoot(const QString &siteRoot)
{
    m_siteRoot = siteRoot;
    m_scan->setSiteRoot(siteRoot);
    m_download->setSiteRoot(siteRoot);
    m_editsTab->setSiteRoot(siteRoot);
    m_status->setSiteRoot(siteRoot);
    if (m_shopChooser)
        m_shopChooser->setSiteRootForNew(siteRoot);
}
