// SPDX-License-Identifier: MIT
// The earnings in the real window: sign in, scan, open the market's sales page in the Edits pane, click
// its "Download CSV" with the mouse (a real download of the engine's), the report lands in the download
// folder, is imported from the bar, and the Earnings tab's rows are what the market sold; a later,
// overlapping report changes statuses without counting a unit twice.

#include "app/downloadbar.h"
#include "app/earningstab.h"
#include "app/earningsworksmodel.h"
#include "app/mainwindow.h"
#include "app/panebar.h"
#include "app/redbubbletab.h"
#include "app/statusline.h"
#include "browser/browserprofile.h"
#include "browser/panedownloads.h"
#include "browser/webenginebrowser.h"
#include "e2esupport.h"
#include "earnings/reportheader.h"
#include "history/historystore.h"
#include "paneclick.h"
#include "samplemarket.h"
#include "scan/scancontroller.h"
#include "scan/statstable.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <map>
#include <memory>
#include <tuple>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTimeout = 30000;

// What a title sold: units, earnings and retail in cents, the last order day.
using Sold = std::tuple<qint64, qint64, qint64, QDate>;

// The market's own figures: every line not cancelled, summed per title as the report's reader will
// read it (unescaped, trimmed).
std::map<QString, Sold> marketSold(const QList<samplemarket::SaleLine> &lines)
{
    std::map<QString, Sold> sold;
    for (const samplemarket::SaleLine &l : lines) {
        if (l.isCancelled())
            continue;
        Sold &s = sold[l.title.trimmed()];
        std::get<0>(s) += l.quantity;
        std::get<1>(s) += l.marginCents;
        std::get<2>(s) += l.retailCents;
        if (std::get<3>(s).isNull() || l.orderDate > std::get<3>(s))
            std::get<3>(s) = l.orderDate;
    }
    return sold;
}

std::map<QString, Sold> tabSold(const EarningsWorksModel &model)
{
    std::map<QString, Sold> sold;
    for (int r = 0; r < model.rowCount(); ++r) {
        const earnings::EarningsRow *row = model.rowAt(r);
        Sold &s = sold[row->title];
        std::get<0>(s) += row->units;
        std::get<1>(s) += row->earnings;
        std::get<2>(s) += row->retail;
        if (std::get<3>(s).isNull() || row->lastSold > std::get<3>(s))
            std::get<3>(s) = row->lastSold;
    }
    return sold;
}

QString text(const Sold &s)
{
    return u"%1 units, %2, retail %3, last %4"_s.arg(std::get<0>(s))
        .arg(std::get<1>(s))
        .arg(std::get<2>(s))
        .arg(std::get<3>(s).toString(Qt::ISODate));
}

// The first title the two disagree on, or empty.
QString difference(const std::map<QString, Sold> &got, const std::map<QString, Sold> &expected)
{
    for (const auto &[title, sold] : expected) {
        const auto it = got.find(title);
        if (it == got.end())
            return u"no row for \"%1\" (%2)"_s.arg(title, text(sold));
        if (it->second != sold)
            return u"\"%1\": %2, expected %3"_s.arg(title, text(it->second), text(sold));
    }
    for (const auto &[title, sold] : got) {
        if (expected.find(title) == expected.end())
            return u"a row for \"%1\" (%2) that the market did not sell"_s.arg(title, text(sold));
    }
    return {};
}

} // namespace

class TestEarnings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void downloadImportAndShow();
    void overlappingReportUpdates();
    void routineThroughTheWindow();

private:
    // Opens the sales page of [from, to] in the Edits pane and clicks its "Download CSV".
    PaneDownload download(const QString &query);

    QTemporaryDir m_dir;
    QString m_downloads;
    std::unique_ptr<samplemarket::SampleMarket> m_market;
    QString m_root;
    QWebEngineProfile *m_profile = nullptr;
    std::unique_ptr<WebEngineBrowser> m_b1;
    std::unique_ptr<WebEngineBrowser> m_b2;
    std::unique_ptr<history::HistoryStore> m_history;
    std::unique_ptr<PaneDownloads> m_paneDownloads;
    std::unique_ptr<MainWindow> m_window;
};

void TestEarnings::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A home and a download folder of the test's own, named where the desktop names it.
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(u"config"_s)));
    m_downloads = m_dir.filePath(u"Fetched"_s);
    QVERIFY(QDir().mkpath(m_dir.filePath(u"config"_s)));
    QFile dirs(m_dir.filePath(u"config/user-dirs.dirs"_s));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
    dirs.close();
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), m_downloads);
    DownloadBar::setImportsWithoutAsking(false);

    samplemarket::Settings settings;
    settings.worksPerCategory = {{u"art"_s, 40}, {u"clothing"_s, 12}};
    m_market = std::make_unique<samplemarket::SampleMarket>(settings);
    QVERIFY2(m_market->listen(0), qPrintable(m_market->errorString()));
    m_root = m_market->siteRootText();
    m_profile = createBrowserProfile(ProfilePlace::in(m_dir.filePath(u"profile"_s)));
    m_b1 = std::make_unique<WebEngineBrowser>(m_profile);
    m_b2 = std::make_unique<WebEngineBrowser>(m_profile);
    m_history = std::make_unique<history::HistoryStore>(m_dir.filePath(u"history.sqlite"_s));
    m_paneDownloads = std::make_unique<PaneDownloads>();
    m_paneDownloads->watch(m_profile);
    m_window = std::make_unique<MainWindow>(
        m_root, MainWindow::Panes {m_b1.get(), m_b1->view(), m_b2.get(), m_b2->view()}, m_history.get());
    m_window->setPaneDownloads(m_paneDownloads.get());
    // The shop whose site's downloads are taken, as the window tells it.
    m_paneDownloads->setSiteRoot(m_root);
    m_window->resize(1200, 800);
    m_window->show();

    // Signed in in the main pane, then a scan of Art: the works the lines are linked to.
    QSignalSpy loads(m_b1.get(), &Browser::documentComplete);
    m_b1->navigate(m_root + u"/signin"_s);
    QTRY_VERIFY_WITH_TIMEOUT(loads.count() > 0, kTimeout);
    loads.clear();
    m_b1->page()->runJavaScript(signInScript(false));
    QTRY_VERIFY_WITH_TIMEOUT(loads.count() > 0, kTimeout);
    QSignalSpy finished(m_window->scanController(), &ScanController::finished);
    m_window->findChild<QRadioButton *>(u"optArt"_s)->click();
    m_window->findChild<QPushButton *>(u"cmdGO"_s)->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kTimeout);
    QVERIFY(!finished.first().first().value<ScanOutcome>().stop);
}

void TestEarnings::cleanupTestCase()
{
    // The window and its views, then the panes, then the profile.
    m_window.reset();
    m_paneDownloads.reset();
    m_history.reset();
    m_b1.reset();
    m_b2.reset();
    delete m_profile;
    m_profile = nullptr;
}

PaneDownload TestEarnings::download(const QString &query)
{
    // In the Edits tab, which shows the pane, as the user sees it.
    m_window->findChild<QTabWidget *>(u"SSTab1"_s)->setCurrentIndex(2);
    QSignalSpy loads(m_b2.get(), &Browser::documentComplete);
    m_b2->navigate(m_root + u"/sales"_s + query);
    if (!QTest::qWaitFor([&] { return loads.count() > 0; }, kTimeout))
        return {false, {}, {}, {}, u"(the sales page did not load)"_s};
    if (!loads.last().first().value<LoadResult>().ok)
        return {false, {}, {}, {}, u"(the sales page failed)"_s};
    QSignalSpy done(m_paneDownloads.get(), &PaneDownloads::finished);
    // A click on the page's own link, as the user makes it.
    if (!clickInPane(*m_b2, u"download"_s))
        return {false, {}, {}, {}, u"(the link could not be clicked)"_s};
    if (!QTest::qWaitFor([&] { return done.count() > 0; }, kTimeout))
        return {false, {}, {}, {}, u"(no download came)"_s};
    return done.first().first().value<PaneDownload>();
}

void TestEarnings::downloadImportAndShow()
{
    const QDate today = m_market->settings().firstDay.addDays(m_market->settings().day);
    const QDate from = today.addMonths(-6);
    const QString query = u"?from=%1&to=%2"_s.arg(from.toString(Qt::ISODate), today.toString(Qt::ISODate));
    const PaneDownload d = download(query);
    QVERIFY2(d.ok, qPrintable(d.message()));
    // In the test's download folder, under the name the site gave, byte for byte what the site sent.
    QCOMPARE(d.path, QDir(m_downloads).filePath(samplemarket::salesReportFileName(from, today)));
    QVERIFY(earnings::isSalesReportFile(d.path));
    QFile saved(d.path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QList<samplemarket::SaleLine> lines = m_market->salesLines();
    QCOMPARE(saved.readAll(), samplemarket::salesReportCsv(lines, from, today));

    // Offered on the bar; imported with the choice to do so from now on.
    DownloadBar *bar = m_window->downloadBar();
    QTRY_VERIFY(bar->isVisible());
    QVERIFY2(bar->text().contains(u"It is a sales report"_s), qPrintable(bar->text()));
    QVERIFY(bar->importButton()->isVisible());
    bar->alwaysBox()->setChecked(true);
    bar->importButton()->click();
    EarningsTab *tab = m_window->earningsTab();
    QCOMPARE(m_window->findChild<QTabWidget *>(u"SSTab1"_s)->currentWidget(), tab);
    QCOMPARE(tab->importMessages().size(), 1);
    QVERIFY2(tab->importMessages().first().startsWith(QFileInfo(d.path).fileName() + u": "_s),
        qPrintable(tab->importMessages().first()));

    QList<samplemarket::SaleLine> inPeriod;
    for (const samplemarket::SaleLine &l : lines) {
        if (l.orderDate >= from && l.orderDate <= today)
            inPeriod.append(l);
    }
    QVERIFY(!inPeriod.isEmpty());
    QCOMPARE(tab->currencies(), QStringList({u"USD"_s}));
    const std::map<QString, Sold> expected = marketSold(inPeriod);
    const QString diff = difference(tabSold(*tab->worksModel()), expected);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // Clothing was not scanned, and works sold and deleted since are in no scan: their lines are rows
    // of no work; the Art works are linked to theirs, with the views of the scan.
    bool someLinked = false, someUnlinked = false;
    for (int r = 0; r < tab->worksModel()->rowCount(); ++r) {
        const earnings::EarningsRow *row = tab->worksModel()->rowAt(r);
        someLinked |= row->match == earnings::Match::Work && row->item.startsWith(m_root) && row->views > 0;
        someUnlinked |= row->match == earnings::Match::NoWork && row->item.isEmpty();
    }
    QVERIFY(someLinked);
    QVERIFY(someUnlinked);
}

void TestEarnings::overlappingReportUpdates()
{
    // A day on: new lines, and the older ones' statuses move on.
    m_market->setDay(m_market->settings().day + 3);
    const QDate today = m_market->settings().firstDay.addDays(m_market->settings().day);
    const QDate from = today.addMonths(-2);
    const PaneDownload d = download(u"?from=%1"_s.arg(from.toString(Qt::ISODate)));
    QVERIFY2(d.ok, qPrintable(d.message()));
    QVERIFY(earnings::isSalesReportFile(d.path));
    // Remembered from the first: imported at once, nothing asked.
    EarningsTab *tab = m_window->earningsTab();
    QTRY_COMPARE(tab->importMessages().size(), 1);
    QVERIFY(!m_window->downloadBar()->importButton()->isVisible());
    const QString said = tab->importMessages().first();
    QVERIFY2(said.startsWith(QFileInfo(d.path).fileName() + u": "_s), qPrintable(said));

    // Every line of either report once: the older lines outside the second report as the first gave
    // them, the others as the second does. Statuses change no units (a cancelled line stays one).
    const QDate firstFrom = m_market->settings().firstDay.addMonths(-6);
    QList<samplemarket::SaleLine> union_;
    for (const samplemarket::SaleLine &l : m_market->salesLines()) {
        if (l.orderDate >= std::min(from, firstFrom))
            union_.append(l);
    }
    const QString diff = difference(tabSold(*tab->worksModel()), marketSold(union_));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    QVERIFY2(!said.contains(u" 0 updated"_s), qPrintable(said));
}

void TestEarnings::routineThroughTheWindow()
{
    // As a person goes about it after a scan, the main pane on a listing page: Home, the page's "Sales"
    // link, its "Download CSV", and Import on the bar.
    DownloadBar::setImportsWithoutAsking(false);
    auto *tabs = m_window->findChild<QTabWidget *>(u"SSTab1"_s);
    tabs->setCurrentIndex(0);
    QSignalSpy loads(m_b1.get(), &Browser::documentComplete);
    QSignalSpy finished(m_window->scanController(), &ScanController::finished);
    m_window->findChild<QPushButton *>(u"cmdGO"_s)->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kTimeout);
    tabs->setCurrentIndex(0);
    auto *bar = tabs->widget(0)->findChild<PaneBar *>();
    QVERIFY(bar->address().contains(u"/mybubble/art"_s));
    loads.clear();
    tabs->widget(0)->findChild<QToolButton *>(u"cmdHome"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(loads.count() > 0, kTimeout);
    QCOMPARE(loads.last().first().value<LoadResult>().address, m_root + u"/mybubble"_s);
    // Back and forward again through the pane's own pages.
    QVERIFY(tabs->widget(0)->findChild<QToolButton *>(u"cmdBack"_s)->isEnabled());
    loads.clear();
    QVERIFY(clickLinkInPane(*m_b1, u"Sales"_s));
    QTRY_VERIFY_WITH_TIMEOUT(loads.count() > 0, kTimeout);
    QVERIFY(loads.last().first().value<LoadResult>().ok);
    QVERIFY2(bar->address().startsWith(m_root + u"/sales"_s), qPrintable(bar->address()));
    QSignalSpy done(m_paneDownloads.get(), &PaneDownloads::finished);
    QVERIFY(clickInPane(*m_b1, u"download"_s));
    QTRY_VERIFY_WITH_TIMEOUT(done.count() > 0, kTimeout);
    const PaneDownload d = done.first().first().value<PaneDownload>();
    QVERIFY2(d.ok, qPrintable(d.message()));
    DownloadBar *downloadBar = m_window->downloadBar();
    QTRY_VERIFY(downloadBar->importButton()->isVisible());
    downloadBar->importButton()->click();
    EarningsTab *tab = m_window->earningsTab();
    QCOMPARE(tabs->currentWidget(), tab);
    // Told once: on the tab, not on the bar.
    QVERIFY(!downloadBar->isVisible());
    QCOMPARE(tab->importMessages().size(), 1);

    // Every work whose title another shares is not among the works that never sold.
    const StatsTable &table = *m_window->stats();
    QHash<QString, QStringList> itemsOfTitle;
    for (qsizetype r = 0; r < table.rows(); ++r)
        itemsOfTitle[table.cell(r, StatsTable::Title).trimmed()].append(table.cell(r, StatsTable::Item));
    QSet<QString> neverSold;
    const QStandardItemModel *never = tab->neverSoldModel();
    for (int r = 0; r < never->rowCount(); ++r)
        neverSold.insert(never->item(r, 2)->text());
    qsizetype shared = 0;
    for (auto it = itemsOfTitle.cbegin(); it != itemsOfTitle.cend(); ++it) {
        if (it.value().size() < 2)
            continue;
        for (const QString &item : it.value()) {
            ++shared;
            QVERIFY2(!neverSold.contains(item), qPrintable(it.key() + u" is listed as never sold"_s));
        }
    }
    QVERIFY(shared >= 2); // the market has a title twice
    QVERIFY2(
        tab->sharedTitlesText().contains(u"under \"several works\""_s), qPrintable(tab->sharedTitlesText()));

    // The From and To boxes show the period: for "All" the first and last order day held.
    QDate first, last;
    for (const samplemarket::SaleLine &l : m_market->salesLines()) {
        first = first.isNull() || l.orderDate < first ? l.orderDate : first;
        last = last.isNull() || l.orderDate > last ? l.orderDate : last;
    }
    tab->setPeriod(earnings::PeriodChoice::All);
    QCOMPARE(tab->shownFrom(), first);
    QCOMPARE(tab->shownTo(), last);
    tab->setPeriod(earnings::PeriodChoice::Last30Days);
    QCOMPARE(tab->shownFrom(), QDate::currentDate().addDays(-29));
    QCOMPARE(tab->shownTo(), QDate::currentDate());
    tab->setPeriod(earnings::PeriodChoice::All);

    // "Open the sales page" shows the account's home in the Edits pane, and says where to go on.
    QSignalSpy edits(m_b2.get(), &Browser::documentComplete);
    tab->salesPageButton()->click();
    QCOMPARE(tabs->currentIndex(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(edits.count() > 0, kTimeout);
    QCOMPARE(edits.last().first().value<LoadResult>().address, m_root + u"/mybubble"_s);
    QCOMPARE(m_window->findChild<QLabel *>(u"lblStatus"_s)->text(), StatusLine::salesPagePrompt());
}

TALLYWICK_WEBENGINE_TEST_MAIN(TestEarnings)

#include "tst_earningswindow.moc"
