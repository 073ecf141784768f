// SPDX-License-Identifier: MIT
// The daily scan end to end: the program itself in child processes against the sample market. --scan all
// against four runs of one category; --daily-scan on through a stand-in systemctl (no user manager runs
// in CI), then --scheduled with its words on a private session bus that a small notification server of
// the test's own answers; and a scheduled run while the window is open on the same shop.

#include "app/mainwindow.h"
#include "app/shopsession.h"
#include "browser/browserprofile.h"
#include "browser/webenginebrowser.h"
#include "e2esupport.h"
#include "history/historystore.h"
#include "samplemarket.h"
#include "scan/scancontroller.h"
#include "sessionbus.h"
#include "shops/shoplist.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct Run
{
    // Stays -1 for a run that crashed or was killed at the time limit, so such a run cannot match
    // an expected 0 or 1.
    int exitCode = -1;
    QString err;
    QByteArray out;
};

// Opens the store afresh on each call, so it sees what other processes have saved by then. A
// failed read gives -1, which keeps it apart from a history with 0 scans.
qsizetype scansOf(const QString &historyPath, Category category)
{
    const history::HistoryStore store(historyPath);
    const history::Read<QList<history::ScanInfo>> scans = store.scans(category);
    return scans.ok ? scans.value.size() : -1;
}

// A file that cannot be opened reads as empty, so a caller that compares two files has to check
// first that one of them has content.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sales the public works of a category gained from one day of the market to the next.
qint64 salesGained(
    const samplemarket::Account &before, const samplemarket::Account &after, const QString &category)
{
    // Works are matched by edit path. One that is private, or is there on only one of the two
    // days, counts for nothing, and a fall is not subtracted: 5 to 8 in one work and 4 to 3 in
    // another give 3.
    QHash<QString, qint64> earlier;
    for (const samplemarket::Work &w : before.works(category)) {
        if (!w.isPrivate())
            earlier.insert(w.editPath(), w.sales);
    }
    qint64 gained = 0;
    for (const samplemarket::Work &w : after.works(category)) {
        if (!w.isPrivate() && earlier.contains(w.editPath()) && w.sales > earlier.value(w.editPath()))
            gained += w.sales - earlier.value(w.editPath());
    }
    return gained;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they depend on it: --scheduled names
// no shop, so the daily scan must have been turned on for "Market" before, and the first scheduled
// run must find that shop's history still empty.
class TestScheduled : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void scanAllIsFourScans();
    void dailyScanOnThroughAStandIn();
    void wordsAfterScheduledRuns();
    void signInGone();
    void windowAndScheduledRunOnOneShop();

private:
    // The caller deletes the process. An empty dataHome means the data folder the tests share.
    QProcess *start(const QStringList &args, const QString &dataHome = {});
    Run run(const QStringList &args, const QString &dataHome = {});
    void signInOnce(const shops::Shop &shop);

    QTemporaryDir m_dir;
    std::unique_ptr<samplemarket::SampleMarket> m_market;
    std::unique_ptr<PrivateSessionBus> m_bus;
    QString m_root;
    QString m_standIn; // the folder of the stand-in systemctl
    std::optional<shops::Shop> m_shop; // "Market", on the sample market, signed in
};

void TestScheduled::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_market = std::make_unique<samplemarket::SampleMarket>();
    QVERIFY(m_market->listen(0));
    m_root = m_market->siteRootText();
    m_bus = std::make_unique<PrivateSessionBus>();
    QVERIFY2(!m_bus->address().isEmpty(), "dbus-daemon --session did not start");

    // No user manager runs here: a systemctl of the test's own records what it is asked.
    m_standIn = m_dir.filePath(u"bin"_s);
    QVERIFY(QDir().mkpath(m_standIn));
    QFile systemctl(m_standIn + u"/systemctl"_s);
    QVERIFY(systemctl.open(QIODevice::WriteOnly));
    systemctl.write(
        "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/calls.log\"\ncase \"$*\" in\n*list-timers*) "
        "echo 'Tue 2027-01-05 09:02:41 UTC 10h left n/a n/a tallywick-daily.timer "
        "tallywick-daily.service';;\nesac\nexit 0\n");
    // Closed before it is used, so that the whole script is on disk, and then made executable,
    // without which the child could not run it from PATH.
    systemctl.close();
    systemctl.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const Run added = run({u"--add-shop"_s, u"Market"_s, u"--site-root"_s, m_root});
    QVERIFY2(added.exitCode == 0, qPrintable(added.err));
    // Read after the child has ended, from the same places it wrote to: its XDG data and cache
    // folders, with the program's own folder beneath.
    const shops::ShopList list(m_dir.filePath(u"data/tallywick"_s), m_dir.filePath(u"cache/tallywick"_s));
    m_shop = list.find(u"Market");
    QVERIFY(m_shop);
    signInOnce(*m_shop);
}

void TestScheduled::signInOnce(const shops::Shop &shop)
{
    // Uses the shop's own storage path, so the children find the sign-in there later.
    QWebEngineProfile *profile
        = createBrowserProfile({shop.profileName(), shop.profileStoragePath(), shop.cachePath()});
    {
        // The pane lives in an inner block because its page must be gone before the profile is
        // deleted. Deleting the profile then lets go of the storage before a child opens it.
        WebEngineBrowser pane(profile);
        QSignalSpy loads(&pane, &Browser::documentComplete);
        pane.navigate(m_root + u"/signin"_s);
        QTRY_COMPARE_WITH_TIMEOUT(loads.count(), 1, 20000);
        pane.page()->runJavaScript(signInScript(true));
        QTRY_COMPARE_WITH_TIMEOUT(loads.count(), 2, 20000);
        QVERIFY(loads.last().at(0).value<LoadResult>().address.endsWith(u"/mybubble"_s));
    }
    delete profile;
}

QProcess *TestScheduled::start(const QStringList &args, const QString &dataHome)
{
    auto *p = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_DATA_HOME"_s, dataHome.isEmpty() ? m_dir.filePath(u"data"_s) : dataHome);
    env.insert(u"XDG_CACHE_HOME"_s, m_dir.filePath(u"cache"_s));
    env.insert(u"XDG_CONFIG_HOME"_s, m_dir.filePath(u"config"_s));
    env.insert(u"PATH"_s, m_standIn + u':' + env.value(u"PATH"_s));
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_bus->address());
    env.remove(u"DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(TALLYWICK_PROGRAM), args);
    return p;
}

Run TestScheduled::run(const QStringList &args, const QString &dataHome)
{
    // The sample market and the notification server live in this process: wait with the event loop on.
    QProcess *p = start(args, dataHome);
    // Attached after the start and still in time: finished is delivered through this thread's
    // event loop, which does not turn until wait().
    QSignalSpy done(p, &QProcess::finished);
    if (!done.wait(240000)) {
        // After the kill the process is waited for, so its exit status is settled when it is read
        // below: a killed run counts as a crash and gives -1.
        p->kill();
        p->waitForFinished();
    }
    const Run r {p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1,
        QString::fromLocal8Bit(p->readAllStandardError()), p->readAllStandardOutput()};
    delete p;
    return r;
}

void TestScheduled::scanAllIsFourScans()
{
    const QString folder = m_dir.filePath(u"all"_s);
    QVERIFY(QDir().mkpath(folder));
    const QStringList shop {u"--shop"_s, u"Market"_s};
    // The history goes to a file of its own, which leaves the shop's history empty for the first
    // scheduled run. The export name gets the category's word put in: stats.csv becomes
    // stats-art.csv for art.
    const Run all = run(QStringList {u"--scan"_s, u"all"_s, u"--export"_s, folder + u"/stats.csv"_s,
                            u"--history"_s, folder + u"/h.sqlite"_s}
        + shop);
    QVERIFY2(all.exitCode == 0, qPrintable(all.err));
    for (const Category category : allCategories()) {
        QCOMPARE(scansOf(folder + u"/h.sqlite"_s, category), 1);
        const QString word = pathWord(category);
        const Run one = run(QStringList {u"--scan"_s, word, u"--export"_s,
                                folder + u"/one-"_s + word + u".csv"_s, u"--no-history"_s}
            + shop);
        QVERIFY2(one.exitCode == 0, qPrintable(one.err));
        const QByteArray written = contentsOf(folder + u"/stats-"_s + word + u".csv"_s);
        QVERIFY(!written.isEmpty());
        QCOMPARE(written, contentsOf(folder + u"/one-"_s + word + u".csv"_s));
    }
}

void TestScheduled::dailyScanOnThroughAStandIn()
{
    const Run on = run({u"--daily-scan"_s, u"on"_s, u"--at"_s, u"06:45"_s, u"--shop"_s, u"Market"_s});
    QVERIFY2(on.exitCode == 0, qPrintable(on.err));
    QVERIFY2(
        QString::fromUtf8(on.out).contains(u"Next run: Tue 2027-01-05 09:02:41 UTC."_s), on.out.constData());
    const QString units = m_dir.filePath(u"config/systemd/user/"_s);
    QVERIFY(QString::fromUtf8(contentsOf(units + u"tallywick-daily.timer"_s))
                .contains(u"OnCalendar=*-*-* 06:45:00"_s));
    QVERIFY(QString::fromUtf8(contentsOf(units + u"tallywick-daily.service"_s))
                .contains(u"ExecStart=\"%1\" --scheduled"_s.arg(QStringLiteral(TALLYWICK_PROGRAM))));
    const Run status = run({u"--daily-scan"_s, u"status"_s});
    QCOMPARE(status.exitCode, 0);
    QVERIFY2(QString::fromUtf8(status.out).contains(u"the shop \"Market\""_s), status.out.constData());
    // The whole log is compared, so a systemctl call from an earlier run would fail here too.
    // Turning the scan on makes the first three calls, with the reload ahead of enabling the newly
    // written timer; the status makes the fourth.
    QCOMPARE(QString::fromUtf8(contentsOf(m_standIn + u"/calls.log"_s)).split(u'\n', Qt::SkipEmptyParts),
        (QStringList {u"--user daemon-reload"_s, u"--user enable --now tallywick-daily.timer"_s,
            u"--user list-timers --all --no-pager tallywick-daily.timer"_s,
            u"--user list-timers --all --no-pager tallywick-daily.timer"_s}));
}

void TestScheduled::wordsAfterScheduledRuns()
{
    NotificationServer server(m_bus->address());
    QVERIFY(server.isRegistered());
    // The first daily scan has nothing to compare with: nothing sold, nothing said.
    Run r = run({u"--scheduled"_s});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    // One line for each category, Art first.
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines.first().startsWith(u"shop \"Market\": Saved to history (scan 1 of Art): "_s),
        qPrintable(r.err));
    QCOMPARE(server.calls().size(), 0);

    // Taken before the day changes, as the starting point for the expected gains.
    const samplemarket::Account before = m_market->account();
    m_market->setDay(1);
    // Puts the market back to day 0 even when a failed check leaves the test early.
    auto reset = qScopeGuard([&] { m_market->setDay(0); });
    r = run({u"--scheduled"_s});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(server.calls().size(), 1);
    const NotificationServer::Call &word = server.calls().first();
    qint64 sold = 0;
    QStringList soldIn;
    for (const Category category : allCategories()) {
        // The expected words are worked out from the market's own accounts. A category with no
        // gain gets no line: gains of 0, 1 and 3 make the summary "4 sales" and two lines, "1
        // sale" and "3 sales".
        const qint64 gained = salesGained(before, m_market->account(), pathWord(category));
        sold += gained;
        if (gained > 0)
            soldIn << u"%1: %2 since earlier today ("_s.arg(
                categoryCaption(category), gained == 1 ? u"1 sale"_s : u"%1 sales"_s.arg(gained));
    }
    QVERIFY(sold > 0);
    QCOMPARE(word.appName, u"Tallywick Stats"_s);
    QCOMPARE(word.summary, sold == 1 ? u"1 sale"_s : u"%1 sales"_s.arg(sold));
    QCOMPARE(word.hints.value(u"desktop-entry"_s).toString(), u"tallywick"_s);
    QCOMPARE(word.hints.value(u"urgency"_s).toInt(), 0);
    const QStringList body = word.body.split(u'\n');
    QCOMPARE(body.size(), soldIn.size());
    // The sizes were compared first, so both lists can be read at i. Only the beginning is
    // checked, up to the opening bracket.
    for (qsizetype i = 0; i < body.size(); ++i)
        QVERIFY2(body.at(i).startsWith(soldIn.at(i)), qPrintable(word.body));

    // The same day again: nothing sold since, nothing said.
    r = run({u"--scheduled"_s});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Still the one call from the run before.
    QCOMPARE(server.calls().size(), 1);
}

void TestScheduled::signInGone()
{
    NotificationServer server(m_bus->address());
    server.setAnswer(NotificationServer::Answer::Close);
    // The same shops and settings, but a profile that never signed in.
    const QString nobody = m_dir.filePath(u"nobody"_s);
    QVERIFY(QDir().mkpath(nobody + u"/tallywick"_s));
    QVERIFY(QFile::copy(m_dir.filePath(u"data/tallywick/shops.json"_s), nobody + u"/tallywick/shops.json"_s));
    QVERIFY(QDir().mkpath(nobody + u"/tallywick/shops/"_s + m_shop->folder));
    // Only the data folder differs; cache, config and bus are those of the other runs.
    const Run r = run({u"--scheduled"_s}, nobody);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(
                 u"tallywick: not signed in: start tallywick, sign in with Remember me ticked, then run "
                 "this again"_s),
        qPrintable(r.err));
    QCOMPARE(server.calls().size(), 1);
    const NotificationServer::Call &word = server.calls().first();
    QCOMPARE(word.summary, u"The daily scan of \"Market\" stopped"_s);
    QCOMPARE(word.actions, (QStringList {u"open"_s, u"Open"_s}));
    QCOMPARE(word.hints.value(u"urgency"_s).toInt(), 1);
}

void TestScheduled::windowAndScheduledRunOnOneShop()
{
    const QString history = m_shop->historyPath();
    // Earlier tests have left scans here, so the checks count from this number: with 3 before, 4
    // are expected after the window's scan and 5 after the scheduled run.
    const qsizetype artBefore = scansOf(history, Category::Art);
    QProcess *scheduled = nullptr;
    {
        // The window on the shop, as the program opens it: the session holds the shop's profile.
        ShopSession session;
        history::HistoryStore *store = session.open(*m_shop);
        WebEngineBrowser b1(session.profile());
        WebEngineBrowser b2(session.profile());
        session.addPane(&b1);
        session.addPane(&b2);
        MainWindow window(m_root, MainWindow::Panes {&b1, b1.view(), &b2, b2.view()}, store);
        window.show();
        scheduled = start({u"--scheduled"_s});
        scheduled->setReadChannel(QProcess::StandardError);
        // peek() looks at the current read channel, set to standard error above, and leaves the
        // text in place, so the full output can still be read after the end.
        QTRY_VERIFY_WITH_TIMEOUT(
            QString::fromLocal8Bit(scheduled->peek(4096)).contains(u"waits until it lets go"_s), 60000);
        // The window's own scan, while the scheduled run waits.
        QSignalSpy finished(window.scanController(), &ScanController::finished);
        window.scanController()->start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        // The scheduled run must still be waiting, so the one new scan counted next is the
        // window's.
        QCOMPARE(scheduled->state(), QProcess::Running);
        QCOMPARE(scansOf(history, Category::Art), artBefore + 1);
    }
    // The window is closed: its profile written and let go; the scheduled run goes on.
    QSignalSpy done(scheduled, &QProcess::finished);
    QVERIFY(done.wait(240000));
    const QString err = QString::fromLocal8Bit(scheduled->readAllStandardError());
    QVERIFY2(scheduled->exitCode() == 0, qPrintable(err));
    delete scheduled;
    // Both histories whole in the one file: the window's scan and the four of the run; the sign-in kept.
    QCOMPARE(scansOf(history, Category::Art), artBefore + 2);
    QVERIFY2(!err.contains(u"not signed in"_s), qPrintable(err));
    // Another run on the same profile shows that the sign-in outlived both the window and the run
    // that waited for it.
    const Run again = run({u"--scheduled"_s});
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
}

TALLYWICK_WEBENGINE_TEST_MAIN(TestScheduled)
#include "tst_scheduled.moc"
