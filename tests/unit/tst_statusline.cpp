// SPDX-License-Identifier: MIT
// The status bar's first words: a sign-in prompt that gives way once the main pane shows the account.

#include "app/statusline.h"
#include "browser/browser.h"
#include "scriptedbrowser.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Scheme, host and port all belong to the root: an address that differs from it in the port alone
// is not accepted as the account.
const QString kRoot = u"http://127.0.0.1:8123"_s;

} // namespace

// Covers the test that recognises a signed-in page from a load result, then the status text that
// reacts to loads in a scripted pane.
class TestStatusLine : public QObject
{
    Q_OBJECT
private slots:
    void signedInPage_data();
    void signedInPage();
    void promptFollowsThePane();
};

void TestStatusLine::signedInPage_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("account home") << kRoot + u"/mybubble"_s << true << true;
    QTest::newRow("a listing page") << kRoot + u"/mybubble/art?page=2"_s << true << true;
    QTest::newRow("writing") << kRoot + u"/mybubble/writing"_s << true << true;
    QTest::newRow("sign-in page") << kRoot + u"/signin"_s << true << false;
    QTest::newRow("site's home") << kRoot + u"/"_s << true << false;
    QTest::newRow("a work's public page") << kRoot + u"/works/1001-x"_s << true << false;
    // Being below the account path is not enough: the next step must be one that is recognised, as
    // "art" and "writing" are.
    QTest::newRow("no category") << kRoot + u"/mybubble/shoes"_s << true << false;
    QTest::newRow("failed load") << kRoot + u"/mybubble"_s << false << false;
    QTest::newRow("another port") << u"http://127.0.0.1:8124/mybubble"_s << true << false;
    QTest::newRow("another site") << u"http://example.org/mybubble"_s << true << false;
}

void TestStatusLine::signedInPage()
{
    QFETCH(QString, address);
    QFETCH(bool, ok);
    QFETCH(bool, signedIn);
    QCOMPARE(StatusLine::isSignedInPage(kRoot, LoadResult {ok, ok ? 200 : 404, {}, address}), signedIn);
}

void TestStatusLine::promptFollowsThePane()
{
    ScriptedBrowser pane;
    pane.setPage(kRoot + u"/signin"_s, u"<form></form>"_s);
    pane.setPage(kRoot + u"/mybubble/art"_s, u"<table></table>"_s);
    // The last field is the address where the load ends. The load succeeds with status 200 but
    // arrives at the sign-in form, so the decision must rest on the final address and not on the
    // one asked for.
    pane.setPage(kRoot + u"/mybubble"_s,
        ScriptedBrowser::Page {u"<p>Your account</p>"_s, true, 200, {}, {}, {}, kRoot + u"/signin"_s});
    StatusLine status;
    // Must come before the first navigation, so that the status line hears the loads.
    status.followSignIn(&pane, kRoot);
    status.setText(StatusLine::signInPrompt());

    // The home page that was sent on to the sign-in form is no sign-in yet.
    pane.navigate(kRoot + u"/mybubble"_s);
    pane.complete();
    QCOMPARE(status.text(), StatusLine::signInPrompt());
    pane.userLoad(kRoot + u"/mybubble/art"_s);
    QCOMPARE(status.text(), StatusLine::signedInPrompt());

    // Another text (a scan's) is never replaced.
    status.setText(u"Page 1 \u00b7 25 works read"_s);
    // The same load replaced the prompt a moment ago; now it finds a different text and must leave
    // it.
    pane.userLoad(kRoot + u"/mybubble/art"_s);
    QCOMPARE(status.text(), u"Page 1 \u00b7 25 works read"_s);
}

QTEST_MAIN(TestStatusLine)

#include "tst_statusline.moc"
