// SPDX-License-Identifier: MIT
// Two shops on the sample market's two accounts, each signed in through the form as a person would: in
// the window, where the chooser switches between them, and in batch mode, the program itself in child
// processes. Each shop's sign-in and history are its own.

#include "app/historytab.h"
#include "app/mainwindow.h"
#include "app/shopchooser.h"
#include "app/shopsession.h"
#include "browser/browserprofile.h"
#include "browser/webenginebrowser.h"
#include "e2esupport.h"
#include "goldenrows.h"
#include "history/historystore.h"
#include "history/historyversion.h"
#include "oldhistory.h"
#include "samplemarket.h"
#include "scan/scancontroller.h"
#include "scan/statstable.h"
#include "shops/shoplist.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct Run
{
    int exitCode = -1;
    QString err;
    QByteArray out;
};

// Types a user name and password into the sample market's sign-in form and sends it.
QString signInAs(const QString &user, const QString &password, bool rememberMe)
{
    return u"document.getElementById('user').value = '%1';"
           "document.getElementById('password').value = '%2';"
           "document.getElementById('remember_me').checked = %3;"
           "document.getElementById('signin').submit();"_s.arg(
               user, password, rememberMe ? u"true"_s : u"false"_s);
}

// Whose account home the pane shows: the user named on it; empty for any other page.
QString signedInAs(const Browser &pane)
{
    const QString markup = pane.bodyMarkup();
    const QString mark = u"Signed in as <b>"_s;
    const qsizetype at = markup.indexOf(mark);
    if (at < 0)
        return {};
    const qsizetype from = at + mark.size();
    return markup.mid(from, markup.indexOf(u"</b>"_s, from) - from);
}

// The works a finished table of the account's category holds: the public ones.
qsizetype publicWorks(const samplemarket::Account &account, const QString &category)
{
    const QList<samplemarket::Work> works = account.works(category);
    return std::count_if(
        works.begin(), works.end(), [](const samplemarket::Work &w) { return !w.isPrivate(); });
}

qsizetype scansOf(const QString &historyPath, Category category)
{
    const history::HistoryStore store(historyPath);
    const history::Read<QList<history::ScanInfo>> scans = store.scans(category);
    return scans.ok ? scans.value.size() : -1;
}

} // namespace

class TestSeveralShops : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void windowKeepsEachShopsSignIn();
    void loadUnderWayWhenTheProfileChanges();
    void batchRunsInEachShop();
    void aHistoryNotMovedStaysOff();

private:
    Run run(const QStringList &args);
    QProcess *start(const QStringList &args);
    // Signs in to `user` in a pane on the shop's profile, "Remember me" ticked, as a person does once in
    // the window before batch mode; the profile is closed cleanly, so the cookie reaches the disk.
    void signInOnce(const shops::Shop &shop, const QString &user);

    QTemporaryDir m_dir;
    std::unique_ptr<samplemarket::SampleMarket> m_market;
    QString m_root;
};

void TestSeveralShops::initTestCase()
{
    QVERIFY(m_dir.isValid());
    samplemarket::Settings settings;
    settings.accounts = {{u"demo"_s, u"demo"_s, 1}, {u"second"_s, u"second"_s, 2}};
    m_market = std::make_unique<samplemarket::SampleMarket>(settings);
    QVERIFY(m_market->listen(0));
    m_root = m_market->siteRootText();
}

void TestSeveralShops::windowKeepsEachShopsSignIn()
{
    QTemporaryDir dir;
    shops::ShopList list(dir.filePath(u"data"_s), dir.filePath(u"cache"_s));
    const shops::ShopChange second = list.add(u"Second"_s, m_root);
    QVERIFY(second.ok);
    const shops::Shop first = list.firstShop();
    {
        ShopSession session;
        history::HistoryStore *store = session.open(first);
        WebEngineBrowser b1(session.profile());
        WebEngineBrowser b2(session.profile());
        session.addPane(&b1);
        session.addPane(&b2);
        MainWindow window(m_root, MainWindow::Panes {&b1, b1.view(), &b2, b2.view()}, store);
        window.setShops(
            {&list, [&session](const shops::Shop &shop) { return session.open(shop); }, m_root}, first);
        QSignalSpy loads(&b1, &Browser::documentComplete);
        QSignalSpy finished(window.scanController(), &ScanController::finished);
        const auto lastAddress = [&loads] { return loads.constLast().at(0).value<LoadResult>().address; };
        window.show();
        window.startUp();

        // The first shop signs in to "demo", without "Remember me".
        QTRY_COMPARE_WITH_TIMEOUT(loads.count(), 1, 20000);
        QCOMPARE(lastAddress(), m_root + u"/signin"_s);
        b1.page()->runJavaScript(signInAs(u"demo"_s, u"demo"_s, false));
        QTRY_COMPARE_WITH_TIMEOUT(loads.count(), 2, 20000);
        QCOMPARE(signedInAs(b1), u"demo"_s);

        // The second shop's pane is signed out: its sign-in is its own.
        QVERIFY(window.switchShop(second.shop));
        QTRY_COMPARE_WITH_TIMEOUT(loads.count(), 3, 20000);
        QCOMPARE(lastAddress(), m_root + u"/signin"_s);
        b1.page()->runJavaScript(signInAs(u"second"_s, u"second"_s, false));
        QTRY_COMPARE_WITH_TIMEOUT(loads.count(), 4, 20000);
        QCOMPARE(signedInAs(b1), u"second"_s);
        window.findChild<QPushButton *>(u"cmdGO"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        QCOMPARE(window.stats()->rows(), publicWorks(m_market->account(1), u"art"_s));
        const QList<QStringList> secondsRows = tableRows(*window.stats());

        // Back in the first shop, "demo" is still signed in, and its scan is of its own works.
        QVERIFY(window.switchShop(first));
        QTRY_COMPARE_WITH_TIMEOUT(loads.count(), 5 + m_market->account(1).pageCount(u"art"_s), 20000);
        QCOMPARE(lastAddress(), m_root + u"/mybubble"_s);
        QCOMPARE(signedInAs(b1), u"demo"_s);
        QCOMPARE(window.stats()->rows(), 0);
        window.findChild<QPushButton *>(u"cmdGO"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 60000);
        QCOMPARE(tableRows(*window.stats()), goldenRows(u"art"_s, m_root));
        QVERIFY(tableRows(*window.stats()) != secondsRows);
        QCOMPARE(window.historyTab()->store()->path(), first.historyPath());
    }
    // Each scan is in its own shop's history, and nowhere else.
    QCOMPARE(scansOf(first.historyPath(), Category::Art), 1);
    QCOMPARE(scansOf(second.shop.historyPath(), Category::Art), 1);
}

void TestSeveralShops::loadUnderWayWhenTheProfileChanges()
{
    // A page that never answers is loading when the pane is given another shop's profile: that load
    // never completes, and the pane goes on with the new profile's pages as usual.
    QTemporaryDir dir;
    QWebEngineProfile *first
        = createBrowserProfile({u"tallywick-test-a"_s, dir.filePath(u"a"_s), dir.filePath(u"ac"_s)});
    QWebEngineProfile *other
        = createBrowserProfile({u"tallywick-test-b"_s, dir.filePath(u"b"_s), dir.filePath(u"bc"_s)});
    {
        WebEngineBrowser pane(first);
        pane.setLoadTimeLimit(std::chrono::seconds(2));
        QSignalSpy loads(&pane, &Browser::documentComplete);
        pane.navigate(m_root + u"/hang/page"_s);
        QTest::qWait(300);
        pane.setProfile(other);
        QCOMPARE(pane.page()->profile(), other);
        QCOMPARE(pane.view()->page(), pane.page());
        // Well past the old load's time limit: nothing of it arrives.
        QTest::qWait(3000);
        QCOMPARE(loads.count(), 0);
        pane.navigate(m_root + u"/signin"_s);
        QTRY_COMPARE_WITH_TIMEOUT(loads.count(), 1, 20000);
        const LoadResult loaded = loads.constFirst().at(0).value<LoadResult>();
        QVERIFY(loaded.ok);
        QCOMPARE(loaded.address, m_root + u"/signin"_s);
        QVERIFY(pane.bodyMarkup().contains(u"id=signin"_s));
    }
    delete other;
    delete first;
}

void TestSeveralShops::signInOnce(const shops::Shop &shop, const QString &user)
{
    QWebEngineProfile *profile
        = createBrowserProfile({shop.profileName(), shop.profileStoragePath(), shop.cachePath()});
    {
        WebEngineBrowser pane(profile);
        QSignalSpy loads(&pane, &Browser::documentComplete);
        pane.navigate(m_root + u"/signin"_s);
        QTRY_COMPARE_WITH_TIMEOUT(loads.count(), 1, 20000);
        pane.page()->runJavaScript(signInAs(user, user, true));
        QTRY_COMPARE_WITH_TIMEOUT(loads.count(), 2, 20000);
        QCOMPARE(signedInAs(pane), user);
    }
    delete profile;
}

QProcess *TestSeveralShops::start(const QStringList &args)
{
    auto *p = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_DATA_HOME"_s, m_dir.filePath(u"data"_s));
    env.insert(u"XDG_CACHE_HOME"_s, m_dir.filePath(u"cache"_s));
    env.remove(u"DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(TALLYWICK_PROGRAM), args);
    return p;
}

Run TestSeveralShops::run(const QStringList &args)
{
    // The sample market lives in this process: wait with the event loop running, so it can answer.
    QProcess *p = start(args);
    QSignalSpy done(p, &QProcess::finished);
    if (!done.wait(120000)) {
        p->kill();
        p->waitForFinished();
    }
    const Run r {p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1,
        QString::fromLocal8Bit(p->readAllStandardError()), p->readAllStandardOutput()};
    delete p;
    return r;
}

// A history that could not be moved before the window opened, or that still needs moving, is off for the
// run with the reason: the window never moves one under it.
void TestSeveralShops::aHistoryNotMovedStaysOff()
{
    QTemporaryDir dir;
    shops::ShopList list(dir.filePath(u"data"_s), dir.filePath(u"cache"_s));
    const shops::ShopChange second = list.add(u"Second"_s, m_root);
    QVERIFY(second.ok);
    const shops::Shop first = list.firstShop();
    for (const shops::Shop &shop : {first, second.shop}) {
        QVERIFY(QDir().mkpath(QFileInfo(shop.historyPath()).absolutePath()));
        QVERIFY(oldhistory::makeSchemaTwo(shop.historyPath()));
    }
    const QString why = u"The history file could not be brought to schema 4: a test's reason."_s;
    ShopSession session;
    session.setHeldBack({{first.historyPath(), why}});
    history::HistoryStore *store = session.open(first);
    QCOMPARE(store, nullptr);
    QCOMPARE(session.historyOff(), why);
    WebEngineBrowser b1(session.profile());
    WebEngineBrowser b2(session.profile());
    session.addPane(&b1);
    session.addPane(&b2);
    MainWindow window(m_root, MainWindow::Panes {&b1, b1.view(), &b2, b2.view()}, store);
    window.setShops({&list, [&session](const shops::Shop &shop) { return session.open(shop); }, m_root,
                        [&session] {
                            return MainWindow::HistoryOff {session.historyPath(), session.historyOff()};
                        }},
        first);
    window.show();
    window.historyTab()->fill();
    QCOMPARE(window.historyTab()->noticeText(), why);

    QVERIFY(window.switchShop(second.shop));
    QCOMPARE(window.historyTab()->store(), nullptr);
    const QString notice = window.historyTab()->noticeText();
    QVERIFY2(notice.contains(second.shop.historyPath()), qPrintable(notice));
    QVERIFY2(notice.contains(u"Start Tallywick Stats again to move it"_s), qPrintable(notice));
    for (const shops::Shop &shop : {first, second.shop})
        QVERIFY(history::needsMigration(shop.historyPath()));
}

void TestSeveralShops::batchRunsInEachShop()
{
    QVERIFY(run({u"--add-shop"_s, u"Demo shop"_s, u"--site-root"_s, m_root}).exitCode == 0);
    QVERIFY(run({u"--add-shop"_s, u"Second"_s, u"--site-root"_s, m_root}).exitCode == 0);
    const Run listed = run({u"--list-shops"_s});
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(listed.out, QByteArray("My shop\nDemo shop\nSecond\n"));
    const shops::ShopList list(m_dir.filePath(u"data/tallywick"_s), m_dir.filePath(u"cache/tallywick"_s));
    const shops::Shop demo = *list.find(u"Demo shop"_s);
    const shops::Shop second = *list.find(u"Second"_s);

    // Signed in to the first shop only: the second one's run is not.
    signInOnce(demo, u"demo"_s);
    const QString a = m_dir.filePath(u"a.csv"_s);
    const QString b = m_dir.filePath(u"b.csv"_s);
    const Run notSignedIn = run({u"--shop"_s, u"second"_s, u"--scan"_s, u"art"_s, u"--export"_s, b});
    QCOMPARE(notSignedIn.exitCode, 1);
    QVERIFY2(notSignedIn.err.contains(u"tallywick: not signed in"_s), qPrintable(notSignedIn.err));
    QVERIFY(!QFile::exists(b));

    // Both signed in, two runs at once, one in each shop: both save, each in its own history.
    signInOnce(second, u"second"_s);
    QProcess *first = start({u"--shop"_s, u"Demo shop"_s, u"--scan"_s, u"art"_s, u"--export"_s, a});
    QProcess *other = start({u"--shop"_s, u"SECOND"_s, u"--scan"_s, u"art"_s, u"--export"_s, b});
    QSignalSpy firstDone(first, &QProcess::finished);
    QSignalSpy otherDone(other, &QProcess::finished);
    QTRY_VERIFY_WITH_TIMEOUT(firstDone.count() == 1 && otherDone.count() == 1, 120000);
    QVERIFY2(first->exitCode() == 0, first->readAllStandardError().constData());
    QVERIFY2(other->exitCode() == 0, other->readAllStandardError().constData());
    QFile fa(a);
    QVERIFY(fa.open(QIODevice::ReadOnly));
    QCOMPARE(fa.readAll(), goldenCsv(u"art"_s, m_root));
    const std::optional<QList<QStringList>> secondRows = csvRows([&] {
        QFile fb(b);
        return fb.open(QIODevice::ReadOnly) ? fb.readAll() : QByteArray();
    }());
    QVERIFY(secondRows);
    QCOMPARE(secondRows->size() - 1, publicWorks(m_market->account(1), u"art"_s));
    QCOMPARE(scansOf(demo.historyPath(), Category::Art), 1);
    QCOMPARE(scansOf(second.historyPath(), Category::Art), 1);
    // The first shop, never used here, has no history of its own yet.
    QVERIFY(!QFile::exists(list.firstShop().historyPath()));

    // An unknown shop is a usage error that names the shops.
    const Run unknown = run({u"--shop"_s, u"Third"_s, u"--scan"_s, u"art"_s, u"--export"_s, a});
    QCOMPARE(unknown.exitCode, 2);
    QVERIFY2(
        unknown.err.startsWith(u"tallywick: --shop \"Third\": there is no shop of that name; the shops are "
                               "\"My shop\", \"Demo shop\", \"Second\""_s),
        qPrintable(unknown.err));
}

TALLYWICK_WEBENGINE_TEST_MAIN(TestSeveralShops)

#include "tst_severalshops.moc"
