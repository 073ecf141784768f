// SPDX-License-Identifier: MIT
// The window as a desktop shows it: a real window manager (openbox) on a virtual display. The window opens
// maximised over the screen's available area, keeps that state when the panes show their first pages,
// and restores to its design size, centred.

#include "app/design.h"
#include "app/mainwindow.h"
#include "browser/browserprofile.h"
#include "browser/webenginebrowser.h"
#include "e2esupport.h"
#include "samplemarket.h"

#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

class TestWindowManager : public QObject
{
    Q_OBJECT
private slots:
    void opensMaximised();
    void maximisedBeforeTheFirstPage();
};

void TestWindowManager::opensMaximised()
{
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    QTemporaryDir dir;
    samplemarket::SampleMarket market;
    QVERIFY(market.listen(0));
    QWebEngineProfile *profile = createBrowserProfile(ProfilePlace::in(dir.filePath(u"profile"_s)));
    {
        WebEngineBrowser b1(profile);
        WebEngineBrowser b2(profile);
        MainWindow window(market.siteRootText(), MainWindow::Panes {&b1, b1.view(), &b2, b2.view()});
        QSignalSpy loads1(&b1, &Browser::documentComplete);
        QSignalSpy loads2(&b2, &Browser::documentComplete);
        window.openMaximized();
        window.startUp();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(loads1.count() == 1, 20000);

        const QRect available = window.screen()->availableGeometry();
        // The window manager may keep a border of a pixel around a maximised window, just off the
        // screen: covered is the frame over the whole work area, the window's own area inside it.
        auto coversTheScreen = [&] {
            const QRect frame = window.frameGeometry();
            return window.isMaximized() && frame.contains(available) && available.contains(window.geometry())
                && frame.width() - available.width() <= 2 && frame.height() - available.height() <= 2;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(coversTheScreen(),
            qPrintable(u"state %1, frame %2x%3+%4+%5"_s.arg(int(window.windowState()))
                           .arg(window.frameGeometry().width())
                           .arg(window.frameGeometry().height())
                           .arg(window.frameGeometry().x())
                           .arg(window.frameGeometry().y())),
            10000);
        QTest::qWait(500); // and it stays so
        QVERIFY(coversTheScreen());

        // The second pane shows its first page: the window stays maximised.
        window.findChild<QTabWidget *>(u"SSTab1"_s)->setCurrentIndex(2);
        b2.navigate(market.siteRootText() + u"/"_s);
        QTRY_VERIFY_WITH_TIMEOUT(loads2.count() == 1, 20000);
        QTest::qWait(500);
        QVERIFY(coversTheScreen());

        // Restored, it has its design size, centred.
        const QSize designSize(design::twipsToPixels(&window, design::kWindowWidthTwips),
            design::twipsToPixels(&window, design::kWindowHeightTwips));
        QCOMPARE(window.normalGeometry().size(), designSize);
        QVERIFY(qAbs(window.normalGeometry().center().x() - available.center().x()) <= 1);
        QVERIFY(qAbs(window.normalGeometry().center().y() - available.center().y()) <= 1);
    }
    delete profile;
}

void TestWindowManager::maximisedBeforeTheFirstPage()
{
    // A slow home page: the window is maximised at once, not only once the first page is in.
    QTemporaryDir dir;
    samplemarket::Settings settings;
    settings.faults.delayMs = 8000;
    samplemarket::SampleMarket market(settings);
    QVERIFY(market.listen(0));
    QWebEngineProfile *profile = createBrowserProfile(ProfilePlace::in(dir.filePath(u"profile"_s)));
    {
        WebEngineBrowser b1(profile);
        WebEngineBrowser b2(profile);
        MainWindow window(market.siteRootText(), MainWindow::Panes {&b1, b1.view(), &b2, b2.view()});
        QSignalSpy loads1(&b1, &Browser::documentComplete);
        window.openMaximized();
        window.startUp();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect available = window.screen()->availableGeometry();
        const auto coversTheScreen = [&] {
            const QRect frame = window.frameGeometry();
            return window.isMaximized() && frame.contains(available) && frame.width() - available.width() <= 2
                && frame.height() - available.height() <= 2;
        };
        QTRY_VERIFY_WITH_TIMEOUT(coversTheScreen(), 4000);
        QTest::qWait(1000); // and it stays so while the page is awaited
        QVERIFY(coversTheScreen());
        QCOMPARE(loads1.count(), 0);
    }
    delete profile;
}

TALLYWICK_WEBENGINE_TEST_MAIN(TestWindowManager)

#include "tst_windowmanager.moc"
