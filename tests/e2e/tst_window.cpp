// The whole road in the real window: sign in inside the pane, START, the finished table, and every way a
// scan can be stopped, against the sample market on 127.0.0.1.

#include "app/mainwindow.h"
#include "browser/webenginebrowser.h"
#include "e2esupport.h"
#include "expectedrows.h"
#include "samplemarket.h"
#include "scan/scancontroller.h"
#include "scan/statstable.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kScanTimeout = 20000;

QString endOfAddress(const QString &address)
{
    const qsizetype slash = address.indexOf(u'/', address.indexOf(u"//") + 2);
    return slash < 0 ? QString() : address.sliced(slash);
}

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void startUpLandsOnSignIn();
    void signInThroughTheForm();
    void scanArt();
    void headerClickSorts();
    void scanArtWithPrivate();
    void scanWriting();
    void failures_data();
    void failures();
    void expiredSession();
    void restartStaysSignedIn();

private:
    void openWindow();
    void closeWindow();
    void signIn(bool rememberMe);
    void pressStart(Category category, bool includePrivate);
    template<typename T> T *control(const QString &name) const
    {
        T *c = m_window->findChild<T *>(name);
        if (!c)
            qFatal("no control %s", qPrintable(name));
        return c;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<samplemarket::SampleMarket> m_market;
    QString m_root;
    QWebEngineProfile *m_profile = nullptr;
    std::unique_ptr<WebEngineBrowser> m_b1;
    std::unique_ptr<WebEngineBrowser> m_b2;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QSignalSpy> m_loads;
};

void TestWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_market = std::make_unique<samplemarket::SampleMarket>();
    QVERIFY2(m_market->listen(0), qPrintable(m_market->errorString()));
    m_root = m_market->siteRootText();
    openWindow();
}

void TestWindow::cleanupTestCase()
{
    closeWindow();
}

void TestWindow::openWindow()
{
    m_profile = createPersistentProfile(m_dir.filePath(u"profile"_s));
    m_b1 = std::make_unique<WebEngineBrowser>(m_profile);
    m_b2 = std::make_unique<WebEngineBrowser>(m_profile);
    m_window = std::make_unique<MainWindow>(m_root, MainWindow::Panes{m_b1.get(), m_b1->view(), m_b2.get(),
                                                                      m_b2->view()});
    m_loads = std::make_unique<QSignalSpy>(m_b1.get(), &Browser::documentComplete);
    m_window->resize(1200, 800);
    m_window->show();
    m_window->startUp();
}

void TestWindow::closeWindow()
{
    // The window and its views, then the panes, then the profile: so the cookies reach the disk.
    m_loads.reset();
    m_window.reset();
    m_b1.reset();
    m_b2.reset();
    delete m_profile;
    m_profile = nullptr;
}

void TestWindow::signIn(bool rememberMe)
{
    m_loads->clear();
    m_b1->navigate(m_root + u"/signin"_s);
    QTRY_VERIFY_WITH_TIMEOUT(m_loads->count() > 0, kScanTimeout);
    QCOMPARE(endOfAddress(m_loads->last().at(0).value<LoadResult>().address), u"/signin"_s);
    m_loads->clear();
    m_b1->page()->runJavaScript(signInScript(rememberMe));
    QTRY_VERIFY_WITH_TIMEOUT(m_loads->count() > 0, kScanTimeout);
    const LoadResult last = m_loads->last().at(0).value<LoadResult>();
    QVERIFY2(last.ok, qPrintable(last.errorText));
    QCOMPARE(endOfAddress(last.address), u"/mybubble"_s);
}

void TestWindow::pressStart(Category category, bool includePrivate)
{
    const QString names[] = {u"optArt"_s, u"optClothing"_s, u"optCalendar"_s, u"optWriting"_s};
    control<QRadioButton>(names[int(category)])->click();
    control<QCheckBox>(u"chkIncludePrivate"_s)->setChecked(includePrivate);
    control<QPushButton>(u"cmdGO"_s)->click();
}

void TestWindow::startUpLandsOnSignIn()
{
    QCOMPARE(m_window->windowTitle(), u"Tallywick Stats V1.04"_s);
    QCOMPARE(control<QTabWidget>(u"SSTab1"_s)->currentIndex(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_loads->count() > 0, kScanTimeout);
    const LoadResult first = m_loads->first().at(0).value<LoadResult>();
    QVERIFY(first.ok);
    QCOMPARE(endOfAddress(first.address), u"/signin"_s); // the account home sends a stranger to sign in
    QCOMPARE(control<QLabel>(u"lblTotalNumber"_s)->text(), u"tbd"_s);
    QCOMPARE(m_window->stats()->rows(), qsizetype(0)); // a load outside a scan reads nothing
}

void TestWindow::signInThroughTheForm()
{
    signIn(true);
}

void TestWindow::scanArt()
{
    QSignalSpy finished(m_window->scanController(), &ScanController::finished);
    pressStart(Category::Art, false);
    QCOMPARE(m_window->windowTitle(), u"Tallywick Ruzuvavez - Please wait ..."_s);
    QVERIFY(QApplication::overrideCursor());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kScanTimeout);

    QCOMPARE(m_window->windowTitle(), u"Tallywick Stats - Done"_s);
    QCOMPARE(control<QTabWidget>(u"SSTab1"_s)->currentIndex(), 1);
    QVERIFY(!QApplication::overrideCursor());
    const QList<QStringList> expected = expectedRows(m_market->account(), u"art"_s, m_root, false);
    QVERIFY(expected.size() < m_market->account().works(u"art"_s).size()); // some private works left out
    QCOMPARE(tableRows(*m_window->stats()), expected);
    const samplemarket::Totals totals = m_market->account().totals(u"art"_s);
    QCOMPARE(control<QLabel>(u"lblTotalNumber"_s)->text(), QLocale(QLocale::English).toString(totals.total));
    QCOMPARE(control<QLabel>(u"lblTotalViews"_s)->text(), QLocale(QLocale::English).toString(totals.views));
    QCOMPARE(control<QTreeView>(u"lvMonitor"_s)->model()->rowCount(), int(expected.size()));
    QVERIFY(control<QTreeView>(u"lvList"_s)->model()->rowCount() > 0);
}

void TestWindow::headerClickSorts()
{
    auto *view = control<QTreeView>(u"lvMonitor"_s);
    QHeaderView *header = view->header();
    const int x = header->sectionViewportPosition(StatsTable::Views) + header->sectionSize(StatsTable::Views) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    QCOMPARE(header->sortIndicatorSection(), int(StatsTable::Views));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder); // the first click after a scan
    const StatsTable &t = *m_window->stats();
    for (qsizetype r = 1; r < t.rows(); ++r)
        QVERIFY(t.cell(r - 1, StatsTable::Views).toLongLong() <= t.cell(r, StatsTable::Views).toLongLong());
}

void TestWindow::scanArtWithPrivate()
{
    QSignalSpy finished(m_window->scanController(), &ScanController::finished);
    pressStart(Category::Art, true);
    QCOMPARE(m_window->stats()->rows(), qsizetype(0)); // START empties the table at once
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kScanTimeout);
    QCOMPARE(tableRows(*m_window->stats()), expectedRows(m_market->account(), u"art"_s, m_root, true));
    QCOMPARE(m_window->stats()->rows(), qsizetype(m_market->account().works(u"art"_s).size()));
}

void TestWindow::scanWriting()
{
    QSignalSpy finished(m_window->scanController(), &ScanController::finished);
    pressStart(Category::Writing, true);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kScanTimeout);
    const QList<QStringList> rows = tableRows(*m_window->stats());
    QCOMPARE(rows, expectedRows(m_market->account(), u"writing"_s, m_root, true));
    qsizetype notVisible = 0;
    for (const QStringList &r : rows)
        notVisible += r[StatsTable::Saleable] == u"Not Visible";
    QVERIFY(notVisible > 0);

    pressStart(Category::Writing, false);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, kScanTimeout);
    QCOMPARE(tableRows(*m_window->stats()), expectedRows(m_market->account(), u"writing"_s, m_root, false));
}

void TestWindow::failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("stopPage");
    QTest::addColumn<QString>("reasonHas");
    QTest::newRow("page answers 500") << u"status"_s << 2 << u"500"_s;
    QTest::newRow("connection closed") << u"close"_s << 3 << QString();
    QTest::newRow("answer slower than the time limit") << u"delay"_s << 1 << u"timed out"_s;
}

void TestWindow::failures()
{
    QFETCH(QString, fault);
    QFETCH(int, stopPage);
    QFETCH(QString, reasonHas);
    samplemarket::Faults &faults = m_market->faults();
    if (fault == u"status") {
        faults.failCategory = u"art"_s;
        faults.failPage = stopPage;
        faults.failStatus = 500;
    } else if (fault == u"close") {
        faults.closeCategory = u"art"_s;
        faults.closePage = stopPage;
    } else {
        faults.delayMs = 3000;
        m_b1->setLoadTimeLimit(800ms);
    }
    auto reset = qScopeGuard([&] {
        faults = samplemarket::Faults();
        m_b1->setLoadTimeLimit(WebEngineBrowser::kDefaultLoadTimeLimit);
    });

    QSignalSpy stopped(m_window->scanController(), &ScanController::stopped);
    pressStart(Category::Art, false);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, kScanTimeout);
    const ScanStop stop = stopped.at(0).at(0).value<ScanStop>();
    QCOMPARE(int(stop.kind), int(ScanStop::LoadFailed));
    QCOMPARE(stop.page, qsizetype(stopPage));
    if (!reasonHas.isEmpty())
        QVERIFY2(stop.reason.contains(reasonHas), qPrintable(stop.reason));
    QCOMPARE(m_window->windowTitle(), u"Tallywick Stats - Stopped"_s);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(control<QTabWidget>(u"SSTab1"_s)->currentIndex(), 1);

    // The rows of the pages before the failed one, finished.
    QList<QStringList> expected = expectedRows(m_market->account(), u"art"_s, m_root, false);
    expected.removeIf([stopPage](const QStringList &r) { return r[StatsTable::Page].toInt() >= stopPage; });
    QCOMPARE(tableRows(*m_window->stats()), expected);

    QTRY_VERIFY(m_window->lastMessage() && m_window->lastMessage()->isVisible());
    const QString text = m_window->lastMessage()->text();
    QVERIFY2(text.contains(m_root + u"/mybubble/art"_s), qPrintable(text));
    QVERIFY2(text.contains(u"read before it"_s), qPrintable(text));
    QCOMPARE(m_window->lastMessage()->windowTitle(), u"Tallywick Stats"_s);
    m_window->lastMessage()->accept();
}

void TestWindow::expiredSession()
{
    // A fresh sign-in is good for three account pages: its home page, then art pages 1 and 2.
    m_market->faults().sessionExpiresAfterPages = 3;
    auto reset = qScopeGuard([&] { m_market->faults() = samplemarket::Faults(); });
    signIn(false);
    QSignalSpy stopped(m_window->scanController(), &ScanController::stopped);
    pressStart(Category::Art, false);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, kScanTimeout);
    const ScanStop stop = stopped.at(0).at(0).value<ScanStop>();
    QCOMPARE(int(stop.kind), int(ScanStop::NotSignedIn));
    QCOMPARE(stop.page, qsizetype(3));
    QList<QStringList> expected = expectedRows(m_market->account(), u"art"_s, m_root, false);
    expected.removeIf([](const QStringList &r) { return r[StatsTable::Page].toInt() >= 3; });
    QCOMPARE(tableRows(*m_window->stats()), expected);
    QCOMPARE(stop.address, m_root + u"/mybubble/art?page=3"_s); // the page asked for, not the sign-in page
    QTRY_VERIFY(m_window->lastMessage() && m_window->lastMessage()->isVisible());
    QVERIFY(m_window->lastMessage()->text().contains(u"sign in again on the \"RedBubble\" tab"_s));
    m_window->lastMessage()->accept();
}

void TestWindow::restartStaysSignedIn()
{
    signIn(true);
    closeWindow();
    openWindow();
    QTRY_VERIFY_WITH_TIMEOUT(m_loads->count() > 0, kScanTimeout);
    const LoadResult first = m_loads->first().at(0).value<LoadResult>();
    QVERIFY2(first.ok, qPrintable(first.errorText));
    QCOMPARE(endOfAddress(first.address), u"/mybubble"_s);
}

TALLYWICK_WEBENGINE_TEST_MAIN(TestWindow)

#include "tst_window.moc"
