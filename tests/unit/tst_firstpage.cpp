// SPDX-License-Identifier: MIT
// The window's start: its first page is asked for before the window is built, and the window is built
// once, whatever comes first: the page's request gone to the site, the load's end, or the longest wait.

#include "app/firstpage.h"
#include "app/mainwindow.h"
#include "app/statusline.h"
#include "scriptedbrowser.h"
#include "site/siteaddress.h"

#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kRoot = u"http://127.0.0.1:8123"_s;

} // namespace

class TestFirstPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readyOnce_data();
    void readyOnce();
    void windowFollowsTheFirstPage_data();
    void windowFollowsTheFirstPage();

private:
    QTemporaryDir m_home;
};

void TestFirstPage::initTestCase()
{
    // The window's settings in a home of the test's own.
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(u"config"_s)));
}

void TestFirstPage::readyOnce_data()
{
    QTest::addColumn<QString>("events"); // r: the request is sent, c: the load completes, w: the wait ends
    QTest::addColumn<bool>("loading");
    QTest::newRow("request sent") << u"r"_s << true;
    QTest::newRow("request, then the load ends") << u"rc"_s << true;
    QTest::newRow("the load ends before any request is seen") << u"c"_s << false;
    QTest::newRow("the load ends, then a request") << u"cr"_s << false;
    QTest::newRow("nothing heard") << u"w"_s << true;
    QTest::newRow("nothing heard, then all of it") << u"wrc"_s << true;
}

void TestFirstPage::readyOnce()
{
    QFETCH(QString, events);
    QFETCH(bool, loading);
    ScriptedBrowser pane;
    FirstPageStart start(&pane);
    QSignalSpy ready(&start, &FirstPageStart::ready);
    start.ask(homeAddress(kRoot));
    QCOMPARE(pane.navigations, QStringList {homeAddress(kRoot)});
    QVERIFY(ready.isEmpty());
    for (const QChar event : events) {
        if (event == u'r')
            start.requestSent();
        else if (event == u'c')
            pane.complete();
        else
            QTRY_VERIFY_WITH_TIMEOUT(start.isReady(), int(FirstPageStart::kLongestWait.count()) * 4);
    }
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.first().first().toBool(), loading);
    // Nothing later makes a second window.
    QTest::qWait(int(FirstPageStart::kLongestWait.count()) + 50);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(pane.navigations.size(), 1);
}

void TestFirstPage::windowFollowsTheFirstPage_data()
{
    QTest::addColumn<bool>("endsFirst"); // the first load ends before the window is built
    QTest::newRow("built while the page loads") << false;
    QTest::newRow("built after the load ended") << true;
}

void TestFirstPage::windowFollowsTheFirstPage()
{
    QFETCH(bool, endsFirst);
    ScriptedBrowser b1;
    ScriptedBrowser b2;
    b1.setPage(homeAddress(kRoot), u"<p>Your works</p>"_s);
    FirstPageStart start(&b1);
    std::unique_ptr<MainWindow> window;
    connect(&start, &FirstPageStart::ready, this, [&](bool loading) {
        window = std::make_unique<MainWindow>(kRoot, MainWindow::Panes {&b1, new QWidget, &b2, new QWidget});
        window->startUp(loading ? MainWindow::FirstPage::Asked : MainWindow::FirstPage::Ask);
    });
    start.ask(homeAddress(kRoot));
    if (endsFirst)
        b1.complete();
    else
        start.requestSent();
    QVERIFY(window);
    auto *status = qobject_cast<StatusLine *>(window->statusBar());
    QVERIFY(status);
    QCOMPARE(status->text(), StatusLine::signInPrompt());
    // A load still on its way is followed, never asked twice; one that ended unheard is asked again.
    QCOMPARE(b1.navigations.size(), endsFirst ? 2 : 1);
    QCOMPARE(b1.pendingAddress(), homeAddress(kRoot));
    b1.complete();
    QCOMPARE(status->text(), StatusLine::signedInPrompt());
}

QTEST_MAIN(TestFirstPage)
#include "tst_firstpage.moc"
