// SPDX-License-Identifier: MIT
#include "mainwindow.h"

#include "app/historytab.h"
#include "browser/browser.h"
#include "download/downloadlist.h"
#include "download/downloadrun.h"
#include "download/worktextfile.h"
#include "history/historystore.h"
#include "outputs/csvwriter.h"
#include "scan/linelist.h"
#include "scan/scancontroller.h"
#include "scan/statstable.h"
#include "site/siteaddress.h"
#include "version.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString kTitle = u"Tallywick Stats"_s;

// The window's inner area in the design, in twips.
constexpr int kDesignWidthTwips = 13725;
constexpr int kDesignHeightTwips = 9510;

// The design's sizes of the controls, in twips; a height of 0 leaves the control its own.
struct DesignSize
{
    QStringView control;
    int widthTwips;
    int heightTwips;
};
constexpr DesignSize kDesignSizes[] = {
    {u"cmdGO", 2295, 375},
    {u"lblTotalNumber", 1335, 0},
    {u"lblTotalViews", 2415, 0},
    {u"lblTotalPublic", 1575, 0},
    {u"lblTotalPrivate", 1575, 0},
    {u"cmdEditImage", 1215, 375},
    {u"cmdEditPage", 1215, 375},
    {u"cmdExport", 1215, 375},
    {u"cmdSelectAll", 1215, 375},
    {u"cmdDeselectAll", 1095, 375},
    {u"cmdDOWNLOAD", 1095, 375},
};

DesignSize designSize(QStringView control)
{
    for (const DesignSize &d : kDesignSizes) {
        if (d.control == control)
            return d;
    }
    Q_ASSERT_X(false, "designSize", "a control without a design size");
    return {control, 0, 0};
}

constexpr int kProgressWidthTwips = 3000;

// The design's room between two controls of a row; it gives way when the window is narrower than the
// design, so the window can always take its design size.
void addGap(QBoxLayout *row, int pixels)
{
    row->addSpacerItem(new QSpacerItem(pixels, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
}

const QString kSelectAnItem = u"Please select an item from the list"_s;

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
    makeStatusBar();
    wireScan();
    wireTable();
    wireOutputs();
    wireDownload();
    wireHistory();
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
    m_exportFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void MainWindow::makeTabs()
{
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(u"SSTab1"_s);
    SSTab1->setDocumentMode(true);
    m_redBubbleTab = makeRedBubbleTab();
    m_statsTab = makeStatsTab();
    m_editsTab = makeEditsTab();
    m_debuggingTab = makeDebuggingTab();
    m_downloadTab = makeDownloadTab();
    m_historyTab = new HistoryTab(m_history);
    m_historyTab->setObjectName(u"historyTab"_s);
    SSTab1->addTab(m_redBubbleTab, u"RedBubble"_s);
    SSTab1->addTab(m_statsTab, u"Stats"_s);
    SSTab1->addTab(m_editsTab, u"Edits"_s);
    SSTab1->addTab(m_debuggingTab, u"Debugging"_s);
    SSTab1->addTab(m_downloadTab, u"Download"_s);
    SSTab1->addTab(m_historyTab, u"History"_s);
    setCentralWidget(SSTab1);
    connect(SSTab1, &QTabWidget::currentChanged, this, &MainWindow::SSTab1_Click);
}

void MainWindow::makeStatusBar()
{
    m_statusText = new QLabel(this);
    m_statusText->setObjectName(u"lblStatus"_s);
    m_statusText->setTextFormat(Qt::PlainText); // it shows addresses from pages
    m_statusNote = new QLabel(this);
    m_progress = new QProgressBar(this);
    m_progress->setMaximumWidth(twipsToPixels(kProgressWidthTwips));
    m_progress->setVisible(false);
    statusBar()->addWidget(m_statusText, 1);
    statusBar()->addPermanentWidget(m_progress);
    statusBar()->addPermanentWidget(m_statusNote);
}

void MainWindow::wireScan()
{
    connect(cmdGO, &QPushButton::clicked, this, &MainWindow::cmdGO_Click);
    connect(chkIncludePrivate, &QCheckBox::toggled, m_scan, &ScanController::setIncludePrivate);
    connect(m_categories, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            m_scan->setCategory(Category(id));
    });
    connect(m_scan, &ScanController::captionChanged, this, &QWidget::setWindowTitle);
    connect(m_scan, &ScanController::busyChanged, this, &MainWindow::handleBusy);
    connect(m_scan, &ScanController::totalsRead, this, &MainWindow::showTotals);
    connect(m_scan, &ScanController::progress, this, &MainWindow::handleProgress);
    connect(m_scan, &ScanController::finished, this, &MainWindow::handleScanFinished);
}

void MainWindow::wireTable()
{
    // One direction for the whole table, reversed on every header click.
    QHeaderView *header = lvMonitor->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sectionClicked, m_table, &StatsTable::SortByColumn);
    connect(m_table, &StatsTable::sortedBy, this, [header](int column, Qt::SortOrder order) {
        header->setSortIndicatorShown(true);
        header->setSortIndicator(column, order);
    });
}

void MainWindow::wireOutputs()
{
    connect(cmdExport, &QPushButton::clicked, this, &MainWindow::cmdExport_Click);
    connect(cmdEditImage, &QPushButton::clicked, this, &MainWindow::cmdEditImage_Click);
    connect(cmdEditPage, &QPushButton::clicked, this, &MainWindow::cmdEditPage_Click);
}

void MainWindow::wireDownload()
{
    connect(cmdSelectAll, &QPushButton::clicked, m_downloads, [this] { m_downloads->setAllTicked(true); });
    connect(cmdDeselectAll, &QPushButton::clicked, m_downloads, [this] { m_downloads->setAllTicked(false); });
    connect(cmdDOWNLOAD, &QPushButton::clicked, this, &MainWindow::cmdDOWNLOAD_Click);
    connect(cmdOpenFolder, &QPushButton::clicked, this, &MainWindow::cmdOpenFolder_Click);
    connect(m_download, &DownloadRun::runningChanged, this, &MainWindow::handleDownloadRunning);
    connect(m_download, &DownloadRun::saving, this, &MainWindow::handleSaving);
    connect(m_download, &DownloadRun::finished, this, &MainWindow::handleDownloadFinished);
    lblDownloadsFolder->setText(u"The texts are saved in "_s + QDir::toNativeSeparators(downloadsFolder()));
}

void MainWindow::wireHistory()
{
    connect(m_historyTab, &HistoryTab::statusMessage, m_statusText, &QLabel::setText);
}

void MainWindow::showTab(QWidget *page)
{
    SSTab1->setCurrentIndex(SSTab1->indexOf(page));
}

MainWindow::~MainWindow()
{
    // The window can go while a scan, a run or an export's message holds the busy pointer.
    int held = m_exportCursors + int(m_busy) + int(m_download->isRunning());
    while (held-- > 0)
        QApplication::restoreOverrideCursor();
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
    auto *b = new QPushButton(caption, this);
    statusBar()->addPermanentWidget(b);
    return b;
}

QString MainWindow::demoNote(const QString &siteRoot, const QString &user, const QString &password, int day)
{
    if (day > 0)
        return u"Sample market at %1, day %2 \u2014 sign in with user name \"%3\" and password \"%4\""_s.arg(
            siteRoot, QString::number(day), user, password);
    return u"Sample market at %1 \u2014 sign in with user name \"%2\" and password \"%3\""_s.arg(
        siteRoot, user, password);
}

int MainWindow::twipsToPixels(int twips) const
{
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    const qreal dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return qRound(twips * dpi / 1440.0);
}

void MainWindow::openMaximized()
{
    // Restored, the window has its design size, centred on the screen.
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    QRect normal(0, 0, twipsToPixels(kDesignWidthTwips), twipsToPixels(kDesignHeightTwips));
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
    m_statusText->setText(u"Sign in to your account below, choose a category and press START."_s);
    m_panes.WebBrowser1->navigate(m_siteRoot + u"/mybubble"_s);
}

void MainWindow::setStatusNote(const QString &note)
{
    m_statusNote->setText(note);
}

void MainWindow::setDownloadsFolder(const QString &folder)
{
    m_download->setDownloadsFolder(folder);
    lblDownloadsFolder->setText(u"The texts are saved in "_s + QDir::toNativeSeparators(folder));
}

QString MainWindow::downloadsFolder() const
{
    return m_download->downloadsFolder();
}

QPushButton *MainWindow::button(const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(name);
    const DesignSize size = designSize(name);
    b->setMinimumSize(twipsToPixels(size.widthTwips), twipsToPixels(size.heightTwips));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

QLabel *MainWindow::totalsLabel(const QString &name)
{
    auto *l = new QLabel(u"tbd"_s);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText); // the totals are page text
    l->setFrameStyle(QFrame::Box | QFrame::Plain);
    l->setMinimumWidth(twipsToPixels(designSize(name).widthTwips));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QWidget *MainWindow::makeRedBubbleTab()
{
    auto *tab = new QWidget;
    cmdGO = button(u"cmdGO"_s, u"START"_s);
    chkIncludePrivate = new QCheckBox(u"Include Private Works"_s);
    chkIncludePrivate->setObjectName(u"chkIncludePrivate"_s);
    optArt = new QRadioButton(u"Art"_s);
    optArt->setObjectName(u"optArt"_s);
    optClothing = new QRadioButton(u"Clothing"_s);
    optClothing->setObjectName(u"optClothing"_s);
    optCalendar = new QRadioButton(u"Calendars"_s);
    optCalendar->setObjectName(u"optCalendar"_s);
    optWriting = new QRadioButton(u"Writing"_s);
    optWriting->setObjectName(u"optWriting"_s);
    m_categories = new QButtonGroup(tab);
    m_categories->addButton(optArt, int(Category::Art));
    m_categories->addButton(optClothing, int(Category::Clothing));
    m_categories->addButton(optCalendar, int(Category::Calendars));
    m_categories->addButton(optWriting, int(Category::Writing));
    optArt->setChecked(true);

    auto *row = new QHBoxLayout;
    row->addWidget(cmdGO);
    addGap(row, twipsToPixels(225));
    row->addWidget(chkIncludePrivate);
    addGap(row, twipsToPixels(105));
    for (QRadioButton *o : {optArt, optClothing, optCalendar, optWriting})
        row->addWidget(o);
    row->addStretch(1);

    auto *v = new QVBoxLayout(tab);
    v->addLayout(row);
    v->addWidget(m_panes.view1, 1);
    return tab;
}

QWidget *MainWindow::makeStatsTab()
{
    auto *tab = new QWidget;
    auto caption = [](const QString &name, const QString &text) {
        auto *l = new QLabel(text);
        l->setObjectName(name);
        return l;
    };
    lblTotalNumber = totalsLabel(u"lblTotalNumber"_s);
    lblTotalViews = totalsLabel(u"lblTotalViews"_s);
    lblTotalPublic = totalsLabel(u"lblTotalPublic"_s);
    lblTotalPrivate = totalsLabel(u"lblTotalPrivate"_s);
    auto *totals = new QHBoxLayout;
    totals->addWidget(caption(u"Label1"_s, u"Total Number"_s));
    totals->addWidget(lblTotalNumber);
    addGap(totals, twipsToPixels(465));
    totals->addWidget(caption(u"lblTotalViewsx"_s, u"Total Views"_s));
    totals->addWidget(lblTotalViews);
    addGap(totals, twipsToPixels(945));
    totals->addWidget(caption(u"Label2"_s, u"Total Public"_s));
    totals->addWidget(lblTotalPublic);
    addGap(totals, twipsToPixels(345));
    totals->addWidget(caption(u"Label3"_s, u"Total Private"_s));
    totals->addWidget(lblTotalPrivate);
    totals->addStretch(1);

    cmdEditImage = button(u"cmdEditImage"_s, u"Edit Item"_s);
    cmdEditPage = button(u"cmdEditPage"_s, u"Edit Page"_s);
    cmdExport = button(u"cmdExport"_s, u"Export"_s);
    auto *buttons = new QHBoxLayout;
    addGap(buttons, twipsToPixels(1200));
    buttons->addWidget(cmdEditImage);
    addGap(buttons, twipsToPixels(2025));
    buttons->addWidget(cmdEditPage);
    buttons->addStretch(1);
    buttons->addWidget(cmdExport);

    lvMonitor = new QTreeView;
    lvMonitor->setObjectName(u"lvMonitor"_s);
    lvMonitor->setModel(m_table);
    lvMonitor->setRootIsDecorated(false);
    lvMonitor->setUniformRowHeights(true); // keeps a table of many thousand rows quick
    lvMonitor->setAllColumnsShowFocus(true);
    lvMonitor->setAlternatingRowColors(true);
    lvMonitor->setSelectionMode(QAbstractItemView::SingleSelection);
    lvMonitor->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvMonitor->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvMonitor->header()->setStretchLastSection(false);
    // The designed widths, but never narrower than the header's text or a five-digit number in this font.
    const int fiveDigits = lvMonitor->fontMetrics().horizontalAdvance(u"000000"_s) + 8;
    for (int c = 0; c < StatsTable::ColumnCount; ++c) {
        int width = std::max(
            twipsToPixels(StatsTable::columnWidthTwips(c)), lvMonitor->header()->sectionSizeHint(c));
        if (StatsTable::isNumericColumn(c))
            width = std::max(width, fiveDigits);
        lvMonitor->header()->resizeSection(c, width);
    }

    auto *v = new QVBoxLayout(tab);
    v->addLayout(totals);
    v->addLayout(buttons);
    v->addWidget(lvMonitor, 1);
    return tab;
}

QWidget *MainWindow::makeEditsTab()
{
    auto *tab = new QWidget;
    auto *v = new QVBoxLayout(tab);
    v->addWidget(m_panes.view2, 1);
    return tab;
}

QWidget *MainWindow::makeDebuggingTab()
{
    auto *tab = new QWidget;
    lvList = new QTreeView;
    lvList->setObjectName(u"lvList"_s);
    lvList->setModel(m_lineList);
    lvList->setRootIsDecorated(false);
    lvList->setUniformRowHeights(true);
    lvList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvList->header()->setSectionsClickable(false);
    lvList->header()->resizeSection(0, twipsToPixels(1440));
    auto *v = new QVBoxLayout(tab);
    v->addWidget(lvList, 1);
    return tab;
}

QWidget *MainWindow::makeDownloadTab()
{
    auto *tab = new QWidget;
    cmdSelectAll = button(u"cmdSelectAll"_s, u"Select All"_s);
    cmdDeselectAll = button(u"cmdDeselectAll"_s, u"Deselect All"_s);
    cmdDOWNLOAD = button(u"cmdDOWNLOAD"_s, u"DOWNLOAD"_s);
    auto *row = new QHBoxLayout;
    row->addWidget(cmdSelectAll);
    addGap(row, twipsToPixels(3705));
    row->addWidget(cmdDeselectAll);
    row->addStretch(1);
    row->addWidget(cmdDOWNLOAD);
    lstDownload = new QListView;
    lstDownload->setObjectName(u"lstDownload"_s);
    lstDownload->setModel(m_downloads);
    lstDownload->setUniformItemSizes(true);
    lstDownload->setEditTriggers(QAbstractItemView::NoEditTriggers);

    lblDownloadsFolder = new QLabel;
    lblDownloadsFolder->setObjectName(u"lblDownloadsFolder"_s);
    lblDownloadsFolder->setTextFormat(Qt::PlainText);
    lblDownloadsFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cmdOpenFolder = new QPushButton(u"Open Folder"_s);
    cmdOpenFolder->setObjectName(u"cmdOpenFolder"_s);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(lblDownloadsFolder, 1);
    folderRow->addWidget(cmdOpenFolder);

    auto *v = new QVBoxLayout(tab);
    v->addLayout(row);
    v->addWidget(lstDownload, 1);
    v->addLayout(folderRow);
    return tab;
}

void MainWindow::cmdGO_Click()
{
    // START puts the rows in read order and resets the direction: no column is sorted any more.
    lvMonitor->header()->setSortIndicatorShown(false);
    m_scan->start();
}

void MainWindow::showTotals(const ListingTotals &totals)
{
    const std::pair<const std::optional<QString> &, QLabel *> labels[] = {
        {totals.totalNumber, lblTotalNumber},
        {totals.totalPublic, lblTotalPublic},
        {totals.totalPrivate, lblTotalPrivate},
        {totals.totalViews, lblTotalViews},
    };
    for (const auto &[total, label] : labels) {
        if (total)
            label->setText(*total);
    }
}

void MainWindow::SSTab1_Click(int index)
{
    const QWidget *page = SSTab1->widget(index);
    if (page == m_statsTab)
        lvMonitor->setFocus(Qt::OtherFocusReason);
    // A run reads the list it started with: the list stays as it is until the run ends.
    if (page == m_downloadTab && !m_download->isRunning()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_downloads->refill(*m_table, optWriting->isChecked());
        QApplication::restoreOverrideCursor();
    }
}

void MainWindow::openSaveDialog(
    QWidget *parent, const QString &folder, const std::function<void(const QString &)> &chosen)
{
    auto *dialog = new QFileDialog(parent, u"Export data to"_s, folder, u"Comma Separated Values (*.csv)"_s);
    dialog->setObjectName(u"CommonDialog1"_s);
    dialog->setAcceptMode(QFileDialog::AcceptSave); // asks before it replaces a file
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(u"csv"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, parent, [chosen](const QString &path) { chosen(path); });
    dialog->open();
}

void MainWindow::cmdExport_Click()
{
    m_savePathDialog(this, m_exportFolder, [this](const QString &path) { exportTo(path); });
}

void MainWindow::exportTo(QString path)
{
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += u".csv"_s;
    m_exportFolder = QFileInfo(path).absolutePath();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_exportCursors;
    CsvWriter writer;
    QMessageBox *box = writer.write(*m_table, path)
        ? showMessage(u"Exported to "_s + path, QMessageBox::Information)
        : showMessage(u"Could not export to "_s + path + u"\n\n"_s + writer.errorString()
            + u"\n\nChoose another folder or name and export again."_s);
    // The pointer stays busy until the message is closed.
    connect(box, &QMessageBox::finished, this, [this] {
        if (m_exportCursors > 0) {
            --m_exportCursors;
            QApplication::restoreOverrideCursor();
        }
    });
}

QString MainWindow::selectedCell(int column) const
{
    const QModelIndexList rows = lvMonitor->selectionModel()->selectedRows();
    return rows.isEmpty() ? QString() : m_table->cell(rows.first().row(), column);
}

void MainWindow::cmdEditImage_Click()
{
    const QString item = selectedCell(StatsTable::Item);
    if (item.isEmpty()) {
        showMessage(kSelectAnItem, QMessageBox::Information);
        return;
    }
    const SiteAddress address = resolveOnSite(m_siteRoot, item);
    if (!address.ok()) {
        showMessage(u"The work's edit page was not opened: "_s + address.errorString);
        return;
    }
    m_panes.WebBrowser2->navigate(address.address);
    showTab(m_editsTab);
}

void MainWindow::cmdEditPage_Click()
{
    const QString page = selectedCell(StatsTable::Page);
    if (page.isEmpty()) {
        showMessage(kSelectAnItem, QMessageBox::Information);
        return;
    }
    // The category selected now, which need not be the one the table was read from.
    const QString listing = listingAddress(m_siteRoot, Category(m_categories->checkedId()), page);
    const SiteAddress address = resolveOnSite(m_siteRoot, listing);
    if (!address.ok()) {
        showMessage(u"The listing page was not opened: "_s + address.errorString);
        return;
    }
    // Into the second pane, so a scan under way in the first is never disturbed.
    m_panes.WebBrowser2->navigate(address.address);
    showTab(m_editsTab);
}

void MainWindow::cmdDOWNLOAD_Click()
{
    if (m_download->isRunning())
        m_download->stop();
    else
        m_download->start();
}

void MainWindow::cmdOpenFolder_Click()
{
    const QString folder = downloadsFolder();
    if (!QDir().mkpath(folder)) {
        showMessage(u"The folder "_s + folder + u" could not be created. Check that you may write there."_s);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        showMessage(u"No file manager could open "_s + folder + u". Open it from your desktop instead."_s);
}

void MainWindow::handleDownloadRunning(bool running)
{
    // The run uses the second pane and reads the list: nothing else may load there or change the table.
    cmdDOWNLOAD->setText(running ? u"STOP"_s : u"DOWNLOAD"_s);
    cmdGO->setEnabled(!running);
    cmdEditImage->setEnabled(!running);
    cmdEditPage->setEnabled(!running);
    // The run says each change once: the pointer is set and restored in pairs.
    m_progress->setVisible(false);
    if (running) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_statusText->setText(u"Saving the ticked works ..."_s);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void MainWindow::handleSaving(qsizetype number, qsizetype of, const QString &address)
{
    m_statusText->setText(u"Saving %1 of %2: %3"_s.arg(number).arg(of).arg(address));
    m_progress->setRange(0, int(std::min<qsizetype>(of, std::numeric_limits<int>::max())));
    m_progress->setValue(int(std::min<qsizetype>(number - 1, std::numeric_limits<int>::max())));
    m_progress->setVisible(true);
}

void MainWindow::handleDownloadFinished(const DownloadOutcome &outcome)
{
    m_statusText->setText(outcome.summary());
    const bool allWell = outcome.kind == DownloadOutcome::Done && outcome.notSaved() == 0;
    showMessage(outcome.message(), allWell ? QMessageBox::Information : QMessageBox::Warning);
}

void MainWindow::handleBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    m_progress->setVisible(false); // until a first page tells how many pages to expect
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_statusText->setText(u"Reading the first page ..."_s);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void MainWindow::handleProgress(qsizetype pages, qsizetype works, qsizetype expectedPages)
{
    m_statusText->setText(u"Page %1 \u00b7 %2 works read"_s.arg(pages).arg(works));
    if (expectedPages > 0) {
        m_progress->setRange(0, int(std::min<qsizetype>(expectedPages, std::numeric_limits<int>::max())));
        m_progress->setValue(int(std::min<qsizetype>(pages, std::numeric_limits<int>::max())));
        m_progress->setVisible(m_busy);
    }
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
    m_statusText->setText(text);
}

// What became of the finished scan in the history, for the status line.
QString MainWindow::saveToHistory(const ScanOutcome &outcome)
{
    if (!m_history)
        return {};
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
    return saved.message();
}

void MainWindow::handleStopped(const ScanStop &stop)
{
    m_statusText->setText(u"Stopped at page %1: %2 works in the table"_s.arg(stop.page).arg(m_table->rows()));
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
