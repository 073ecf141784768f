// SPDX-License-Identifier: MIT
#include "cli/batchrun.h"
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

const QString kRoot = u"http://market.test"_s;
const QString kAgain = u"start tallywick, sign in with Remember me ticked, then run this again"_s;

// What the run writes on standard error, caught in a file while it lives.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        m_file = ::open(qPrintable(m_dir.filePath(u"stderr"_s)), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(m_file, STDERR_FILENO);
    }
    ~StandardErrorCapture() { restore(); }

    // The lines written so far; standard error is the test's own again from here on.
    QStringList lines()
    {
        restore();
        QFile f(m_dir.filePath(u"stderr"_s));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        ::close(m_file);
        m_saved = -1;
    }

    QTemporaryDir m_dir;
    int m_saved = -1;
    int m_file = -1;
};

// The pages a run meets, in the order it asks for them.
using Pages = QList<QPair<QString, ScriptedBrowser::Page>>;

ScriptedBrowser::Page ok(const QString &markup, const QString &title = {})
{
    return ScriptedBrowser::Page {markup, true, 200, {}, title, u"text/html"_s};
}

} // namespace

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
};

void TestBatchRun::exitsAndLines_data()
{
    QTest::addColumn<Pages>("pages");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("report"); // standard error, line by line

    const QString page1 = kRoot + u"/mybubble/art"_s;
    const QString page2 = kRoot + u"/mybubble/art?page=2"_s;
    const QString signIn = u"<form><input name=password type=password></form>"_s;

    QTest::newRow("two pages") << Pages {{page1, ok(listingPage(2, u"A"_s, u"/mybubble/art?page=2"_s))},
        {page2, ok(listingPage(1, u"B"_s))}}
                               << 0 << QStringList {u"page 1: 2 works"_s, u"page 2: 3 works"_s};
    QTest::newRow("not signed in") << Pages {{page1, ok(signIn, u"Sign in"_s)}} << 1
                                   << QStringList {u"tallywick: not signed in: "_s + kAgain};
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
    QTest::newRow("no reason given") << Pages {{page1,
        ScriptedBrowser::Page {QString(), false, 0, QString()}}}
                                     << 1
                                     << QStringList {
                                            u"tallywick: page 1 could not be loaded: "
                                            u"http://market.test/mybubble/art: no reason given; check "
                                            u"the connection and --site-root, then run this again"_s};
    QTest::newRow("pages in a loop")
        << Pages {{page1, ok(listingPage(2, u"A"_s, u"/mybubble/art?page=2"_s))},
               {page2, ok(listingPage(1, u"B"_s, u"/mybubble/art"_s))}}
        << 1
        << QStringList {u"page 1: 2 works"_s, u"page 2: 3 works"_s,
               u"tallywick: after page 2: the next page http://market.test/mybubble/art "
               u"was read already (page 1), the site's pages go round in a loop; "
               u"the table is not written, run this again later"_s};
    QTest::newRow("link off the site")
        << Pages {{page1, ok(listingPage(1, u"A"_s, u"https://other.test/x"_s))}} << 1
        << QStringList {u"page 1: 1 works"_s,
               u"tallywick: after page 1: the next link \"https://other.test/x\" leads away from "
               u"http://market.test and is not opened; the table is not written, run this again later"_s};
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
    QSignalSpy exit(&run, &BatchRun::exitRequested);

    StandardErrorCapture standardError;
    run.start();
    for (int loads = 0; exit.isEmpty() && !browser.pendingAddress().isEmpty() && loads < 10; ++loads) {
        browser.complete();
        QCoreApplication::sendPostedEvents();
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents();
    }
    const QStringList lines = standardError.lines();
    QCOMPARE(exit.count(), 1);
    QCOMPARE(exit.at(0).at(0).toInt(), exitCode);
    QCOMPARE(lines, report);
    QCOMPARE(browser.navigations.size(), pages.size());
}

void TestBatchRun::exportCannotBeWritten()
{
    // The scan goes well; the table cannot be written where it was asked for.
    QTemporaryDir dir;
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
        QCOMPARE(::pipe(ends), 0);
        ::close(ends[0]);
        target = ends[1];
    } else {
        target = ::open("/dev/full", O_WRONLY);
        QVERIFY(target >= 0);
    }
    std::fflush(stdout);
    const int savedOut = ::dup(STDOUT_FILENO);
    ::dup2(target, STDOUT_FILENO);
    ::close(target);
    bool restored = false;
    const auto restore = [&] {
        if (std::exchange(restored, true))
            return;
        ::dup2(savedOut, STDOUT_FILENO);
        ::close(savedOut);
        std::signal(SIGPIPE, oldPipeHandler);
    };
    auto restoreAtEnd = qScopeGuard(restore);

    ScriptedBrowser browser;
    browser.setPage(kRoot + u"/mybubble/art"_s, ok(listingPage(1, u"A"_s)));
    CommandLine cl;
    cl.mode = CommandLine::Mode::Batch;
    cl.SiteRoot = kRoot;
    cl.exportPath = u"-"_s;
    BatchRun run(cl, &browser);
    QSignalSpy exit(&run, &BatchRun::exitRequested);
    StandardErrorCapture standardError;
    run.start();
    browser.complete();
    QTRY_COMPARE(exit.count(), 1);
    const QStringList lines = standardError.lines();
    restore();
    QCOMPARE(exit.at(0).at(0).toInt(), 1);
    QCOMPARE(lines,
        (QStringList {
            u"page 1: 1 works"_s, u"tallywick: could not write the table to standard output: "_s + reason}));
}

void TestBatchRun::textsFolderOfNoTexts()
{
    // An account without written works: no text, and the folder all the same.
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"texts/of writing"_s);
    ScriptedBrowser browser;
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
    QCOMPARE(browser.navigations.size(), 1);
}

void TestBatchRun::linesKeepAddressesAsTheyAre()
{
    // "%3D" in a page's address is the page's, not a place in the line.
    const QString address = u"http://127.0.0.1:1/mybubble/art?page=%32&sort=%3Dviews"_s;
    for (const ScanStop &stop : {ScanStop::loadFailed(address, 2, u"timed out"_s),
             ScanStop::notSignedIn(address, 2), ScanStop::alreadyRead(address, 3, 1)})
        QVERIFY2(BatchRun::stopLine(stop).contains(address), qPrintable(BatchRun::stopLine(stop)));
}

QTEST_GUILESS_MAIN(TestBatchRun)
#include "tst_batchrun.moc"
