// SPDX-License-Identifier: MIT
#include "cli/batchrun.h"
#include "cli/salesrun.h"
#include "history/historystore.h"
#include "listingpages.h"
#include "scan/scancontroller.h"
#include "scriptedbrowser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Runs batch mode and the sales commands inside the test process and checks the exit code,
// standard error line by line, and the files left behind. For a batch run, a ScriptedBrowser is
// given its pages under this root, BatchRun asks for them one by one and ends with exitRequested,
// and a StandardErrorCapture begun before start() holds what was printed. Its lines() is called
// before the report is compared, which also gives standard error back. The sales tests need no
// browser: they fill a history database, parse real arguments and take the exit code from
// runSales().
const QString kRoot = u"http://market.test"_s;
// Both sign-in stops, on the first page and on a later one, end their line with this advice.
const QString kAgain = u"start tallywick, sign in with Remember me ticked, then run this again"_s;

// What the run writes on standard error, caught in a file while it lives.
class StandardErrorCapture
{
public:
    // Works on the file descriptor, not on a stream object, so everything the process writes to
    // standard error is caught, whichever library writes it. Flushing first sends text still
    // buffered to the old target instead of into the capture.
    StandardErrorCapture()
    {
        std::fflush(stderr);
        // A second descriptor for the real standard error; without it dup2() below would leave no
        // way back.
        m_saved = ::dup(STDERR_FILENO);
        m_file = ::open(qPrintable(m_dir.filePath(u"stderr"_s)), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(m_file, STDERR_FILENO);
    }
    // A failed QVERIFY or QCOMPARE returns from the test at once; the destructor then gives
    // standard error back when lines() was not reached.
    ~StandardErrorCapture() { restore(); }

    // The lines written so far; standard error is the test's own again from here on.
    QStringList lines()
    {
        restore();
        QFile f(m_dir.filePath(u"stderr"_s));
        // An empty list cannot pass for a good result here, as each test expects at least one
        // line.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Skipping empty parts drops the piece after the last newline, but blank lines too, so a
        // test does not notice those.
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    // Runs from lines() and again from the destructor; only the first call does anything.
    void restore()
    {
        if (m_saved < 0)
            return;
        // Before the descriptor is switched back, so that the last buffered text still lands in
        // the file.
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        ::close(m_file);
        // Marks the capture as over. A second round would close descriptor numbers that may belong
        // to something else by then.
        m_saved = -1;
    }

    // Holds the capture file and removes it with the object; the destructor's body has restored
    // standard error before this member goes.
    QTemporaryDir m_dir;
    // The real standard error while the capture runs, -1 before and after.
    int m_saved = -1;
    int m_file = -1;
};

// The pages a run meets, in the order it asks for them.
using Pages = QList<QPair<QString, ScriptedBrowser::Page>>;

// A load that succeeded with status 200. Sign-in pages and pages without statistics are made with
// it too: their loads go well and only the content tells the run to stop.
ScriptedBrowser::Page ok(const QString &markup, const QString &title = {})
{
    return ScriptedBrowser::Page {markup, true, 200, {}, title, u"text/html"_s};
}

} // namespace

// Qt Test runs the private slots in the order declared here; a slot ending in _data is no test of
// its own but fills the rows for the slot of the same name without the ending.
class TestBatchRun : public QObject
{
    Q_OBJECT
private slots:
    void linesKeepAddressesAsTheyAre();
    void exitsAndLines_data();
    void exitsAndLines();
    void exportCannotBeWritten();
    void standardOutputRefuses_data();
    void standardOutputRefuses();
    void textsFolderOfNoTexts();
    void salesReportsAndEarnings_data();
    void salesReportsAndEarnings();
};

void TestBatchRun::exitsAndLines_data()
{
    QTest::addColumn<Pages>("pages");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("report"); // standard error, line by line

    // The scripted browser finds pages by the exact address string, so these must be spelled as
    // the run asks for them. The pages link to each other by path alone ("/mybubble/art?page=2"),
    // which the run has to complete with the site root.
    const QString page1 = kRoot + u"/mybubble/art"_s;
    const QString page2 = kRoot + u"/mybubble/art?page=2"_s;
    const QString signIn = u"<form><input name=password type=password></form>"_s;

    // The count in each line is a running total: 2 works on page 1, then 2 + 1 = 3 after page 2.
    // It comes from the works listed, not from the stats block, which says 7 on every listing
    // page.
    QTest::newRow("two pages") << Pages {{page1, ok(listingPage(2, u"A"_s, u"/mybubble/art?page=2"_s))},
        {page2, ok(listingPage(1, u"B"_s))}}
                               << 0 << QStringList {u"page 1: 2 works"_s, u"page 2: 3 works"_s};
    QTest::newRow("not signed in") << Pages {{page1, ok(signIn, u"Sign in"_s)}} << 1
                                   << QStringList {u"tallywick: not signed in: "_s + kAgain};
    // The same sign-in page as in the row above, but after a page that was read: the line now
    // speaks of an expired sign-in and names the page where it happened.
    QTest::newRow("sign-in expired")
        << Pages {{page1, ok(listingPage(2, u"A"_s, u"/mybubble/art?page=2"_s))}, {page2, ok(signIn)}} << 1
        << QStringList {u"page 1: 2 works"_s,
               u"tallywick: page 2 (http://market.test/mybubble/art?page=2) shows "
               u"the sign-in page, the sign-in has expired: "_s
                   + kAgain};
    QTest::newRow("no statistics") << Pages {{page1, ok(u"<h1>Down</h1>"_s, u"Back soon"_s)}} << 1
                                   << QStringList {
                                          u"tallywick: page 1 (http://market.test/mybubble/art) shows no "
                                          u"statistics: it came back as a page titled \"Back soon\"; "
                                          u"check --site-root and the connection, then run this again"_s};
    // The page has a body of its own, yet the report gives the load's error string.
    QTest::newRow("HTTP error")
        << Pages {{page1, ok(listingPage(2, u"A"_s, u"/mybubble/art?page=2"_s))},
               {page2,
                   ScriptedBrowser::Page {
                       u"<h1>Oops</h1>"_s, false, 500, u"HTTP 500 Internal Server Error"_s}}}
        << 1
        << QStringList {u"page 1: 2 works"_s,
               u"tallywick: page 2 could not be loaded: "
               u"http://market.test/mybubble/art?page=2: HTTP 500 Internal Server Error; "
               u"check the connection and --site-root, then run this again"_s};
    // Status 0 and an empty error string: the line must still say something where the reason
    // belongs.
    QTest::newRow("no reason given") << Pages {{page1,
        ScriptedBrowser::Page {QString(), false, 0, QString()}}}
                                     << 1
                                     << QStringList {
                                            u"tallywick: page 1 could not be loaded: "
                                            u"http://market.test/mybubble/art: no reason given; check "
                                            u"the connection and --site-root, then run this again"_s};
    // Page 2 links back to page 1. Both pages are counted before the stop, and page 1 is not
    // loaded a second time: the test allows two navigations for the two pages of this row.
    QTest::newRow("pages in a loop")
        << Pages {{page1, ok(listingPage(2, u"A"_s, u"/mybubble/art?page=2"_s))},
               {page2, ok(listingPage(1, u"B"_s, u"/mybubble/art"_s))}}
        << 1
        << QStringList {u"page 1: 2 works"_s, u"page 2: 3 works"_s,
               u"tallywick: after page 2: the next page http://market.test/mybubble/art "
               u"was read already (page 1), the site's pages go round in a loop; "
               u"the table is not written, run this again later"_s};
    // The works of page 1 are reported before its next link is judged; the single navigation shows
    // that the foreign address was not opened.
    QTest::newRow("link off the site")
        << Pages {{page1, ok(listingPage(1, u"A"_s, u"https://other.test/x"_s))}} << 1
        << QStringList {u"page 1: 1 works"_s,
               u"tallywick: after page 1: the next link \"https://other.test/x\" leads away from "
               u"http://market.test and is not opened; the table is not written, run this again later"_s};
    // The escape character becomes the four characters \x1b and the newline \x0a, so a reason from
    // outside can neither colour the terminal nor break the report into two lines.
    QTest::newRow("control characters escaped")
        << Pages {{page1, ScriptedBrowser::Page {QString(), false, 0, u"bad\x1b[31m\nname"_s}}} << 1
        << QStringList {
               u"tallywick: page 1 could not be loaded: http://market.test/mybubble/art: "
               u"bad\\x1b[31m\\x0aname; check the connection and --site-root, then run this again"_s};
}

void TestBatchRun::exitsAndLines()
{
    QFETCH(Pages, pages);
    QFETCH(int, exitCode);
    QFETCH(QStringList, report);

    ScriptedBrowser browser;
    for (const auto &[address, page] : pages)
        browser.setPage(address, page);
    CommandLine cl;
    cl.mode = CommandLine::Mode::Batch;
    cl.SiteRoot = kRoot;
    cl.scan = Category::Art;
    BatchRun run(cl, &browser);
    // Attached before start(), so that an exit requested during start() itself is counted too.
    QSignalSpy exit(&run, &BatchRun::exitRequested);

    StandardErrorCapture standardError;
    run.start();
    // One load is completed per turn. The loop ends at the exit, when nothing is pending, or after
    // 10 loads, so a run that never stops fails the checks below instead of hanging the test.
    for (int loads = 0; exit.isEmpty() && !browser.pendingAddress().isEmpty() && loads < 10; ++loads) {
        browser.complete();
        // Lets work queued during the load run before the loop looks for an exit or a new pending
        // address.
        QCoreApplication::sendPostedEvents();
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents();
    }
    const QStringList lines = standardError.lines();
    // Exactly one exit, and checked first because at(0) below needs an entry.
    QCOMPARE(exit.count(), 1);
    QCOMPARE(exit.at(0).at(0).toInt(), exitCode);
    QCOMPARE(lines, report);
    // The run must ask for as many pages as its row lists, no more after a stop and none twice.
    QCOMPARE(browser.navigations.size(), pages.size());
}

void TestBatchRun::exportCannotBeWritten()
{
    // The scan goes well; the table cannot be written where it was asked for.
    QTemporaryDir dir;
    // A folder in the file's place makes writing fail for root as well, which a missing write
    // permission would not.
    const QString folder = dir.filePath(u"a folder"_s);
    QVERIFY(QDir().mkpath(folder));
    ScriptedBrowser browser;
    browser.setPage(kRoot + u"/mybubble/art"_s, ok(listingPage(1, u"A"_s)));
    CommandLine cl;
    cl.mode = CommandLine::Mode::Batch;
    cl.SiteRoot = kRoot;
    cl.exportPath = folder;
    BatchRun run(cl, &browser);
    QSignalSpy exit(&run, &BatchRun::exitRequested);

    StandardErrorCapture standardError;
    run.start();
    browser.complete();
    // Turns the event loop until the exit arrives, or fails after a timeout.
    QTRY_COMPARE(exit.count(), 1);
    const QStringList lines = standardError.lines();
    QCOMPARE(exit.at(0).at(0).toInt(), 1);
    QCOMPARE(lines,
        (QStringList {u"page 1: 1 works"_s,
            u"tallywick: could not write %1: it is a folder; give the name of a file in it; choose another "
            u"file "
            u"or folder"_s.arg(folder)}));

    // Written where it can be: the works and where they went.
    const QString path = dir.filePath(u"art.csv"_s);
    cl.exportPath = path;
    BatchRun second(cl, &browser);
    QSignalSpy secondExit(&second, &BatchRun::exitRequested);
    // The first capture gave standard error back in lines(), so this one saves the real one and
    // not the first capture's file.
    StandardErrorCapture again;
    second.start();
    browser.complete();
    QTRY_COMPARE(secondExit.count(), 1);
    QCOMPARE(again.lines(), (QStringList {u"page 1: 1 works"_s, u"wrote 1 works to "_s + path}));
    QCOMPARE(secondExit.at(0).at(0).toInt(), 0);
    QVERIFY(QFile::exists(path));
}

void TestBatchRun::standardOutputRefuses_data()
{
    QTest::addColumn<bool>("closedPipe"); // else the full disk /dev/full
    QTest::addColumn<QString>("reason");
    // The expected reason is built from the error number, so it follows the wording of the system
    // the test runs on.
    QTest::newRow("a full disk") << false << qt_error_string(ENOSPC);
    QTest::newRow("a pipe whose reader has gone") << true << qt_error_string(EPIPE);
}

void TestBatchRun::standardOutputRefuses()
{
    QFETCH(bool, closedPipe);
    QFETCH(QString, reason);
    // As the program runs in batch mode: a broken pipe fails the write instead of ending the process.
    const auto oldPipeHandler = std::signal(SIGPIPE, SIG_IGN);
    int target = -1;
    if (closedPipe) {
        int ends[2];
        // With the reading end closed below, a write to the other end fails with EPIPE, as SIGPIPE
        // is ignored.
        QCOMPARE(::pipe(ends), 0);
        ::close(ends[0]);
        target = ends[1];
    } else {
        // This device opens like any file and refuses each write with ENOSPC, so the failure comes
        // while writing, not while opening.
        target = ::open("/dev/full", O_WRONLY);
        QVERIFY(target >= 0);
    }
    // Test output still in the buffer would otherwise go to the refusing target and be lost.
    std::fflush(stdout);
    const int savedOut = ::dup(STDOUT_FILENO);
    ::dup2(target, STDOUT_FILENO);
    ::close(target);
    bool restored = false;
    // Called by hand once the run is over, and by the scope guard when a check returns early. The
    // flag lets only the first call act, since savedOut is closed after it.
    const auto restore = [&] {
        if (std::exchange(restored, true))
            return;
        ::dup2(savedOut, STDOUT_FILENO);
        ::close(savedOut);
        // After standard output has left the broken pipe, so that no write to it can meet the old
        // handler.
        std::signal(SIGPIPE, oldPipeHandler);
    };
    auto restoreAtEnd = qScopeGuard(restore);

    ScriptedBrowser browser;
    browser.setPage(kRoot + u"/mybubble/art"_s, ok(listingPage(1, u"A"_s)));
    CommandLine cl;
    cl.mode = CommandLine::Mode::Batch;
    cl.SiteRoot = kRoot;
    // "-" asks for the table on standard output, the descriptor redirected above.
    cl.exportPath = u"-"_s;
    BatchRun run(cl, &browser);
    QSignalSpy exit(&run, &BatchRun::exitRequested);
    StandardErrorCapture standardError;
    run.start();
    browser.complete();
    QTRY_COMPARE(exit.count(), 1);
    const QStringList lines = standardError.lines();
    // Before the checks, so that their results reach the real standard output.
    restore();
    QCOMPARE(exit.at(0).at(0).toInt(), 1);
    // The progress line arrives although standard output refuses everything: it goes to standard
    // error, which keeps standard output for the table alone.
    QCOMPARE(lines,
        (QStringList {
            u"page 1: 1 works"_s, u"tallywick: could not write the table to standard output: "_s + reason}));
}

void TestBatchRun::textsFolderOfNoTexts()
{
    // An account without written works: no text, and the folder all the same.
    QTemporaryDir dir;
    // Neither folder level exists yet, so the run has to make both.
    const QString folder = dir.filePath(u"texts/of writing"_s);
    ScriptedBrowser browser;
    // A listing with the stats block but no works; without that block the run would stop for
    // missing statistics.
    browser.setPage(kRoot + u"/mybubble/writing"_s, ok(listingPage(0, u"W"_s)));
    CommandLine cl;
    cl.mode = CommandLine::Mode::Batch;
    cl.SiteRoot = kRoot;
    cl.scan = Category::Writing;
    cl.saveTextsFolder = folder;
    BatchRun run(cl, &browser);
    QSignalSpy exit(&run, &BatchRun::exitRequested);
    StandardErrorCapture standardError;
    run.start();
    browser.complete();
    QTRY_COMPARE(exit.count(), 1);
    const QStringList lines = standardError.lines();
    QCOMPARE(exit.at(0).at(0).toInt(), 0);
    QCOMPARE(lines, (QStringList {u"page 1: 0 works"_s, u"saved 0 texts in "_s + folder}));
    QVERIFY(QFileInfo(folder).isDir());
    // Only the listing was loaded, no page of a work.
    QCOMPARE(browser.navigations.size(), 1);
}

void TestBatchRun::linesKeepAddressesAsTheyAre()
{
    // "%3D" in a page's address is the page's, not a place in the line.
    const QString address = u"http://127.0.0.1:1/mybubble/art?page=%32&sort=%3Dviews"_s;
    // QString::arg() would read "%32" as place 32 and "%3D" as place 3 followed by a D, so an
    // address put into a line before later arg() calls could be changed. Each kind of stop has
    // wording of its own and is tried separately.
    for (const ScanStop &stop : {ScanStop::loadFailed(address, 2, u"timed out"_s),
             ScanStop::notSignedIn(address, 2), ScanStop::alreadyRead(address, 3, 1)})
        QVERIFY2(BatchRun::stopLine(stop).contains(address), qPrintable(BatchRun::stopLine(stop)));
}

void TestBatchRun::salesReportsAndEarnings_data()
{
    // "@" is the run's folder (history.sqlite holds one scan of Tom, Maid and The Owl), "%" the
    // folder of the sales report fixtures.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("report"); // standard error, line by line; "[...]" ends a line's beginning
    QTest::addColumn<QByteArray>("csv"); // @/e.csv after the run; empty: not written

    // The expected rows below are joined with the highest earnings first, and every line, the last
    // included, ends in CR LF.
    const QByteArray header = "\"Title\",\"Item\",\"Match\",\"Currency\",\"Units\",\"Earnings\",\"Retail\","
                              "\"Last sold\",\"Views\",\"Earnings per 1000 views\"\r\n";
    // The last column is earnings / views * 1000, here 7.80 / 40 * 1000 = 195.00. Quotes inside
    // the title are doubled, as in any CSV field.
    const QByteArray maid
        = "\"\"\"Maid of Heaven\"\"-Sir John Everett Millais\",\"http://127.0.0.1/works/2/edit\","
          "\"work\",\"USD\",\"4\",\"7.80\",\"39.00\",\"2023-11-14\",\"40\",\"195.00\"\r\n";
    const QByteArray tom
        = "\"Tom & Jerry's Day Out\",\"http://127.0.0.1/works/1/edit\",\"work\",\"USD\",\"5\","
          "\"7.38\",\"36.96\",\"2023-08-03\",\"500\",\"14.76\"\r\n";
    const QByteArray owl = "\"The Owl\",\"http://127.0.0.1/works/3/edit\",\"work\",\"USD\",\"1\",\"4.50\","
                           "\"22.50\",\"2023-12-30\",\"3\",\"1500.00\"\r\n";
    // A title sold but not found in the scan: no address, no views and so no earnings per 1000
    // views, but the row is kept.
    const QByteArray unknown = "\"Unknown Old Work\",\"\",\"no "
                               "work\",\"USD\",\"1\",\"3.00\",\"15.00\",\"2023-12-01\",\"\",\"\"\r\n";
    const QString history = u"--history=@/history.sqlite"_s;
    const QString halfYear = u"sales-2023-07-to-12.csv: 7 lines: 7 new, 0 already known, 0 updated"_s;

    // The second report overlaps the first: its 4 lines are 1 new, 1 known and 2 updated. The Owl
    // comes in with it, which makes 4 rows where the first report alone gives 3.
    QTest::newRow("reports, then the earnings")
        << QStringList {u"--import-sales"_s, u"%/sales-2023-07-to-12.csv"_s, u"%/sales-2023-10-to-12.csv"_s,
               u"--earnings"_s, u"@/e.csv"_s, history}
        << 0
        << QStringList {halfYear, u"sales-2023-10-to-12.csv: 4 lines: 1 new, 1 already known, 2 updated"_s,
               u"wrote the earnings (4 rows) to @/e.csv"_s}
        << header + maid + tom + owl + unknown;
    // The refused report keeps nothing; the others are taken in and the earnings written from them.
    QTest::newRow("a refused report")
        << QStringList {u"--import-sales"_s, u"%/sales-2023-07-to-12.csv"_s, u"%/refused-at-line-3.csv"_s,
               u"--earnings"_s, u"@/e.csv"_s, history}
        << 1
        << QStringList {halfYear,
               u"refused-at-line-3.csv: not imported, nothing of it was kept: line 3: the Order Date "
               "\"31 Feb 23\" is not a day of the calendar"_s,
               u"wrote the earnings (3 rows) to @/e.csv"_s}
        << header + maid + tom + unknown;
    QTest::newRow("reports alone") << QStringList {u"--import-sales"_s, u"%/sales-2023-07-to-12.csv"_s,
        history} << 0 << QStringList {halfYear}
                                   << QByteArray();
    // No sales lines is not an error: a hint is printed, the exit code is 0 and the file holds the
    // header alone.
    QTest::newRow("earnings of no report") << QStringList {u"--earnings"_s, u"@/e.csv"_s, history} << 0
                                           << QStringList {u"the history holds no sales lines yet: take the "
                                                           u"sales reports in with --import-sales "
                                                           "FILE..."_s,
                                                  u"wrote the earnings (0 rows) to @/e.csv"_s}
                                           << header;
    // Both end days count: Maid last sold on 2023-11-14 and the unknown work on 2023-12-01. Only 3
    // of Maid's 4 units fall in the period, but her views stay whole: 1.80 / 40 * 1000 = 45.00.
    // With 3.00 against 1.80 the unknown work now comes first.
    QTest::newRow("a period") << QStringList {u"--import-sales"_s, u"%/sales-2023-07-to-12.csv"_s,
        u"%/sales-2023-10-to-12.csv"_s, u"--earnings"_s, u"@/e.csv"_s, u"--from"_s, u"2023-11-14"_s,
        u"--to"_s, u"2023-12-01"_s, history}
                              << 0
                              << QStringList {halfYear,
                                     u"sales-2023-10-to-12.csv: 4 lines: 1 new, 1 already known, 2 updated"_s,
                                     u"wrote the earnings (2 rows) to @/e.csv"_s}
                              << header + unknown
            + "\"\"\"Maid of Heaven\"\"-Sir John Everett "
              "Millais\",\"http://127.0.0.1/works/2/edit\",\"work\","
              "\"USD\",\"3\",\"1.80\",\"9.00\",\"2023-11-14\",\"40\",\"45.00\"\r\n";
    QTest::newRow("a history that is no database")
        << QStringList {u"--earnings"_s, u"@/e.csv"_s, u"--history=@/notes.txt"_s} << 1
        << QStringList {u"tallywick: the history is off: The history file @/notes.txt is not a history database ([...]"_s}
        << QByteArray();
    // The report is taken in before the earnings fail, so its line is printed although the exit
    // code is 1.
    QTest::newRow("earnings into a folder gone since")
        << QStringList {u"--import-sales"_s, u"%/sales-aud.csv"_s, u"--earnings"_s, u"@/gone/e.csv"_s,
               history}
        << 1
        << QStringList {u"sales-aud.csv: 1 line: 1 new, 0 already known, 0 updated"_s,
               u"tallywick: could not write @/gone/e.csv: [...]"_s}
        << QByteArray();
}

void TestBatchRun::salesReportsAndEarnings()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, report);
    QFETCH(QByteArray, csv);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        QFile notes(dir.filePath(u"notes.txt"_s));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        // Must have content: SQLite takes an empty file for a new, empty database.
        notes.write(QByteArray(4096, 'x'));
    }
    // Exists while the arguments are parsed and is removed before runSales().
    QVERIFY(QDir().mkpath(dir.filePath(u"gone"_s)));
    {
        // The inner block closes this store before runSales() opens the same file.
        history::HistoryStore store(dir.filePath(u"history.sqlite"_s));
        QList<StatsTable::Row> rows;
        const QList<QPair<QString, int>> works = {{u"Tom & Jerry's Day Out"_s, 500},
            {u"\"Maid of Heaven\"-Sir John Everett Millais"_s, 40}, {u"The Owl"_s, 3}};
        // The numbers i + 1 give the addresses works/1 to works/3 that the expected rows name, and
        // the views 500, 40 and 3 are what their last column divides by.
        for (qsizetype i = 0; i < works.size(); ++i) {
            StatsTable::Row r;
            r[StatsTable::Seq] = QString::number(i + 1);
            r[StatsTable::Title] = works.at(i).first;
            r[StatsTable::Item] = u"http://127.0.0.1/works/%1/edit"_s.arg(i + 1);
            r[StatsTable::Saleable] = u"Available on 3 products"_s;
            r[StatsTable::Views] = QString::number(works.at(i).second);
            rows.append(r);
        }
        QVERIFY(store.saveScan(Category::Art, QDateTime::currentDateTime(), rows, false).ok);
    }
    for (QString &arg : args) {
        arg.replace(u'@', dir.path());
        arg.replace(u'%', QStringLiteral(TALLYWICK_FIXTURES "/sales"));
    }
    // The first entry takes the place of the program's name, as in argv.
    const CommandLine cl = parseCommandLine(QStringList {u"tallywick"_s} + args);
    // A mistake in a row's arguments shows here, not later as a puzzling exit code.
    QCOMPARE(cl.errorString, QString());
    // The folder the CSV goes into is gone by the time it is written.
    QVERIFY(QDir(dir.filePath(u"gone"_s)).removeRecursively());
    StandardErrorCapture capture;
    const int rc = runSales(cl);
    QStringList lines = capture.lines();
    QCOMPARE(rc, exitCode);
    for (QString &line : report)
        line.replace(u'@', dir.path());
    // The reason SQLite or the file system gives is theirs: only the line's beginning is ours.
    QCOMPARE(lines.size(), report.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // chopped(5) takes off the five characters of "[...]" and leaves the beginning to compare.
        if (report.at(i).endsWith(u"[...]"_s))
            QVERIFY2(lines.at(i).startsWith(report.at(i).chopped(5)), qPrintable(lines.at(i)));
        else
            QCOMPARE(lines.at(i), report.at(i));
    }
    QFile written(dir.filePath(u"e.csv"_s));
    // An empty expectation means no file at all; an export without rows would still have its
    // header.
    if (csv.isEmpty()) {
        QVERIFY(!written.exists());
        return;
    }
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), csv);
}

// A core application without a GUI: the tests need an event loop but no display.
QTEST_GUILESS_MAIN(TestBatchRun)
#include "tst_batchrun.moc"
