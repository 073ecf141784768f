// SPDX-License-Identifier: MIT
#include "listingpages.h"
#include "scan/linelist.h"
#include "scan/pageestimate.h"
#include "scan/scancontroller.h"
#include "scan/statstable.h"
#include "scriptedbrowser.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Drives a ScanController through whole scans against a ScriptedBrowser, which serves prepared
// pages by address and records what was asked for. start() asks for the first page of a category;
// completing that load makes the controller read the page into the StatsTable and show its lines
// in the LineList. A continuation run later by the event loop then asks for the next link or
// finishes the table. The tests steer between these two steps and check rows, captions, busy
// changes and the ScanOutcome sent at the end. The page estimate and the texts of ScanStop are
// also checked without a scan.
const QString kRoot = u"http://market.test"_s;

// Everything one scan needs, already connected. The order of the members matters: the controller
// is built after the browser, table and line list it points to and destroyed before them, and the
// spies come after the controller they watch. As the spies exist before any start(), their counts
// cover every scan made with the rig.
struct Rig
{
    ScriptedBrowser browser;
    StatsTable table;
    LineList lines;
    // Every scan also checks how the table and the line list announce their changes to a view.
    QAbstractItemModelTester tableTester {&table, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QAbstractItemModelTester linesTester {&lines, QAbstractItemModelTester::FailureReportingMode::QtTest};
    ScanController scan {&browser, &table, &lines};
    QSignalSpy captions {&scan, &ScanController::captionChanged};
    QSignalSpy busy {&scan, &ScanController::busyChanged};
    QSignalSpy outcomes {&scan, &ScanController::finished};

    // The category is left as the controller sets it up, and the tests count on that being Art:
    // their scans begin at /mybubble/art.
    Rig() { scan.setSiteRoot(kRoot); }

    // Gives the latest outcome. At least one finished signal must have arrived, because last() may
    // not be called on an empty list.
    ScanOutcome outcome() const { return outcomes.last().at(0).value<ScanOutcome>(); }
    // Scans that read their last page, and scans that stopped.
    int completed() const { return countOutcomes(true); }
    int stopped() const { return countOutcomes(false); }
    // A completed scan has no stop. The default one returned in that case lets a comparison fail
    // normally instead of reading an empty optional.
    ScanStop stop() const { return outcome().stop.value_or(ScanStop()); }
    // Counts over all scans of the rig; each comparison adds 0 or 1.
    int countOutcomes(bool completed) const
    {
        int n = 0;
        for (const QList<QVariant> &args : outcomes)
            n += args.at(0).value<ScanOutcome>().completed() == completed;
        return n;
    }

    // Holds the captions of every scan since the rig was built, oldest first.
    QStringList captionTexts() const
    {
        QStringList out;
        for (const QList<QVariant> &args : captions)
            out << args.at(0).toString();
        return out;
    }
    // Reads the cells in the table's present row order, so a comparison checks the order of the
    // rows as well as their text.
    QStringList column(int c) const
    {
        QStringList out;
        for (qsizetype r = 0; r < table.rows(); ++r)
            out << table.cell(r, c);
        return out;
    }
    // Completes the pending load and lets the controller's continuation run.
    void completeAndSettle()
    {
        // One call takes a scan one page further: the load is delivered and read, then the posted
        // events and one turn of the event loop let the continuation run. Tests that need the
        // moment between the two call browser.complete() alone.
        browser.complete();
        QCoreApplication::sendPostedEvents();
        QTest::qWait(0);
    }
};

} // namespace

// Each slot that scans builds its own browser, table and controller, so neither slots nor data
// rows share state and each can be run alone.
class TestScanController : public QObject
{
    Q_OBJECT
private slots:
    void messagesKeepAddressesAsTheyAre_data();
    void messagesKeepAddressesAsTheyAre();
    void startAddresses_data();
    void startAddresses();
    void onePage();
    void threePages();
    void outcomeOfAFinishedScan();
    void loadsOutsideAScanIgnored();
    void secondStartMidScan();
    void startDuringTidyingUp();
    void tableGoneMidScan();
    void expectedPages_data();
    void expectedPages();
    void totalsAsThePageHasThem();
    void failures_data();
    void failures();
    void userLoadDuringScanIsReadOnce();
    void nextLinkNotFollowed_data();
    void nextLinkNotFollowed();
    void loopThroughARedirect();
    void sentOffTheSite_data();
    void sentOffTheSite();
    void stopNamesThePageAskedFor();
    void nextLinkResolvedOnSite_data();
    void nextLinkResolvedOnSite();
    void pagesThatAreNoListing_data();
    void pagesThatAreNoListing();
};

void TestScanController::startAddresses_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("address");
    QTest::newRow("art") << int(Category::Art) << kRoot + u"/mybubble/art"_s;
    QTest::newRow("clothing") << int(Category::Clothing) << kRoot + u"/mybubble/clothing"_s;
    QTest::newRow("calendars") << int(Category::Calendars) << kRoot + u"/mybubble/calendars"_s;
    QTest::newRow("writing") << int(Category::Writing) << kRoot + u"/mybubble/writing"_s;
}

void TestScanController::startAddresses()
{
    QFETCH(int, category);
    QFETCH(QString, address);
    Rig rig;
    // The table carries the category as an int, so it is cast back here.
    rig.scan.setCategory(Category(category));
    rig.scan.start();
    // No event loop has run yet: start() itself must ask for the page.
    QCOMPARE(rig.browser.navigations, QStringList {address});
    QVERIFY(rig.scan.Scanning());
}

void TestScanController::onePage()
{
    Rig rig;
    // listingPage() takes the number of works, the letter their titles begin with ("A 1", "A 2")
    // and the next link. Without a link the page is the last one.
    rig.browser.setPage(kRoot + u"/mybubble/art"_s, listingPage(2, u"A"_s));
    QSignalSpy progress(&rig.scan, &ScanController::progress);
    rig.scan.start();
    // The busy signal goes out within start(), before any page has arrived.
    QCOMPARE(rig.busy.count(), 1);
    rig.completeAndSettle();

    // No caption begins with "Getting" here, because that one belongs to a next link and this page
    // has none.
    QCOMPARE(rig.captionTexts(),
        (QStringList {u"Tallywick Ruzuvavez - Please wait ..."_s, u"Tallywick Stats - Tidying Up"_s,
            u"Tallywick Stats - Done"_s}));
    QVERIFY(!rig.scan.Scanning());
    QCOMPARE(rig.outcomes.count(), 1);
    QCOMPARE(rig.completed(), 1);
    // One signal for on and one for off; the value of the second is checked below.
    QCOMPARE(rig.busy.count(), 2);
    QCOMPARE(rig.busy.at(1).at(0).toBool(), false);
    QCOMPARE(rig.column(StatsTable::Seq), (QStringList {u"00001"_s, u"00002"_s}));
    // Other tests look at this column to see that the rows kept were finished too.
    QCOMPARE(rig.column(StatsTable::SalesPercent), (QStringList {u"25.00%"_s, u"25.00%"_s}));
    QCOMPARE(rig.lines.lines().first(), u"<tbody>"_s);
    QCOMPARE(progress.count(), 1);
    // The third argument is the number of pages expected. Without a next link that is 1.
    QCOMPARE(progress.at(0).at(2).value<qsizetype>(), qsizetype(1));
}

void TestScanController::threePages()
{
    Rig rig;
    // The pages hold 3, 3 and 1 works, so the scan has 7 rows in the end.
    rig.browser.setPage(kRoot + u"/mybubble/art"_s, listingPage(3, u"A"_s, u"/mybubble/art?page=2"_s));
    rig.browser.setPage(kRoot + u"/mybubble/art?page=2"_s, listingPage(3, u"B"_s, u"/mybubble/art?page=3"_s));
    rig.browser.setPage(kRoot + u"/mybubble/art?page=3"_s, listingPage(1, u"C"_s));
    QSignalSpy progress(&rig.scan, &ScanController::progress);
    QSignalSpy totals(&rig.scan, &ScanController::totalsRead);
    rig.scan.start();
    // Each round reads one page and asks for the next; the third finds no next link and runs the
    // finishing pass instead.
    for (int i = 0; i < 3; ++i)
        rig.completeAndSettle();

    QCOMPARE(rig.browser.navigations,
        (QStringList {kRoot + u"/mybubble/art"_s, kRoot + u"/mybubble/art?page=2"_s,
            kRoot + u"/mybubble/art?page=3"_s}));
    QCOMPARE(rig.captionTexts(),
        (QStringList {u"Tallywick Ruzuvavez - Please wait ..."_s,
            u"Tallywick Stats - Getting /mybubble/art?page=2"_s,
            u"Tallywick Stats - Getting /mybubble/art?page=3"_s, u"Tallywick Stats - Tidying Up"_s,
            u"Tallywick Stats - Done"_s}));
    // The page number is that of the listing page a row came from, padded to three digits, while
    // the sequence number runs on across pages up to 00007.
    QCOMPARE(rig.column(StatsTable::Page),
        (QStringList {u"001"_s, u"001"_s, u"001"_s, u"002"_s, u"002"_s, u"002"_s, u"003"_s}));
    QCOMPARE(rig.column(StatsTable::Seq).last(), u"00007"_s);
    QCOMPARE(rig.scan.PageCount(), qsizetype(3));
    QCOMPARE(rig.scan.WorkCount(), qsizetype(7));
    // The totals are sent once for each page read, not once for each scan.
    QCOMPARE(totals.count(), 3);
    const ListingTotals last = totals.last().at(0).value<ListingTotals>();
    // The totals are kept as the page's text, not as numbers, and here agree with the rows: 5
    // public and 2 private make 7.
    QCOMPARE(last.totalNumber, u"7"_s);
    QCOMPARE(last.totalPublic, u"5"_s);
    QCOMPARE(last.totalPrivate, u"2"_s);
    QCOMPARE(last.totalViews, u"99"_s);
    // 7 works at 3 a page: three pages to expect, known from the first.
    QCOMPARE(progress.count(), 3);
    for (const QList<QVariant> &p : progress)
        QCOMPARE(p.at(2).value<qsizetype>(), qsizetype(3));
    QCOMPARE(rig.busy.count(), 2);
}

void TestScanController::outcomeOfAFinishedScan()
{
    // The outcome names the list the scan walked, though the option buttons change while it goes, and
    // holds every work read, the private one the finishing pass removed included.
    Rig rig;
    rig.browser.setPage(kRoot + u"/mybubble/art"_s, listingPage(1, u"A"_s, u"/mybubble/art?page=2"_s));
    // The replaced text turns the only work of page 2 into a private one.
    rig.browser.setPage(kRoot + u"/mybubble/art?page=2"_s,
        listingPage(1, u"P"_s).replace(u"created_at>Available"_s, u"created_at>Not Visible"_s));
    rig.scan.start();
    rig.completeAndSettle();
    // Page 2 is still loading at this point. If the outcome took the category at the end of the
    // scan, it would say Writing instead of Art.
    rig.scan.setCategory(Category::Writing);
    rig.completeAndSettle();

    QCOMPARE(rig.outcomes.count(), 1);
    const ScanOutcome outcome = rig.outcome();
    QVERIFY(outcome.completed());
    QCOMPARE(outcome.category, Category::Art);
    QCOMPARE(outcome.includePrivate, false);
    QCOMPARE(outcome.pages, qsizetype(2));
    // Two works were read, but with private works left out the table keeps one. The two counts
    // differ on purpose and must not be set from the same source.
    QCOMPARE(outcome.works, qsizetype(2));
    QCOMPARE(outcome.worksInTable, qsizetype(1));
    QCOMPARE(outcome.everyWorkRead.size(), 2);
    // The private work keeps its place in reading order, second after "A 1", though its row has
    // gone from the table.
    QCOMPARE(outcome.everyWorkRead.at(1).at(StatsTable::Title), u"P 1"_s);
    QCOMPARE(outcome.everyWorkRead.at(1).at(StatsTable::Saleable), u"Not Visible"_s);
    QCOMPARE(rig.column(StatsTable::Title), QStringList {u"A 1"_s});

    // The next scan walks the category selected at its START.
    rig.browser.setPage(kRoot + u"/mybubble/writing"_s, listingPage(1, u"W"_s));
    // Set before start(), so this option counts for the scan that follows.
    rig.scan.setIncludePrivate(true);
    rig.scan.start();
    rig.completeAndSettle();
    QCOMPARE(rig.outcome().category, Category::Writing);
    QCOMPARE(rig.outcome().includePrivate, true);
}

void TestScanController::loadsOutsideAScanIgnored()
{
    Rig rig;
    // This page is a proper listing with two works, so reading it by mistake would show up as
    // rows.
    rig.browser.setPage(kRoot + u"/mybubble"_s, listingPage(2, u"Home"_s));
    rig.browser.setPage(kRoot + u"/mybubble/art"_s, listingPage(1, u"A"_s));
    rig.browser.userLoad(kRoot + u"/mybubble"_s); // the start-up page
    QCOMPARE(rig.table.rows(), qsizetype(0));
    QCOMPARE(rig.captions.count(), 0);

    rig.scan.start();
    rig.completeAndSettle();
    QCOMPARE(rig.table.rows(), qsizetype(1));
    rig.browser.userLoad(kRoot + u"/mybubble"_s); // the user browses after the scan
    // Gives a continuation that was wrongly posted the chance to run before the checks.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(rig.table.rows(), qsizetype(1));
    QCOMPARE(rig.captionTexts().last(), u"Tallywick Stats - Done"_s);
    // The only navigation is the scan's own first page; loads by the user are not recorded here
    // and must not cause one.
    QCOMPARE(rig.browser.navigations.size(), 1);
}

void TestScanController::secondStartMidScan()
{
    Rig rig;
    // Two works here and one on page 2, so rows left over from the cut scan would show as more
    // than three.
    rig.browser.setPage(kRoot + u"/mybubble/art"_s, listingPage(2, u"A"_s, u"/mybubble/art?page=2"_s));
    rig.browser.setPage(kRoot + u"/mybubble/art?page=2"_s, listingPage(1, u"B"_s));
    rig.scan.start();
    rig.completeAndSettle(); // page 1 read, page 2 asked for
    QCOMPARE(rig.browser.pendingAddress(), kRoot + u"/mybubble/art?page=2"_s);
    // Sorts the half-filled table, so that the checks below can tell whether start() sets the
    // order anew.
    rig.table.SortByColumn(StatsTable::Title);

    rig.scan.start(); // cuts page 2 short and begins again
    // The table is emptied at once, within start(), not when the first page of the new scan
    // arrives.
    QCOMPARE(rig.table.rows(), qsizetype(0));
    QCOMPARE(rig.table.SortOrder(), int(StatsTable::Descending));
    // The load of page 2 has been replaced. Were it still to arrive, its row would be mixed into
    // the new scan.
    QCOMPARE(rig.browser.pendingAddress(), kRoot + u"/mybubble/art"_s);
    rig.completeAndSettle();
    rig.completeAndSettle();
    // The numbering starts again at 00001: two works from page 1 and one from page 2.
    QCOMPARE(rig.column(StatsTable::Seq), (QStringList {u"00001"_s, u"00002"_s, u"00003"_s}));
    QCOMPARE(rig.column(StatsTable::Page), (QStringList {u"001"_s, u"001"_s, u"002"_s}));
    QCOMPARE(rig.completed(), 1);
    // The hourglass went on once and off once over both scans.
    QCOMPARE(rig.busy.count(), 2);
}

void TestScanController::startDuringTidyingUp()
{
    // START pressed after the last page was read but before the finishing pass ran.
    Rig rig;
    rig.browser.setPage(kRoot + u"/mybubble/art"_s, listingPage(1, u"A"_s));
    rig.scan.start();
    // Only complete() is called, since completeAndSettle() would run the finishing pass as well
    // and the case would be lost.
    rig.browser.complete(); // read; the finishing pass waits for the event loop
    QCOMPARE(rig.captionTexts().last(), u"Tallywick Stats - Tidying Up"_s);
    rig.scan.start();
    // Runs whatever the first scan left in the event queue. A pass that did not notice the new
    // start would finish here and be counted as completed.
    QCoreApplication::sendPostedEvents();
    QTest::qWait(0);
    QCOMPARE(rig.completed(), 0); // the old scan's pass never runs on the new scan's table
    QVERIFY(rig.scan.Scanning());
    rig.completeAndSettle();
    QCOMPARE(rig.completed(), 1);
    QCOMPARE(rig.table.rows(), qsizetype(1));
}

void TestScanController::tableGoneMidScan()
{
    // The window or the batch run takes the table down while a page loads: the load is not read.
    ScriptedBrowser browser;
    // Rig holds its table by value and could not take it down early, so this test builds its parts
    // itself.
    auto table = std::make_unique<StatsTable>();
    ScanController scan(&browser, table.get(), nullptr);
    scan.setSiteRoot(kRoot);
    QSignalSpy busy(&scan, &ScanController::busyChanged);
    QSignalSpy outcomes(&scan, &ScanController::finished);
    browser.setPage(kRoot + u"/mybubble/art"_s, listingPage(1, u"A"_s));
    scan.start();
    table.reset();
    // The load arrives after the table has been destroyed. The controller has to notice that
    // instead of using the pointer it was given.
    browser.complete();
    QCoreApplication::sendPostedEvents();
    QVERIFY(!scan.Scanning());
    QCOMPARE(busy.count(), 2); // the hourglass goes off again
    // No outcome is sent, because no table is left that it could describe; only the busy state is
    // ended.
    QCOMPARE(outcomes.count(), 0);
    scan.start(); // and START does nothing without a table
    QCOMPARE(browser.navigations.size(), 1);
}

void TestScanController::expectedPages_data()
{
    QTest::addColumn<QString>("totalNumber");
    QTest::addColumn<qsizetype>("worksOnFirstPage");
    QTest::addColumn<bool>("hasNextLink");
    // An expected count of 0 means that the number of pages is not known.
    QTest::addColumn<qsizetype>("expected");

    QTest::newRow("one page, no next link") << u"7"_s << qsizetype(7) << false << qsizetype(1);
    // The missing link decides before the total is looked at: 900 works at 3 a page would
    // otherwise give 300.
    QTest::newRow("no next link, whatever the total") << u"900"_s << qsizetype(3) << false << qsizetype(1);
    QTest::newRow("no next link, no total") << QString() << qsizetype(0) << false << qsizetype(1);
    QTest::newRow("exact pages") << u"6"_s << qsizetype(3) << true << qsizetype(2);
    // A part of a page counts as a whole one: 7 works at 3 a page make 2 full pages and one more.
    QTest::newRow("part of a page more") << u"7"_s << qsizetype(3) << true << qsizetype(3);
    // Commas are dropped before the number is read: 1234 works at 25 a page are 49.36 pages,
    // rounded up to 50.
    QTest::newRow("thousands with a comma") << u"1,234"_s << qsizetype(25) << true << qsizetype(50);
    // The commas need not group thousands: this too is 1234, which at 1000 a page takes 2 pages.
    QTest::newRow("commas anywhere") << u"1,2,3,4"_s << qsizetype(1000) << true << qsizetype(2);
    // Reading stops at the first character after the digits, so 50 works at 25 a page give 2.
    QTest::newRow("words after the number") << u"50 works"_s << qsizetype(25) << true << qsizetype(2);
    QTest::newRow("no total") << QString() << qsizetype(25) << true << qsizetype(0);
    QTest::newRow("not a number") << u"lots"_s << qsizetype(25) << true << qsizetype(0);
    QTest::newRow("zero total") << u"0"_s << qsizetype(25) << true << qsizetype(0);
    // Without works on the first page there is nothing to divide by, so the answer is "not known"
    // and no division takes place.
    QTest::newRow("no works on the first page") << u"50"_s << qsizetype(0) << true << qsizetype(0);
    // 100,000 does not fit into 16 bits, and the result of 50,000 is above the signed 16-bit limit
    // of 32,767.
    QTest::newRow("beyond 16 bits") << u"100,000"_s << qsizetype(2) << true << qsizetype(50000);
}

void TestScanController::expectedPages()
{
    QFETCH(QString, totalNumber);
    QFETCH(qsizetype, worksOnFirstPage);
    QFETCH(bool, hasNextLink);
    QFETCH(qsizetype, expected);
    QCOMPARE(expectedPageCount(totalNumber, worksOnFirstPage, hasNextLink), expected);
}

void TestScanController::totalsAsThePageHasThem()
{
    // A page without the last totals sends the ones it has; the labels keep the others.
    Rig rig;
    // The markup names no private count and has no number before "views", so two of the four
    // totals are missing.
    rig.browser.setPage(
        kRoot + u"/mybubble/art"_s, u"<div id=stats>3 total, 2 public, views</div>\r\n<tbody>\r\n"_s);
    QSignalSpy totals(&rig.scan, &ScanController::totalsRead);
    rig.scan.start();
    rig.completeAndSettle();
    QCOMPARE(totals.count(), 1);
    const ListingTotals read = totals.at(0).at(0).value<ListingTotals>();
    QCOMPARE(read.totalNumber, u"3"_s);
    QCOMPARE(read.totalPublic, u"2"_s);
    // A total that is not there is nullopt, not "0" or an empty text, so a receiver can tell it
    // from one the page does give.
    QCOMPARE(read.totalPrivate, std::nullopt);
    QCOMPARE(read.totalViews, std::nullopt);
}

void TestScanController::failures_data()
{
    // The failing page is the second of the scan, so there are rows from page 1 that have to
    // survive the failure.
    QTest::addColumn<ScriptedBrowser::Page>("second");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("messageHas");
    QTest::addColumn<QStringList>("lines"); // the Debugging tab shows the page that stopped the scan

    // Page is filled in the order markup, whether the load went well, HTTP status, error text,
    // title and media type. A failed load can still bring markup, which is then shown line by
    // line.
    QTest::newRow("HTTP 500") << ScriptedBrowser::Page {u"<h1>Oops</h1>\r\n<p>Try later"_s, false, 500,
        u"HTTP 500 Internal Server Error"_s}
                              << int(ScanStop::LoadFailed) << u"HTTP 500 Internal Server Error"_s
                              << u"could not be loaded (HTTP 500 Internal Server Error)"_s
                              << QStringList {u"<h1>Oops</h1>"_s, u"<p>Try later"_s};
    // Status 0 goes with a load that got no HTTP answer; without markup the line list must end up
    // empty, not keep page 1.
    QTest::newRow("network error") << ScriptedBrowser::Page {QString(), false, 0, u"Connection closed"_s}
                                   << int(ScanStop::LoadFailed) << u"Connection closed"_s
                                   << u"could not be loaded (Connection closed)"_s << QStringList {};
    QTest::newRow("time-out") << ScriptedBrowser::Page {QString(), false, 0, u"timed out"_s}
                              << int(ScanStop::LoadFailed) << u"timed out"_s << u"(timed out)"_s
                              << QStringList {};
    // The markup has a table body and a title item like a listing, so reading it would add a row
    // "X". The password field has to be noticed first.
    QTest::newRow("sign-in page") << ScriptedBrowser::
            Page {u"<form><tbody>\r\n<li class=title><a href=\"/x\">X</a>\r\n<input name=password type=password>"_s,
                true, 200, QString()}
                                  << int(ScanStop::NotSignedIn) << QString()
                                  << u"sign in again on the \"RedBubble\" tab"_s
                                  << QStringList {u"<form><tbody>"_s,
                                         u"<li class=title><a href=\"/x\">X</a>"_s,
                                         u"<input name=password type=password>"_s};
    // This load succeeds and has the title item too, yet the page is refused, so a good status and
    // such an item do not make a listing.
    QTest::newRow("other page")
        << ScriptedBrowser::Page {u"<body><tbody>\r\n<li class=title><a href=\"/x\">X</a>\r\n</body>"_s, true,
               200, QString(), u"Maintenance"_s}
        << int(ScanStop::NotAListing) << QString() << u"a page titled \"Maintenance\""_s
        << QStringList {u"<body><tbody>"_s, u"<li class=title><a href=\"/x\">X</a>"_s, u"</body>"_s};
}

void TestScanController::failures()
{
    QFETCH(ScriptedBrowser::Page, second);
    QFETCH(int, kind);
    QFETCH(QString, reason);
    QFETCH(QString, messageHas);
    QFETCH(QStringList, lines);

    Rig rig;
    rig.browser.setPage(kRoot + u"/mybubble/art"_s, listingPage(2, u"A"_s, u"/mybubble/art?page=2"_s));
    rig.browser.setPage(kRoot + u"/mybubble/art?page=2"_s, second);
    rig.scan.start();
    // The first call reads page 1 and asks for page 2; the second delivers the page that fails.
    rig.completeAndSettle();
    rig.completeAndSettle();

    QVERIFY(!rig.scan.Scanning());
    QCOMPARE(rig.outcomes.count(), 1);
    QCOMPARE(rig.stopped(), 1);
    const ScanStop stop = rig.stop();
    QCOMPARE(int(stop.kind), kind);
    QCOMPARE(stop.address, kRoot + u"/mybubble/art?page=2"_s);
    QCOMPARE(stop.errorString, reason);
    // The stop counts the failing page itself, so it is page 2, while the works read are the two
    // of page 1.
    QCOMPARE(stop.page, qsizetype(2));
    QCOMPARE(stop.worksRead, qsizetype(2));
    QVERIFY2(stop.message().contains(messageHas), qPrintable(stop.message()));
    QVERIFY(stop.message().contains(kRoot + u"/mybubble/art?page=2"_s));
    QVERIFY(stop.message().contains(u"The table holds the 2 works read before it."_s));
    // The page count takes in the page the scan stopped at, although none of its works were read.
    QCOMPARE(rig.outcome().pages, qsizetype(2));
    QCOMPARE(rig.outcome().everyWorkRead.size(), 2);
    QCOMPARE(rig.captionTexts().last(), u"Tallywick Stats - Stopped"_s);
    QCOMPARE(rig.busy.count(), 2);
    // The rows read before the failure are finished, and nothing of the failed page was added.
    QCOMPARE(rig.column(StatsTable::Title), (QStringList {u"A 1"_s, u"A 2"_s}));
    QCOMPARE(rig.column(StatsTable::SalesPercent), (QStringList {u"25.00%"_s, u"25.00%"_s}));
    // The failed page is not asked for a second time.
    QCOMPARE(rig.browser.navigations.size(), 2);
    QCOMPARE(rig.lines.lines(), lines);
}

void TestScanController::userLoadDuringScanIsReadOnce()
{
    // A page the user opens in the pane between two pages of a scan is read as a listing page, and the
    // scan goes on from its next link, not from the old one as well.
    Rig rig;
    rig.browser.setPage(kRoot + u"/mybubble/art"_s, listingPage(1, u"A"_s, u"/mybubble/art?page=2"_s));
    rig.browser.setPage(
        kRoot + u"/mybubble/clothing"_s, listingPage(1, u"U"_s, u"/mybubble/clothing?page=2"_s));
    rig.browser.setPage(kRoot + u"/mybubble/clothing?page=2"_s, listingPage(1, u"V"_s));
    rig.scan.start();
    // Leaves the continuation for page 1 waiting, with /mybubble/art?page=2 as its next link.
    rig.browser.complete(); // page 1 read; its continuation is pending
    rig.browser.userLoad(kRoot + u"/mybubble/clothing"_s); // arrives before it runs
    QCoreApplication::sendPostedEvents();
    QTest::qWait(0);
    // /mybubble/art?page=2 must not appear: the user's page took over, and its link is the one
    // followed. If both continuations ran, there would be three navigations.
    QCOMPARE(rig.browser.navigations,
        (QStringList {kRoot + u"/mybubble/art"_s, kRoot + u"/mybubble/clothing?page=2"_s}));
    rig.completeAndSettle();
    // "A 1" comes from the scan's own page, "U 1" from the page the user opened and "V 1" from the
    // one after it.
    QCOMPARE(rig.column(StatsTable::Title), (QStringList {u"A 1"_s, u"U 1"_s, u"V 1"_s}));
    QCOMPARE(rig.completed(), 1);
}

void TestScanController::nextLinkNotFollowed_data()
{
    QTest::addColumn<QString>("link2"); // the next link of page 2
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("address"); // what the stop names
    QTest::addColumn<QStringList>("messageHas");

    const QString page1 = kRoot + u"/mybubble/art"_s;
    const QString page2 = kRoot + u"/mybubble/art?page=2"_s;
    QTest::newRow("itself") << u"/mybubble/art?page=2"_s << int(ScanStop::AlreadyRead) << page2
                            << QStringList {page2, u"read already (page 2)"_s};
    // The fragment is ignored when addresses are compared, as it names a place within the same
    // page, but the stop reports the link with it.
    QTest::newRow("itself with a fragment") << u"/mybubble/art?page=2#top"_s << int(ScanStop::AlreadyRead)
                                            << page2 + u"#top"_s << QStringList {u"read already (page 2)"_s};
    QTest::newRow("back to the first page") << u"/mybubble/art"_s << int(ScanStop::AlreadyRead) << page1
                                            << QStringList {page1, u"read already (page 1)"_s};
    QTest::newRow("back to the first, absolute")
        << page1 << int(ScanStop::AlreadyRead) << page1 << QStringList {u"read already (page 1)"_s};
    // It starts with a slash like a path on the site, but two slashes name another host. The stop
    // gives the link as the page has it.
    QTest::newRow("protocol-relative") << u"//other.test/x"_s << int(ScanStop::OffSite) << u"//other.test/x"_s
                                       << QStringList {u"\"//other.test/x\" leads away from "_s + kRoot};
    QTest::newRow("other site") << u"https://other.test/mybubble/art?page=3"_s << int(ScanStop::OffSite)
                                << u"https://other.test/mybubble/art?page=3"_s
                                << QStringList {u"only pages of "_s + kRoot + u" are opened"_s};
    // The same host at another port counts as another site.
    QTest::newRow("other port") << u"http://market.test:8081/mybubble/art?page=3"_s << int(ScanStop::OffSite)
                                << u"http://market.test:8081/mybubble/art?page=3"_s
                                << QStringList {u"leads away"_s};
    QTest::newRow("script address") << u"javascript:alert(1)"_s << int(ScanStop::OffSite)
                                    << u"javascript:alert(1)"_s << QStringList {u"leads away"_s};
}

void TestScanController::nextLinkNotFollowed()
{
    QFETCH(QString, link2);
    QFETCH(int, kind);
    QFETCH(QString, address);
    QFETCH(QStringList, messageHas);

    // Page 1 to page 2, whose next link leads back to a page read already or away from the site.
    Rig rig;
    rig.browser.setPage(kRoot + u"/mybubble/art"_s, listingPage(2, u"A"_s, u"/mybubble/art?page=2"_s));
    // Page 2 adds one work, so three works have been read when its link stops the scan.
    rig.browser.setPage(kRoot + u"/mybubble/art?page=2"_s, listingPage(1, u"B"_s, link2));
    rig.scan.start();
    rig.completeAndSettle();
    rig.completeAndSettle();
    // Another turn of the event loop, so that a navigation made late would still be seen by the
    // check below.
    QCoreApplication::sendPostedEvents();
    QTest::qWait(0);

    QCOMPARE(rig.browser.navigations,
        (QStringList {kRoot + u"/mybubble/art"_s, kRoot + u"/mybubble/art?page=2"_s}));
    // An empty address means that no load is waiting.
    QCOMPARE(rig.browser.pendingAddress(), QString());
    QVERIFY(!rig.scan.Scanning());
    QCOMPARE(rig.outcomes.count(), 1);
    QCOMPARE(rig.stopped(), 1);
    const ScanStop stop = rig.stop();
    QCOMPARE(int(stop.kind), kind);
    QCOMPARE(stop.address, address);
    // The stop carries the number of the page that holds the link, not that of the page the link
    // leads to.
    QCOMPARE(stop.page, qsizetype(2));
    QCOMPARE(stop.worksRead, qsizetype(3));
    for (const QString &part : messageHas)
        QVERIFY2(stop.message().contains(part), qPrintable(stop.message()));
    QVERIFY(stop.message().contains(u"The table holds the 3 works read before it."_s));
    QCOMPARE(rig.captionTexts().last(), u"Tallywick Stats - Stopped"_s);
    // Every row read is kept and finished.
    QCOMPARE(rig.column(StatsTable::Title), (QStringList {u"A 1"_s, u"A 2"_s, u"B 1"_s}));
    QCOMPARE(rig.column(StatsTable::SalesPercent).last(), u"25.00%"_s);
    QCOMPARE(rig.busy.count(), 2);
    // The page whose link stopped the scan is the page read last.
    QVERIFY(rig.lines.lines().contains(u"<li class=title><a href=\"/works/B1/edit\">B 1</a>"_s));
}

void TestScanController::loopThroughARedirect()
{
    // The first page is asked for without a number and sent on to "?page=1"; page 2 links back to the
    // address it was sent on to. That page was read already, under the address the load ended on.
    Rig rig;
    // The load is asked for at /mybubble/art but ends at ?page=1, so the scan has to remember both
    // addresses as page 1.
    ScriptedBrowser::Page first {listingPage(2, u"A"_s, u"/mybubble/art?page=2"_s), true, 200, {}};
    first.endsOn = kRoot + u"/mybubble/art?page=1"_s;
    rig.browser.setPage(kRoot + u"/mybubble/art"_s, first);
    rig.browser.setPage(kRoot + u"/mybubble/art?page=2"_s, listingPage(1, u"B"_s, u"/mybubble/art?page=1"_s));
    // The address is served as well, so a scan that did follow the link would read "A 1" and "A 2"
    // again and fail the row check.
    rig.browser.setPage(kRoot + u"/mybubble/art?page=1"_s, listingPage(2, u"A"_s, u"/mybubble/art?page=2"_s));
    rig.scan.start();
    rig.completeAndSettle();
    rig.completeAndSettle();
    // A third step, for the scan that would go on; the scan has stopped by now and nothing is
    // waiting.
    rig.completeAndSettle();

    QCOMPARE(rig.browser.navigations,
        (QStringList {kRoot + u"/mybubble/art"_s, kRoot + u"/mybubble/art?page=2"_s}));
    QCOMPARE(rig.stopped(), 1);
    const ScanStop stop = rig.stop();
    QCOMPARE(int(stop.kind), int(ScanStop::AlreadyRead));
    QCOMPARE(stop.address, kRoot + u"/mybubble/art?page=1"_s);
    // Page 1 is the listing page that was read from this address, which the scan itself never
    // asked for.
    QCOMPARE(stop.readAsPage, qsizetype(1));
    QCOMPARE(rig.column(StatsTable::Title), (QStringList {u"A 1"_s, u"A 2"_s, u"B 1"_s}));
}

void TestScanController::sentOffTheSite_data()
{
    QTest::addColumn<int>("page"); // the listing page that is sent on
    QTest::addColumn<QString>("endsOn");
    QTest::addColumn<bool>("ok"); // how the load at the other end went
    QTest::addColumn<QStringList>("titles"); // what the table keeps

    const QStringList firstPage {u"A 1"_s, u"A 2"_s};
    QTest::newRow("another host") << 2 << u"http://other.test/mybubble/art?page=2"_s << true << firstPage;
    QTest::newRow("another port") << 2 << u"http://market.test:8081/mybubble/art?page=2"_s << true
                                  << firstPage;
    // Only the scheme differs here: scheme, host and port all have to match the site root.
    QTest::newRow("another scheme") << 2 << u"https://market.test/mybubble/art?page=2"_s << true << firstPage;
    QTest::newRow("the first page") << 1 << u"http://other.test/mybubble/art"_s << true << QStringList();
    // Being sent off the site is looked at before the failure, so the stop is LeftSite and not
    // LoadFailed.
    QTest::newRow("failed over there") << 2 << u"http://other.test/gone"_s << false << firstPage;
}

void TestScanController::sentOffTheSite()
{
    QFETCH(int, page);
    QFETCH(QString, endsOn);
    QFETCH(bool, ok);
    QFETCH(QStringList, titles);
    // The other end serves a listing page of its own: none of it is read.
    const QString asked = page == 1 ? kRoot + u"/mybubble/art"_s : kRoot + u"/mybubble/art?page=2"_s;
    // The foreign page has three works and a next link on the site, so reading it would show both
    // in the rows and in the navigations.
    ScriptedBrowser::Page away {listingPage(3, u"X"_s, u"/mybubble/art?page=3"_s), ok, ok ? 200 : 404,
        ok ? QString() : u"HTTP 404"_s};
    away.endsOn = endsOn;
    Rig rig;
    rig.browser.setPage(kRoot + u"/mybubble/art"_s, listingPage(2, u"A"_s, u"/mybubble/art?page=2"_s));
    // This has to come after the line above: for page 1 the address is the same, and the foreign
    // page takes the place of the listing.
    rig.browser.setPage(asked, away);
    rig.scan.start();
    rig.completeAndSettle();
    // A scan sent away on its first page is over after one load; only the others have a second one
    // to complete.
    if (page == 2)
        rig.completeAndSettle();
    QCoreApplication::sendPostedEvents();
    QTest::qWait(0);

    // One navigation for page 1 and two for page 2, which shows that the next link of the foreign
    // page was not followed.
    QCOMPARE(rig.browser.navigations.size(), page);
    QVERIFY(!rig.scan.Scanning());
    QCOMPARE(rig.outcomes.count(), 1);
    const ScanOutcome outcome = rig.outcome();
    QVERIFY(!outcome.completed()); // so it is never saved as the account's list
    QCOMPARE(outcome.everyWorkRead.size(), titles.size());
    const ScanStop stop = rig.stop();
    QCOMPARE(int(stop.kind), int(ScanStop::LeftSite));
    // The stop keeps both ends: the address the scan asked for and, in endedOn, the one it was
    // sent to.
    QCOMPARE(stop.address, asked);
    QCOMPARE(stop.endedOn, endsOn);
    QCOMPARE(stop.page, qsizetype(page));
    QCOMPARE(stop.worksRead, qsizetype(titles.size()));
    const QString message = stop.message();
    QVERIFY2(message.contains(asked + u" was sent on to "_s + endsOn + u", which is not on "_s + kRoot),
        qPrintable(message));
    // For the first page the message says "0 works", as the count is put in as it is.
    QVERIFY2(message.contains(u"The table holds the %1 works read before it."_s.arg(titles.size())),
        qPrintable(message));
    QCOMPARE(rig.column(StatsTable::Title), titles);
    QCOMPARE(rig.captionTexts().last(), u"Tallywick Stats - Stopped"_s);
    QVERIFY(!rig.lines.lines().contains(u"<li class=title><a href=\"/works/X1/edit\">X 1</a>"_s));
}

void TestScanController::stopNamesThePageAskedFor()
{
    // Page 2 is sent on to the sign-in page: the stop names the listing page, which is the one to retry.
    Rig rig;
    ScriptedBrowser::Page signIn {u"<form><input name=password type=password></form>"_s, true, 200, {}};
    // The sign-in page is on the site itself, so this redirect does not count as leaving it and
    // the page's content decides the kind of stop.
    signIn.endsOn = kRoot + u"/signin"_s;
    rig.browser.setPage(kRoot + u"/mybubble/art"_s, listingPage(1, u"A"_s, u"/mybubble/art?page=2"_s));
    rig.browser.setPage(kRoot + u"/mybubble/art?page=2"_s, signIn);
    rig.scan.start();
    rig.completeAndSettle();
    rig.completeAndSettle();
    QCOMPARE(int(rig.stop().kind), int(ScanStop::NotSignedIn));
    QCOMPARE(rig.stop().address, kRoot + u"/mybubble/art?page=2"_s);
}

void TestScanController::nextLinkResolvedOnSite_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("loaded");
    QTest::newRow("path") << u"/mybubble/art?page=2"_s << kRoot + u"/mybubble/art?page=2"_s;
    QTest::newRow("absolute on the site")
        << kRoot + u"/mybubble/art?page=2"_s << kRoot + u"/mybubble/art?page=2"_s;
    // The link is joined to the site root and not to the page it stands on, so the path
    // /mybubble/art is not kept.
    QTest::newRow("query only") << u"?page=2"_s << kRoot + u"?page=2"_s;
    // Glued to the root as text, these would name another host.
    QTest::newRow("user name trick") << u"@other.test/x"_s << kRoot + u"/@other.test/x"_s;
    // A slash is put between root and link, which ends the host name: market.test/.other.test/x is
    // a path on the site, whereas market.test.other.test would be another host.
    QTest::newRow("host suffix trick") << u".other.test/x"_s << kRoot + u"/.other.test/x"_s;
}

void TestScanController::nextLinkResolvedOnSite()
{
    QFETCH(QString, link);
    QFETCH(QString, loaded);
    Rig rig;
    rig.browser.setPage(kRoot + u"/mybubble/art"_s, listingPage(1, u"A"_s, link));
    rig.browser.setPage(loaded, listingPage(1, u"B"_s));
    rig.scan.start();
    // After this step page 2 has been asked for but not delivered, so the last caption is still
    // the one for the link.
    rig.completeAndSettle();
    QCOMPARE(rig.browser.navigations, (QStringList {kRoot + u"/mybubble/art"_s, loaded}));
    QCOMPARE(
        rig.captionTexts().last(), u"Tallywick Stats - Getting "_s + link); // the link as the page gives it
    rig.completeAndSettle();
    QCOMPARE(rig.completed(), 1);
    QCOMPARE(rig.column(StatsTable::Title), (QStringList {u"A 1"_s, u"B 1"_s}));
}

void TestScanController::pagesThatAreNoListing_data()
{
    QTest::addColumn<ScriptedBrowser::Page>("first");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("what");

    QTest::newRow("empty 200") << ScriptedBrowser::Page {u"<body></body>"_s, true, 200, {}, {},
        u"text/html"_s} << int(ScanStop::NotAListing)
                               << u"an empty page"_s;
    // The text speaks of works, but the media type already rules the page out and is what the
    // message names.
    QTest::newRow("plain text") << ScriptedBrowser::Page {u"<body><pre>9999 works</pre></body>"_s, true, 200,
        {}, {}, u"text/plain"_s} << int(ScanStop::NotAListing)
                                << u"plain text (text/plain)"_s;
    // An image is named by its type even though the page has a title.
    QTest::newRow("image") << ScriptedBrowser::Page {u"<body><img src=x></body>"_s, true, 200, {},
        u"x.png (1\u00d71)"_s, u"image/png"_s}
                           << int(ScanStop::NotAListing) << u"an image (image/png)"_s;
    QTest::newRow("PDF") << ScriptedBrowser::Page {u"<body><embed></body>"_s, true, 200, {}, {},
        u"application/pdf"_s}
                         << int(ScanStop::NotAListing) << u"a PDF document (application/pdf)"_s;
    QTest::newRow("other type") << ScriptedBrowser::Page {u"<body></body>"_s, true, 200, {}, {},
        u"application/json"_s} << int(ScanStop::NotAListing)
                                << u"a file of type application/json"_s;
    // The blanks around the title are cut off before it goes into the message.
    QTest::newRow("titled page") << ScriptedBrowser::Page {u"<body><h1>Down</h1></body>"_s, true, 200, {},
        u"  Back soon "_s, u"text/html"_s}
                                 << int(ScanStop::NotAListing) << u"a page titled \"Back soon\""_s;
    QTest::newRow("page without a title")
        << ScriptedBrowser::Page {u"<body><h1>Down</h1></body>"_s, true, 200, {}, {}, u"text/html"_s}
        << int(ScanStop::NotAListing) << u"a page without a title"_s;
    // The password field goes before the title: the page is named as the sign-in page, not as a
    // page titled "Sign in".
    QTest::newRow("sign-in form")
        << ScriptedBrowser::Page {u"<body><form><input id=password type=password>"_s, true, 200, {},
               u"Sign in"_s, u"text/html"_s}
        << int(ScanStop::NotSignedIn) << u"the sign-in page"_s;
    // The field is found whatever the case of the letters and whether or not the value is quoted.
    QTest::newRow("sign-in form, quoted")
        << ScriptedBrowser::Page {u"<body><INPUT TYPE=\"Password\">"_s, true, 200, {}, {}, u"text/html"_s}
        << int(ScanStop::NotSignedIn) << u"the sign-in page"_s;
}

void TestScanController::pagesThatAreNoListing()
{
    QFETCH(ScriptedBrowser::Page, first);
    QFETCH(int, kind);
    QFETCH(QString, what);
    Rig rig;
    rig.browser.setPage(kRoot + u"/mybubble/art"_s, first);
    rig.scan.start();
    rig.completeAndSettle();
    QCOMPARE(rig.stopped(), 1);
    const ScanStop stop = rig.stop();
    QCOMPARE(int(stop.kind), kind);
    QCOMPARE(stop.page, qsizetype(1));
    QCOMPARE(stop.what, what);
    QCOMPARE(stop.address, kRoot + u"/mybubble/art"_s);
    QVERIFY2(stop.message().contains(what), qPrintable(stop.message()));
    // Works both ways: the advice to sign in again must be there for a sign-in page and must be
    // missing for every other kind.
    QCOMPARE(stop.message().contains(u"sign in again"_s), kind == int(ScanStop::NotSignedIn));
    QCOMPARE(rig.table.rows(), qsizetype(0));
    // The refused page is still put into the line list, split by the same bodyLines() the test
    // uses here.
    QCOMPARE(rig.lines.lines(), bodyLines(first.markup));
}

void TestScanController::messagesKeepAddressesAsTheyAre_data()
{
    // A page's address may hold "%" and a digit ("%3D" is an encoded "="): the messages never take it
    // for a place of their own.
    QTest::addColumn<ScanStop>("stop");
    // QString::arg() would take "%32" for place 32 and "%3" in "%3Dviews" for place 3, so an
    // address put in before another arg() call could be changed by it.
    const QString address = u"http://127.0.0.1:1/mybubble/art?page=%32&sort=%3Dviews"_s;
    QTest::newRow("load failed") << ScanStop::loadFailed(address, 2, u"timed out"_s);
    QTest::newRow("not signed in") << ScanStop::notSignedIn(address, 2);
    QTest::newRow("not a listing") << ScanStop::notAListing(address, 2, u"an empty page"_s);
    // Page 3 is where the scan stopped and page 1 is the earlier reading, so this message has two
    // numbers to put in besides the address.
    QTest::newRow("already read") << ScanStop::alreadyRead(address, 3, 1);
}

void TestScanController::messagesKeepAddressesAsTheyAre()
{
    QFETCH(ScanStop, stop);
    // Looks for the address unchanged and in one piece; a single replaced "%" sequence makes this
    // fail.
    QVERIFY2(stop.message().contains(stop.address), qPrintable(stop.message()));
}

QTEST_GUILESS_MAIN(TestScanController)
#include "tst_scancontroller.moc"
