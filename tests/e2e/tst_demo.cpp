// SPDX-License-Identifier: MIT
// The demo as a newcomer sees it, in a real window on an X display (run under Xvfb): the sample market,
// a sign-in in the pane, START, the finished table, then a Writing scan and its texts downloaded. Writes
// the pictures to $TALLYWICK_SCREENSHOT and beside it ("-download.png") when set (tools/make-screenshot
// uses it for the README). Last the market's sales report, downloaded in the Edits pane and imported,
// on the Earnings tab.

#include "app/changesmodel.h"
#include "app/demo.h"
#include "app/design.h"
#include "app/downloadbar.h"
#include "app/earningstab.h"
#include "app/earningsworksmodel.h"
#include "app/historytab.h"
#include "app/mainwindow.h"
#include "app/statusline.h"
#include "app/windowrun.h"
#include "browser/browserprofile.h"
#include "browser/panedownloads.h"
#include "browser/webenginebrowser.h"
#include "cli/commandline.h"
#include "download/downloadlist.h"
#include "download/downloadrun.h"
#include "e2esupport.h"
#include "earnings/reportheader.h"
#include "history/historystore.h"
#include "paneclick.h"
#include "samplemarket.h"
#include "scan/scancontroller.h"
#include "scan/statstable.h"
#include "settings/settings.h"
#include "shops/shoplist.h"
#include "widgetinput.h"

#include <QApplication>
#include <QChart>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {

// A picture that shows something: a blank window would be a single colour.
bool showsSomething(const QImage &shot)
{
    const QRgb middle = shot.pixel(shot.width() / 2, shot.height() / 2);
    for (int y = 0; y < shot.height(); y += 7) {
        if (shot.pixel(shot.width() / 3, y) != middle)
            return true;
    }
    return false;
}

} // namespace

class TestDemo : public QObject
{
    Q_OBJECT
private slots:
    void windowShowsTheTabsAndTheTable();
    void restartKeepsTheSignIn();
    void demoKeepsItsOwnSettings();
    void demoMarketKeepsItsPort();
};

void TestDemo::windowShowsTheTabsAndTheTable()
{
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    QTemporaryDir dir;
    samplemarket::SampleMarket market;
    QVERIFY(market.listen(0));
    const QString root = market.siteRootText();
    QWebEngineProfile *profile = createBrowserProfile(ProfilePlace::in(dir.filePath(u"profile"_s)));
    {
        WebEngineBrowser b1(profile);
        WebEngineBrowser b2(profile);
        history::HistoryStore store(dir.filePath(u"history.sqlite"_s));
        QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
        PaneDownloads downloads;
        downloads.watch(profile);
        downloads.setFolder(dir.filePath(u"Fetched"_s));
        MainWindow window(root, MainWindow::Panes {&b1, b1.view(), &b2, b2.view()}, &store);
        window.setPaneDownloads(&downloads);
        // The shop whose site's downloads are taken, as the window tells it.
        downloads.setSiteRoot(root);
        // Dated by the market's day, as the demo does.
        window.setScanClock(
            [&market, start = QDateTime::currentDateTime()] { return start.addDays(market.settings().day); });
        window.setStatusNote(StatusLine::demoNote(root, market.settings().user, market.settings().password));
        QSignalSpy loads(&b1, &Browser::documentComplete);
        // A virtual display has no window manager to maximise the window: give it the screen.
        window.setGeometry(window.screen()->availableGeometry());
        window.showMaximized();
        window.startUp();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(loads.count() == 1, 20000);

        auto *tabs = window.findChild<QTabWidget *>(u"SSTab1"_s);
        QVERIFY(tabs && tabs->isVisible());
        const QStringList captions = {u"RedBubble"_s, u"Stats"_s, u"Edits"_s, u"Debugging"_s, u"Download"_s,
            u"History"_s, u"Earnings"_s};
        QCOMPARE(tabs->count(), int(captions.size()));
        for (int i = 0; i < tabs->count(); ++i) {
            QCOMPARE(tabs->tabText(i), captions[i]);
            QVERIFY(!tabs->tabBar()->tabRect(i).isEmpty());
        }

        // The status asks for a sign-in until the pane shows the account.
        const auto statusText = [&window] {
            const auto *label = window.findChild<QLabel *>(u"lblStatus"_s);
            return label ? label->text() : QString();
        };
        QCOMPARE(statusText(), StatusLine::signInPrompt());
        b1.page()->runJavaScript(signInScript(true));
        QTRY_VERIFY_WITH_TIMEOUT(loads.count() == 2, 20000);
        QCOMPARE(statusText(), StatusLine::signedInPrompt());
        QSignalSpy finished(window.scanController(), &ScanController::finished);
        window.findChild<QPushButton *>(u"cmdGO"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(tabs->currentIndex(), 1);
        QVERIFY(window.stats()->rows() > 0);

        QTest::qWait(300); // let the window paint the finished table
        const QImage shot = window.grab().toImage();
        QVERIFY(!shot.isNull());
        QCOMPARE(shot.size(), window.size() * window.devicePixelRatio());
        QVERIFY(showsSomething(shot));
        const QString out = qEnvironmentVariable("TALLYWICK_SCREENSHOT");
        if (!out.isEmpty())
            QVERIFY2(shot.save(out, "PNG"), qPrintable(out));

        // Writing, then the Download tab: Select All, DOWNLOAD, and the list after the run.
        window.setDownloadsFolder(dir.filePath(u"Downloads/"_s));
        tabs->setCurrentIndex(0);
        window.findChild<QRadioButton *>(u"optWriting"_s)->click();
        window.findChild<QPushButton *>(u"cmdGO"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
        tabs->setCurrentIndex(4);
        QVERIFY(window.downloadList()->count() > 0);
        window.findChild<QPushButton *>(u"cmdSelectAll"_s)->click();
        // Leave the last few ticked, as a user who saves some works now and the rest later would.
        const qsizetype keep = 3;
        for (qsizetype i = window.downloadList()->count() - keep; i < window.downloadList()->count(); ++i)
            window.downloadList()->setTicked(i, false);
        QSignalSpy saved(window.downloadRun(), &DownloadRun::finished);
        window.findChild<QPushButton *>(u"cmdDOWNLOAD"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 60000);
        QTRY_VERIFY(window.lastMessage() && window.lastMessage()->isVisible());
        QCOMPARE(window.lastMessage()->text(), u"Done"_s);
        window.lastMessage()->accept();
        QTRY_VERIFY(!window.lastMessage());
        for (qsizetype i = window.downloadList()->count() - keep; i < window.downloadList()->count(); ++i)
            window.downloadList()->setTicked(i, true);
        QTest::qWait(300);
        const QImage downloadShot = window.grab().toImage();
        QVERIFY(showsSomething(downloadShot));
        if (!out.isEmpty()) {
            QString second = out;
            second.replace(u".png"_s, u"-download.png"_s);
            QVERIFY2(downloadShot.save(second, "PNG"), qPrintable(second));
        }

        // Four market days of Art: the History tab shows what changed since yesterday, and each work's
        // trend over the days.
        for (int day = 1; day <= 3; ++day) {
            market.setDay(day);
            tabs->setCurrentIndex(0);
            window.findChild<QRadioButton *>(u"optArt"_s)->click();
            window.findChild<QPushButton *>(u"cmdGO"_s)->click();
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2 + day, 30000);
        }
        tabs->setCurrentIndex(5);
        HistoryTab *history = window.historyTab();
        QCOMPARE(history->category(), Category::Art);
        QVERIFY2(history->changesModel()->rowCount() > 0, qPrintable(history->noticeText()));
        QCOMPARE(history->preset(), std::optional<HistoryTab::Preset>(HistoryTab::Preset::DayAgo));
        QTRY_VERIFY(history->trendsShown());
        // As a person reads it: the gains per day, the works sorted by their trend, the two works of one
        // title that rose most selected.
        history->setChartView(HistoryChart::View::Gains);
        QTreeView *changes = history->changesView();
        changes->header()->setSortIndicator(ChangesModel::Trend, Qt::DescendingOrder);
        QHash<QString, QList<int>> byTitle;
        for (int row = 0; row < history->changesModel()->rowCount(); ++row) {
            const history::ChangeRow *r = history->changesModel()->changeRow(row);
            if (r->state == history::ChangeRow::State::Same)
                byTitle[r->title].append(row);
        }
        QList<int> pair;
        for (int row = 0; row < history->changesModel()->rowCount() && pair.isEmpty(); ++row) {
            const QList<int> same = byTitle.value(history->changesModel()->changeRow(row)->title);
            if (same.size() >= 2)
                pair = same.mid(0, 2);
        }
        QVERIFY2(pair.size() == 2, "the demo's art has two works of one title");
        for (int row : std::as_const(pair))
            changes->selectionModel()->select(
                changes->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(history->chart()->series().size(), 1);
        QCOMPARE(history->worksChart()->series().size(), 2);
        const QString number
            = HistoryChart::workNumber(history->changesModel()->changeRow(pair.first())->address);
        QVERIFY(history->worksChart()->series().constFirst()->name().endsWith(u" ("_s + number + u')'));
        changes->scrollTo(changes->model()->index(pair.first(), ChangesModel::Title));
        QTest::qWait(300);
        const QImage historyShot = window.grab().toImage();
        QVERIFY(showsSomething(historyShot));
        if (!out.isEmpty()) {
            QString third = out;
            third.replace(u".png"_s, u"-history.png"_s);
            QVERIFY2(historyShot.save(third, "PNG"), qPrintable(third));
        }

        // The sales page in the Edits pane, its "Download CSV" clicked, the report imported from the bar.
        QSignalSpy edits(&b2, &Browser::documentComplete);
        b2.navigate(root + u"/sales"_s);
        tabs->setCurrentIndex(2);
        QTRY_VERIFY_WITH_TIMEOUT(edits.count() > 0, 20000);
        QSignalSpy fetched(&downloads, &PaneDownloads::finished);
        QVERIFY(clickInPane(b2, u"download"_s));
        QTRY_COMPARE_WITH_TIMEOUT(fetched.count(), 1, 20000);
        QVERIFY(earnings::isSalesReportFile(fetched.first().first().value<PaneDownload>().path));
        QTRY_VERIFY(window.downloadBar()->importButton()->isVisible());
        window.downloadBar()->importButton()->click();
        QCOMPARE(tabs->currentWidget(), window.earningsTab());
        QVERIFY2(window.earningsTab()->worksModel()->rowCount() > 0,
            qPrintable(window.earningsTab()->noticeText()));
        // As a person reads it: the best earner selected, its lines below; at the window's design size,
        // where every header of the works is whole.
        window.earningsTab()->worksView()->setCurrentIndex(window.earningsTab()->worksModel()->index(0, 0));
        window.showNormal();
        window.resize(design::twipsToPixels(&window, design::kWindowWidthTwips),
            design::twipsToPixels(&window, design::kWindowHeightTwips));
        QTest::qWait(300);
        const QHeaderView *header = window.earningsTab()->worksView()->header();
        const int room = window.earningsTab()->worksView()->viewport()->width();
        for (int c = 0; c < header->count(); ++c) {
            const QString caption = header->model()->headerData(c, Qt::Horizontal).toString();
            QVERIFY2(
                header->sectionSize(c) >= header->sectionSizeHint(c), qPrintable(caption + u" is cut"_s));
            QVERIFY2(header->sectionViewportPosition(c) + header->sectionSize(c) <= room,
                qPrintable(caption + u" is out of sight"_s));
        }
        const QImage earningsShot = window.grab().toImage();
        QVERIFY(showsSomething(earningsShot));
        if (!out.isEmpty()) {
            QString fourth = out;
            fourth.replace(u".png"_s, u"-earnings.png"_s);
            QVERIFY2(earningsShot.save(fourth, "PNG"), qPrintable(fourth));
        }
    }
    delete profile;
}

void TestDemo::restartKeepsTheSignIn()
{
    // The demo's market keeps its remembered sign-ins in the demo's folder; the tool started again is a
    // second process on the same profile, and its market a new one on a port of its own.
    QTemporaryDir dir;
    samplemarket::Settings settings;
    settings.sessionsFile = dir.filePath(u"market-sessions"_s);
    const QString profile = dir.filePath(u"profile"_s);
    const QString other = dir.filePath(u"session-profile"_s);
    {
        samplemarket::SampleMarket market(settings);
        QVERIFY(market.listen(0));
        const PaneRun first = runPaneChild(profile, market.siteRootText() + u"/signin"_s, signInScript(true));
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.address, market.siteRootText() + u"/mybubble"_s);
        QCOMPARE(runPaneChild(other, market.siteRootText() + u"/signin"_s, signInScript(false)).exitCode, 0);
    }
    samplemarket::SampleMarket again(settings);
    QVERIFY(again.listen(0));
    const PaneRun next = runPaneChild(profile, again.siteRootText() + u"/mybubble"_s);
    QCOMPARE(next.exitCode, 0);
    QCOMPARE(next.address, again.siteRootText() + u"/mybubble"_s);
    // Without "Remember me" the sign-in ended with the first run.
    QCOMPARE(runPaneChild(other, again.siteRootText() + u"/mybubble"_s).address,
        again.siteRootText() + u"/signin"_s);
}

void TestDemo::demoKeepsItsOwnSettings()
{
    // The user's own folders are the test's: the demo must leave their settings file as it was.
    QTemporaryDir home;
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QFile::encodeName(home.filePath(QString::fromLatin1(name))));
    const QString userSettings = Settings::defaultPath();
    QVERIFY(userSettings.startsWith(home.path()));
    QVERIFY(QDir().mkpath(QFileInfo(userSettings).absolutePath()));
    {
        QSettings user(userSettings, QSettings::IniFormat);
        user.setValue(u"history/split"_s, QByteArray("the user's own"));
    }
    const QByteArray before = [&] {
        QFile f(userSettings);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(!before.isEmpty());

    QString demoSettings;
    QByteArray keptInTheDemo;
    bool dragged = false;
    // Once the demo's window is up: the History tab's divider moved and a download choice made, as a
    // person does, then the window closed.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        MainWindow *window = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *m = qobject_cast<MainWindow *>(w); m && m->isVisible())
                window = m;
        }
        if (!window)
            return;
        auto *tabs = window->findChild<QTabWidget *>(u"SSTab1"_s);
        tabs->setCurrentWidget(window->historyTab());
        QSplitter *split = window->historyTab()->splitter();
        if (!split || !split->isVisible() || split->height() < 200)
            return;
        poll.stop();
        dragSplitter(split, 40);
        dragged = true;
        DownloadBar::setImportsWithoutAsking(true);
        demoSettings = Settings::instance().path();
        keptInTheDemo = QSettings(demoSettings, QSettings::IniFormat).value(u"history/split"_s).toByteArray();
        window->close();
    });
    poll.start(100);
    CommandLine cl = parseCommandLine({u"tallywick"_s, u"--demo"_s});
    QCOMPARE(cl.mode, CommandLine::Mode::Demo);
    shops::ShopList userShops;
    QCOMPARE(runWindow(cl, &userShops, cl.SiteRoot), 0);
    QVERIFY(dragged);
    // The demo kept what was chosen in a file of its own, and the user's file is as it was.
    QVERIFY2(!demoSettings.startsWith(QFileInfo(userSettings).absolutePath()), qPrintable(demoSettings));
    QVERIFY(!keptInTheDemo.isEmpty());
    QVERIFY(keptInTheDemo != "the user's own");
    QFile after(userSettings);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
    QCOMPARE(Settings::instance().path(), userSettings);
    QVERIFY(!DownloadBar::importsWithoutAsking());
}

void TestDemo::demoMarketKeepsItsPort()
{
    // The works' addresses hold the market's port, and the texts saved of them are known by them: a
    // demo started again is on the port it had, and on another only when that one is taken.
    QTemporaryDir home;
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QFile::encodeName(home.filePath(QString::fromLatin1(name))));
    const auto portOf = [](const Demo &demo) { return QUrl(demo.siteRoot()).port(); };
    int first = 0;
    {
        Demo demo;
        QVERIFY(demo.start());
        first = portOf(demo);
    }
    {
        Demo demo;
        QVERIFY(demo.start());
        QCOMPARE(portOf(demo), first);
    }
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, quint16(first)));
    int second = 0;
    {
        Demo demo;
        QVERIFY(demo.start());
        second = portOf(demo);
        QVERIFY(second != first);
    }
    holder.close();
    Demo again;
    QVERIFY(again.start());
    QCOMPARE(portOf(again), second);
}

TALLYWICK_WEBENGINE_TEST_MAIN(TestDemo)

#include "tst_demo.moc"
