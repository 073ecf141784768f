// SPDX-License-Identifier: MIT
// Batch mode as cron would run it: the program itself in a child process, against the sample market,
// with the browser profile in which a person signed in once through the window.

#include "app/mainwindow.h"
#include "browser/browserprofile.h"
#include "browser/webenginebrowser.h"
#include "e2esupport.h"
#include "expectedchanges.h"
#include "expectedtexts.h"
#include "goldenrows.h"
#include "history/historyversion.h"
#include "oldhistory.h"
#include "samplemarket.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Starts the built program as a child process and judges it from outside: exit code, standard
// error, standard output and the files it leaves. initTestCase() starts a sample market inside
// this process and stores a sign-in in a browser profile below m_dir; run() points each child at
// that folder unless a test names another. Tests bend the market through faults() or setDay()
// before a run and undo that through a scope guard, because one market serves them all. Expected
// bytes come from the same market account. Exit code 0 stands for success, 1 for a run that failed
// on the way, 2 for arguments or outputs refused beforehand.
struct Run
{
    // Stays -1 for a child that was killed or ended by a signal, so it can never equal the 0, 1 or
    // 2 a test compares it with.
    int exitCode = -1;
    QString err;
    // Kept as raw bytes, unlike err, since the table on standard output is compared byte for byte,
    // line ends included.
    QByteArray out;
};

// Every line of a scan that went well: progress, then where the table went.
bool isReportLine(const QString &line)
{
    // Anchored at both ends, so a line with anything before or after the expected words fails:
    // "page 1: 25 works" matches, the same words behind an escape sequence do not. Static, so the
    // expression is built once and not for each line.
    static const QRegularExpression pattern(
        u"^(page \\d+: \\d+ works|wrote \\d+ works to .+|Saved to history \\(scan \\d+ of \\w+\\))$"_s);
    return pattern.match(line).hasMatch();
}

// A strict reading of the CSV the tool writes: quoted fields, inner quotes doubled, CR LF after each line.
QList<QStringList> readCsv(const QByteArray &bytes)
{
    // Works as a small state machine over i: one field per round of the outer loop, then a comma
    // or a line end. Input that breaks the format gives an empty list, which is also the answer
    // for empty input, so a caller has to check isEmpty() before using the first line. Example:
    // "a""b","c" followed by CR LF gives one line with the fields a"b and c.
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> lines;
    QStringList fields;
    QString field;
    qsizetype i = 0;
    while (i < text.size()) {
        // A field without an opening quote, or an empty line, ends the reading with an empty
        // result; bare fields count as an error even where other CSV readers accept them.
        if (text[i] != u'"')
            return {};
        ++i;
        field.clear();
        while (i < text.size()) {
            if (text[i] == u'"') {
                // The doubled quote has to be tested before the closing one: both begin with the
                // same character, and only the next one tells them apart. The size test keeps the
                // look ahead inside the text when the quote is its last character.
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            field += text[i++];
        }
        fields << field;
        // mid() gives an empty string at the end of the text, where text[i] would be out of range.
        // That way a field cut off by the end of the input matches neither a comma nor CR LF and
        // falls into the last branch.
        if (text.mid(i, 1) == u",") {
            ++i;
        } else if (text.mid(i, 2) == u"\r\n") {
            i += 2;
            lines << fields;
            fields.clear();
        } else {
            return {};
        }
    }
    return lines;
}

} // namespace

// Qt Test calls initTestCase() first and then the slots in the order declared here, running a slot
// once per row when a slot of the same name with _data exists. The tests share one data folder, so
// its default history gathers scans from several of them; a test that checks a scan number passes
// --history with a file of its own.
class TestBatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void scanWritesTheCsv();
    void notSignedIn();
    void failedPage();
    void unwritableExport_data();
    void unwritableExport();
    void pageFaults_data();
    void pageFaults();
    void stops_data();
    void stops();
    void exportToAFifo();
    void exportToStandardOutput();
    void saveTexts();
    void changesSinceThePreviousScan();
    void importEarlierExports();
    void salesReportsAndEarnings();
    void olderHistoryIsMovedWithALine_data();
    void olderHistoryIsMovedWithALine();
    void saveTextsWithAFailingPage();
    void saveTextsAgainAfterAFailure();
    void standardOutputRefuses();
    void helpThatCannotBeWritten_data();
    void helpThatCannotBeWritten();
    void fileSizeLimit();
    void textsFolderRefused();
    void outputsOfTheirOwn_data();
    void outputsOfTheirOwn();
    void keptFilesAreNeverReplaced_data();
    void keptFilesAreNeverReplaced();
    void listingSentOffTheSite();
    void editPageSentOffTheSite_data();
    void editPageSentOffTheSite();
    void badArguments_data();
    void badArguments();

private:
    // `inChild` runs in the child before the program starts (only async-signal-safe calls).
    Run run(const QStringList &args, const QString &dataHome = {}, const std::function<void()> &inChild = {});

    // Holds the data, cache and config folders of the children as well as the files the tests
    // write, and is removed together with the test object.
    QTemporaryDir m_dir;
    std::unique_ptr<samplemarket::SampleMarket> m_market;
    // Passed as --site-root, and also to the golden data, whose rows contain addresses of this
    // site.
    QString m_root;
};

void TestBatch::initTestCase()
{
    // A failed check in initTestCase() makes Qt Test skip the other test functions, so they can
    // rely on the market listening and on the stored sign-in.
    QVERIFY(m_dir.isValid());
    m_market = std::make_unique<samplemarket::SampleMarket>();
    QVERIFY(m_market->listen(0));
    m_root = m_market->siteRootText();

    // Sign in once through the window, "Remember me" ticked, in the profile the program uses by default
    // for this data folder; then close everything cleanly so the cookie reaches the disk.
    QWebEngineProfile *profile
        = createBrowserProfile(ProfilePlace::in(m_dir.filePath(u"data/tallywick/QtWebEngine/tallywick"_s)));
    {
        // The inner block ends the life of the window, the pages and the spy before the profile is
        // deleted below: a QWebEngineProfile has to outlive the pages that use it. The window is
        // declared last and therefore goes first, while the browsers it was given still exist.
        WebEngineBrowser b1(profile);
        WebEngineBrowser b2(profile);
        MainWindow window(m_root, MainWindow::Panes {&b1, b1.view(), &b2, b2.view()});
        // Made before navigate(), so the first load cannot be missed. Count 1 is the sign-in page,
        // count 2 the page that follows once the script has sent the form.
        QSignalSpy loads(&b1, &Browser::documentComplete);
        window.show();
        b1.navigate(m_root + u"/signin"_s);
        // The macro keeps the event loop running while it waits, which the market needs to answer
        // at all, as it lives in this same process.
        QTRY_VERIFY_WITH_TIMEOUT(loads.count() == 1, 20000);
        b1.page()->runJavaScript(signInScript(true));
        QTRY_VERIFY_WITH_TIMEOUT(loads.count() == 2, 20000);
        // The second load alone would not prove a sign-in, as a refused one may load a page too;
        // the address it ended on does.
        QVERIFY(loads.last().at(0).value<LoadResult>().address.endsWith(u"/mybubble"_s));
    }
    // Deleted here and not left to the end of the tests, because the children open the same
    // profile folder on disk.
    delete profile;
}

// Runs the program to its end and collects what it left on its two output channels. An empty
// dataHome means the folder with the stored sign-in; a different one gives a program that knows no
// account. A run that takes longer than two minutes is killed and comes back with exit code -1.
Run TestBatch::run(const QStringList &args, const QString &dataHome, const std::function<void()> &inChild)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The three folders keep the user's own profile, settings and history out of the tests. The
    // data folder must stay the one initTestCase() built its profile path from; if the two drift
    // apart, scans end as not signed in.
    env.insert(u"XDG_DATA_HOME"_s, dataHome.isEmpty() ? m_dir.filePath(u"data"_s) : dataHome);
    env.insert(u"XDG_CACHE_HOME"_s, m_dir.filePath(u"cache"_s));
    env.insert(u"XDG_CONFIG_HOME"_s, m_dir.filePath(u"config"_s));
    env.remove(u"DISPLAY"_s); // batch mode needs none
    // Removed so that a platform chosen for the test program itself is not inherited by the child,
    // which has to cope without one.
    env.remove(u"QT_QPA_PLATFORM"_s);
    p.setProcessEnvironment(env);
    if (inChild)
        p.setChildProcessModifier(inChild);
    // The sample market lives in this process: wait with the event loop running, so it can answer.
    QSignalSpy done(&p, &QProcess::finished);
    // The spy above exists before the start, so even a child that ends at once is noticed by
    // done.wait().
    p.start(QStringLiteral(TALLYWICK_PROGRAM), args);
    if (!done.wait(120000)) {
        // Killing gives the process the exit status CrashExit, which becomes -1 below;
        // waitForFinished() then reaps it, so the remaining output can be read.
        p.kill();
        p.waitForFinished();
    }
    // QProcess gives a meaningful exit code only for a normal exit. Mapping the rest to -1 is what
    // lets the tests for SIGPIPE and SIGXFSZ tell an error that was handled from a death by
    // signal.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
        QString::fromLocal8Bit(p.readAllStandardError()), p.readAllStandardOutput()};
}

// Two scans write to the same path: first the public art works, then the writing works with the
// private ones. The second comparison covers the whole file, so leftovers of the first table would
// show.
void TestBatch::scanWritesTheCsv()
{
    const QString out = m_dir.filePath(u"art.csv"_s);
    const Run r = run({u"--scan"_s, u"art"_s, u"--export"_s, out, u"--site-root"_s, m_root});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), goldenCsv(u"art"_s, m_root));
    // One progress line per page, nothing else.
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), u"page 1: 25 works"_s);
    // Counts the progress lines against the pages the market has, so a page skipped or read twice
    // is noticed even if the table came out right.
    QCOMPARE(lines.filter(u"page "_s).size(), m_market->account().pageCount(u"art"_s));

    const Run all = run(
        {u"--scan"_s, u"writing"_s, u"--include-private"_s, u"--export"_s, out, u"--site-root"_s, m_root});
    QVERIFY2(all.exitCode == 0, qPrintable(all.err));
    f.close(); // the file was replaced, not rewritten: open the new one
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), goldenCsv(u"writing-private"_s, m_root));
}

void TestBatch::notSignedIn()
{
    // The folder "nobody" holds no profile and so no cookie. The market and the arguments are as
    // in a scan that works; the data folder alone makes the difference.
    const Run r
        = run({u"--scan"_s, u"art"_s, u"--export"_s, m_dir.filePath(u"x.csv"_s), u"--site-root"_s, m_root},
            m_dir.filePath(u"nobody"_s));
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.trimmed(),
        u"tallywick: not signed in: start tallywick, sign in with Remember me ticked, then run this again"_s);
    // A failed scan must not leave an empty or partial table that a later step of a cron job could
    // take for a result.
    QVERIFY(!QFile::exists(m_dir.filePath(u"x.csv"_s)));
}

void TestBatch::failedPage()
{
    m_market->faults().failCategory = u"art"_s;
    m_market->faults().failPage = 2;
    m_market->faults().failStatus = 500;
    // QVERIFY and QCOMPARE return from the function when they fail, so a plain reset at the end
    // would be skipped then and the fault would reach the following tests. Assigning a fresh
    // Faults clears every field at once.
    auto reset = qScopeGuard([&] { m_market->faults() = samplemarket::Faults(); });
    const Run r
        = run({u"--scan"_s, u"art"_s, u"--export"_s, m_dir.filePath(u"y.csv"_s), u"--site-root"_s, m_root});
    QCOMPARE(r.exitCode, 1);
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2); // page 1's progress, then the reason
    // The reason has to name both the page number and the full address; the check below adds the
    // HTTP status, without fixing the words around it.
    QVERIFY2(lines.last().startsWith(
                 u"tallywick: page 2 could not be loaded: "_s + m_root + u"/mybubble/art?page=2"_s),
        qPrintable(lines.last()));
    QVERIFY2(lines.last().contains(u"500"_s), qPrintable(lines.last()));
}

void TestBatch::unwritableExport_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("errorHas");
    // The test creates "file" as a regular file, so "file/inside" can never be a folder.
    QTest::newRow("below a regular file") << u"file/inside/art.csv"_s << u"does not exist"_s;
    QTest::newRow("in a missing folder") << u"missing/art.csv"_s << u"does not exist"_s;
    QTest::newRow("onto a folder") << u"folder"_s << u"it is a folder"_s;
}

void TestBatch::unwritableExport()
{
    QFETCH(QString, name);
    QFETCH(QString, errorHas);
    // An empty regular file and an empty folder are put in place before each row, as the rows
    // point below the one and onto the other.
    QFile blocker(m_dir.filePath(u"file"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(QDir().mkpath(m_dir.filePath(u"folder"_s)));
    // Found before the scan: not one page is asked for.
    QSignalSpy answered(m_market.get(), &samplemarket::SampleMarket::answered);
    const QString out = m_dir.filePath(name);
    const Run r = run({u"--scan"_s, u"art"_s, u"--export"_s, out, u"--site-root"_s, m_root});
    // Code 2 and not 1: the target is refused like a wrong argument. The count of answered
    // requests below shows that this happened before the market was asked for anything.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith(u"tallywick: --export \""_s + out + u"\": "_s), qPrintable(r.err));
    QVERIFY2(r.err.contains(errorHas), qPrintable(r.err));
    QCOMPARE(answered.count(), 0);
}

void TestBatch::pageFaults_data()
{
    QTest::addColumn<QByteArray>("head"); // put into the head of every listing page
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QByteArray>("end"); // put at the end of every listing page's body
    // Given to the rows whose pages may never finish loading, so each page is cut short soon. The
    // rows without it, dialogs and console output, have to work with the ordinary limit.
    const QStringList shortLimit {u"--page-time-limit"_s, u"3"_s};
    // A refresh after 0 seconds starts the same page again as soon as it is shown, so waiting for
    // it to settle would never end.
    QTest::newRow("refreshes itself")
        << QByteArray("<meta http-equiv=\"refresh\" content=\"0\">") << shortLimit << QByteArray();
    QTest::newRow("reloads itself when loaded")
        << QByteArray("<script>addEventListener('load', function () { location.reload(); });</script>")
        << shortLimit << QByteArray();
    // With async the parser goes on to the end of the document, so the table is complete, but the
    // load event still waits for the script and never comes.
    QTest::newRow("a script never arrives")
        << QByteArray("<script async src=\"/hang/late.js\"></script>") << shortLimit << QByteArray();
    // A script the parser must run, after the table and the next link, that never answers: the page is
    // read at the time limit from what has arrived.
    QTest::newRow("a script at the end never answers")
        << QByteArray() << shortLimit << QByteArray("<script src=\"/hang/end.js\"></script>\n");
    // Nobody is there to answer a dialog in batch mode; one left open would hold up the page's
    // script and with it the scan.
    QTest::newRow("dialogs") << QByteArray(
        "<script>alert('Sale!'); confirm('Stay?'); prompt('Name?');</script>")
                             << QStringList {} << QByteArray();
    // The page imitates the tool's own progress lines, once wrapped in colour codes and once after
    // a line break. The doubled backslashes leave the escapes to the page's JavaScript, so the
    // markup itself is plain ASCII.
    QTest::newRow("console with terminal escapes")
        << QByteArray("<script>console.error('\\u001b[31mpage 1: 9999 works\\u001b[0m'); "
                      "console.log('\\npage 9: 1 works');</script>")
        << QStringList {} << QByteArray();
}

void TestBatch::pageFaults()
{
    QFETCH(QByteArray, head);
    QFETCH(QStringList, extra);
    QFETCH(QByteArray, end);
    // Whatever the listing pages do besides showing the works, the scan reads them and ends.
    m_market->faults().headCategory = u"art"_s;
    m_market->faults().headMarkup = head;
    if (!end.isEmpty()) {
        m_market->faults().endCategory = u"art"_s;
        m_market->faults().endMarkup = end;
    }
    auto reset = qScopeGuard([&] { m_market->faults() = samplemarket::Faults(); });
    const QString out = m_dir.filePath(u"faults.csv"_s);
    // The rows share one file name; without this a row could pass with the table of the row before
    // it.
    QFile::remove(out);
    const Run r
        = run(QStringList {u"--scan"_s, u"art"_s, u"--export"_s, out, u"--site-root"_s, m_root} + extra);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), goldenCsv(u"art"_s, m_root));
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    // isReportLine() alone would accept an imitated line such as "page 9: 1 works" if it came out
    // on a line of its own; the count of page lines catches it.
    QCOMPARE(lines.filter(u"page "_s).size(), m_market->account().pageCount(u"art"_s));
    for (const QString &line : lines)
        QVERIFY2(isReportLine(line), qPrintable(r.err));
}

// Each row switches on one kind of fault: a wrong next link, a replaced page or a redirect loop.
// Page number 0 leaves a kind off, and stops() then does not touch its fields. lineHas may be just
// a part of the last line, since it is looked up with contains().
void TestBatch::stops_data()
{
    QTest::addColumn<int>("nextLinkPage"); // that page's next link is `nextLink`
    QTest::addColumn<QString>("nextLink");
    QTest::addColumn<int>("replacePage"); // that page answers `type` and `body`
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("redirectLoopPage");
    QTest::addColumn<QString>("lineHas"); // %1: the site root

    // Following this link would read page 1 and page 2 in turn without end, so the scan has to
    // remember the addresses it has read.
    QTest::newRow("back to the first page")
        << 2 << u"/mybubble/art"_s << 0 << QByteArray() << QByteArray() << 0
        << u"tallywick: after page 2: the next page %1/mybubble/art was read already (page 1)"_s;
    QTest::newRow("to itself") << 2 << u"/mybubble/art?page=2"_s << 0 << QByteArray() << QByteArray() << 0
                               << u"the next page %1/mybubble/art?page=2 was read already (page 2)"_s;
    // Differs from the site root in host and port while the path looks right, so comparing paths
    // would not be enough.
    QTest::newRow("another site") << 1 << u"http://127.0.0.2:1/mybubble/art?page=2"_s << 0 << QByteArray()
                                  << QByteArray() << 0
                                  << u"tallywick: after page 1: the next link \"http://127.0.0.2:1/mybubble/"
                                     "art?page=2\" leads away from %1"_s;
    // A link that starts with two slashes takes over the scheme but names another host. The escape
    // bytes in it have to arrive in the message as the visible text \x1b; stops() also checks that
    // no raw escape byte is printed.
    QTest::newRow("another site, with escapes")
        << 1 << u"//evil.example/\x1b[31mred\x1b[0m"_s << 0 << QByteArray() << QByteArray() << 0
        << u"\"//evil.example/\\x1b[31mred\\x1b[0m\" leads away from %1"_s;
    QTest::newRow("redirect loop")
        << 0 << QString() << 0 << QByteArray() << QByteArray() << 2
        << u"tallywick: page 2 could not be loaded: %1/mybubble/art?page=2: the site "
           "sends the page on to itself in a loop"_s;
    // The answer has the usual type and no body, so the reason has to come from the content; in
    // the two rows below it comes from the type.
    QTest::newRow("empty page")
        << 0 << QString() << 1 << QByteArray("text/html") << QByteArray() << 0
        << u"tallywick: page 1 (%1/mybubble/art) shows no statistics: it came back as an "
           "empty page"_s;
    QTest::newRow("plain text") << 0 << QString() << 1 << QByteArray("text/plain")
                                << QByteArray("9999 works\n") << 0
                                << u"it came back as plain text (text/plain)"_s;
    // The body is a real picture, so the type and the content agree and the browser shows an image
    // document instead of failing the load.
    QTest::newRow("picture") << 0 << QString() << 1 << QByteArray("image/png") << samplemarket::thumbnailPng()
                             << 0 << u"it came back as an image (image/png)"_s;
}

void TestBatch::stops()
{
    QFETCH(int, nextLinkPage);
    QFETCH(QString, nextLink);
    QFETCH(int, replacePage);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, body);
    QFETCH(int, redirectLoopPage);
    QFETCH(QString, lineHas);
    samplemarket::Faults &f = m_market->faults();
    if (nextLinkPage > 0) {
        f.nextLinkCategory = u"art"_s;
        f.nextLinkPage = nextLinkPage;
        f.nextLink = nextLink;
    }
    if (replacePage > 0) {
        f.replaceCategory = u"art"_s;
        f.replacePage = replacePage;
        f.replaceType = type;
        f.replaceBody = body;
    }
    if (redirectLoopPage > 0) {
        f.redirectLoopCategory = u"art"_s;
        f.redirectLoopPage = redirectLoopPage;
    }
    auto reset = qScopeGuard([&] { m_market->faults() = samplemarket::Faults(); });
    const QString out = m_dir.filePath(u"stopped.csv"_s);
    // Clears what an earlier row may have left, so the check at the end speaks about this run
    // alone.
    QFile::remove(out);
    const Run r = run({u"--scan"_s, u"art"_s, u"--export"_s, out, u"--site-root"_s, m_root});
    QCOMPARE(r.exitCode, 1);
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    // replace() changes the fetched string in place and fills in the site root, which is not known
    // when the rows are built.
    QVERIFY2(lines.last().contains(lineHas.replace(u"%1"_s, m_root)), qPrintable(r.err));
    for (const QString &line : lines.first(lines.size() - 1))
        QVERIFY2(line.startsWith(u"page "_s), qPrintable(r.err)); // progress lines before the one reason
    QVERIFY2(!r.err.contains(u'\x1b'), qPrintable(r.err));
    QVERIFY(!QFile::exists(out));
}

void TestBatch::exportToAFifo()
{
    const QString path = m_dir.filePath(u"pipe"_s);
    // Mode 0600 lets the child, which runs as the same user, open the pipe for writing.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // A reader waits on the pipe, as `cat pipe` would; the table fits the pipe's buffer.
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK makes the open return at once although no writer exists yet. A blocking open
    // would hold this process until the child opened its end, and the child would not even have
    // been started.
    QVERIFY(reader >= 0);
    auto closeReader = qScopeGuard([reader] { ::close(reader); });
    const Run r = run({u"--scan"_s, u"art"_s, u"--export"_s, path, u"--site-root"_s, m_root});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QByteArray got;
    char buffer[4096];
    // The child has ended by now, so the bytes wait in the pipe's buffer; read() returns 0 once
    // they are used up and no writer is left, which ends the loop.
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        got.append(buffer, n);
    QCOMPARE(got, goldenCsv(u"art"_s, m_root));
    struct stat st
    {
    };
    // lstat() looks at the name itself after the run: a program that writes a temporary file and
    // renames it over the target would have left a regular file here.
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

void TestBatch::exportToStandardOutput()
{
    const Run r = run({u"--scan"_s, u"art"_s, u"--export"_s, u"-"_s, u"--site-root"_s, m_root});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The table has standard output to itself; progress and the closing line go to standard error,
    // so a pipe receives clean CSV.
    QCOMPARE(r.out, goldenCsv(u"art"_s, m_root));
    QCOMPARE(r.err.split(u'\n', Qt::SkipEmptyParts).last(),
        u"wrote %1 works to standard output"_s.arg(goldenRows(u"art"_s, m_root).size()));
    // The child inherits the working directory of this test, so a "-" taken for a file name would
    // appear here.
    QVERIFY(!QFile::exists(u"-"_s));
}

void TestBatch::saveTexts()
{
    const QString folder = m_dir.filePath(u"texts"_s);
    const QString out = m_dir.filePath(u"writing.csv"_s);
    const Run r = run({u"--scan"_s, u"writing"_s, u"--include-private"_s, u"--save-texts"_s, folder,
        u"--export"_s, out, u"--site-root"_s, m_root});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));

    // The table's order is the read order: the list is every row of it, as Select All leaves it.
    const QList<QStringList> rows = goldenRows(u"writing-private"_s, m_root);
    QStringList items;
    for (const QStringList &row : rows)
        items << row[StatsTable::Item];
    // The order of the items matters: works with the same title compete for a file name, so the
    // expected names depend on which comes first.
    const QList<QPair<QString, QByteArray>> expected = expectedWorkTexts(m_market->account(), items);
    QCOMPARE(expected.size(), rows.size());
    QStringList names;
    for (const auto &[name, bytes] : expected) {
        names << name;
        QFile f(folder + u'/' + name);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(name));
        QCOMPARE(f.readAll(), bytes);
    }
    const QStringList progress = r.err.split(u'\n', Qt::SkipEmptyParts).filter(u"text "_s);
    QCOMPARE(progress.size(), expected.size());
    // Progress lines carry the running number, the total and the file name, so the first line also
    // shows that the saving follows the order of the table.
    QCOMPARE(progress.first(), u"text 1 of %1: %2"_s.arg(expected.size()).arg(expected.first().first));
    names.sort();
    // Comparing the whole listing also finds files that should not be there. QDir::Files leaves
    // hidden files out, so the index that fileSizeLimit() counts does not appear in it.
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), names);
    QVERIFY(QFile::exists(out));

    // Without --export only the texts are written.
    const QString only = m_dir.filePath(u"texts-only"_s);
    const Run textsOnly = run({u"--scan"_s, u"writing"_s, u"--save-texts"_s, only, u"--site-root"_s, m_root});
    QVERIFY2(textsOnly.exitCode == 0, qPrintable(textsOnly.err));
    QCOMPARE(QDir(only).entryList(QDir::Files).size(), goldenRows(u"writing"_s, m_root).size());
}

void TestBatch::saveTextsWithAFailingPage()
{
    const QList<samplemarket::Work> works = m_market->account().works(u"writing"_s);
    // The third work fails, with others before and after it, so the run has to get past the
    // failure and not merely start well.
    m_market->faults().failEditWork = works.at(2).id;
    auto reset = qScopeGuard([&] { m_market->faults() = samplemarket::Faults(); });
    const QString folder = m_dir.filePath(u"texts-failing"_s);
    const Run r = run({u"--scan"_s, u"writing"_s, u"--include-private"_s, u"--save-texts"_s, folder,
        u"--site-root"_s, m_root});
    QCOMPARE(r.exitCode, 1);
    const QString last = r.err.split(u'\n', Qt::SkipEmptyParts).last();
    // The total is the size of the account's writing list, private works included, which is why
    // the run has to pass --include-private.
    QVERIFY2(last.startsWith(u"tallywick: 1 of %1 texts could not be saved; the first: "_s.arg(works.size())),
        qPrintable(last));
    QVERIFY2(last.contains(m_root + works.at(2).editPath()) && last.contains(u"500"_s), qPrintable(last));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), works.size() - 1); // the run went on
}

void TestBatch::saveTextsAgainAfterAFailure()
{
    // Two works of one title, in table order. Run 1: the first one's edit page fails once, the second
    // saves its text under the title's own name. Run 2: the first one saves, the second fails once:
    // the second's text from run 1 must stay, the first gets a name of its own.
    const samplemarket::Account &account = m_market->account();
    QStringList items;
    QList<samplemarket::Work> inTableOrder;
    for (const QStringList &row : goldenRows(u"writing-private"_s, m_root)) {
        items << row[StatsTable::Item];
        const QString path = QUrl(row[StatsTable::Item]).path();
        // Takes the work's number out of its address: in a path like /a/123-b, section 2 between
        // the slashes is "123-b", and the part before its first hyphen is 123.
        const std::optional<samplemarket::Work> w
            = account.work(path.section(u'/', 2, 2).section(u'-', 0, 0).toLongLong());
        QVERIFY2(w, qPrintable(path));
        inTableOrder << *w;
    }
    std::optional<samplemarket::Work> first;
    std::optional<samplemarket::Work> second;
    for (qsizetype i = 0; i < inTableOrder.size() && !second; ++i) {
        // Compares titles after fileTitle(), the form that decides about file names, so titles
        // that differ just in what it changes still count as one.
        const QString title = fileTitle(inTableOrder.at(i).title);
        const auto same = [&title](const samplemarket::Work &w) { return fileTitle(w.title) == title; };
        // Exactly two, so that one plain name and one other name are at stake. The loop stops at
        // the first such pair, so i stands on its earlier member and the search from i + 1 is sure
        // to find the later one.
        if (std::count_if(inTableOrder.begin(), inTableOrder.end(), same) != 2)
            continue;
        first = inTableOrder.at(i);
        second = *std::find_if(inTableOrder.begin() + i + 1, inTableOrder.end(), same);
    }
    QVERIFY2(second, "the sample account has two works of one title");
    QSet<QString> run1Names;
    QString secondName;
    // The set with the first work's id gives the files of a run in which that work fails. The
    // second work's name is then found by its text, so that text must not occur twice.
    for (const auto &[name, bytes] : expectedWorkTexts(account, items, {first->id})) {
        run1Names.insert(name);
        if (bytes == expectedWorkText(*second))
            secondName = name;
    }
    // Checks the premise of the test: with the first work out of the way, the second one gets the
    // plain name of the title.
    QCOMPARE(secondName, workTextFileName(second->title, {}));
    // The names of run 1 count as taken here, the second work's among them, so this is the name
    // the first work has to move to in run 2.
    const QString firstName = workTextFileName(first->title, run1Names);
    const auto textOf = [](const QString &path) {
        QFile f(path);
        // The marker text makes a missing file differ from an empty one in the comparisons below.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    };
    const auto sorted = [](QSet<QString> names) {
        QStringList list(names.begin(), names.end());
        list.sort();
        return list;
    };

    auto reset = qScopeGuard([&] { m_market->faults() = samplemarket::Faults(); });
    const QString folder = m_dir.filePath(u"texts-again"_s);
    const QStringList args {u"--scan"_s, u"writing"_s, u"--include-private"_s, u"--save-texts"_s, folder,
        u"--site-root"_s, m_root};
    m_market->faults().failEditOnceWork = first->id;
    const Run r1 = run(args);
    QCOMPARE(r1.exitCode, 1);
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), sorted(run1Names));
    QCOMPARE(textOf(folder + u'/' + secondName), expectedWorkText(*second));

    // Set anew for run 2, now on the second work. Its page fails while the first work saves, which
    // is the moment when the first could take over the plain name.
    m_market->faults().failEditOnceWork = second->id;
    const Run r2 = run(args);
    QCOMPARE(r2.exitCode, 1);
    // Every other work replaced its own file.
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), sorted(run1Names + QSet<QString> {firstName}));
    // The second work was not saved in run 2, so this text can only be the one from run 1, left
    // alone by the first work.
    QCOMPARE(textOf(folder + u'/' + secondName), expectedWorkText(*second));
    QCOMPARE(textOf(folder + u'/' + firstName), expectedWorkText(*first));
}

void TestBatch::standardOutputRefuses()
{
    const QStringList args {
        u"--scan"_s, u"art"_s, u"--export"_s, u"-"_s, u"--no-history"_s, u"--site-root"_s, m_root};
    // A full disk.
    Run r = run(args, {}, [] {
        // On Linux, writing to /dev/full fails with ENOSPC. dup2() puts it in place of the pipe
        // that QProcess had set up as standard output, so r.out stays empty in these runs.
        const int full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, STDOUT_FILENO);
    });
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.split(u'\n', Qt::SkipEmptyParts).last(),
        u"tallywick: could not write the table to standard output: "_s + qt_error_string(ENOSPC));
    // A success line must not come before the failure; the program may report the table as written
    // once the output has really taken it.
    QVERIFY2(!r.err.contains(u"wrote"_s), qPrintable(r.err));

    // A pipe whose reader has gone before the table comes, as `| head -c 1000` is with a big table.
    int ends[2];
    // With O_CLOEXEC the child's copy of the write end is closed on exec, while the copy dup2()
    // makes on standard output stays open. The read end is closed before the child starts, so the
    // first write to the pipe meets EPIPE.
    QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    const int writeEnd = ends[1];
    auto closeWriteEnd = qScopeGuard([writeEnd] { ::close(writeEnd); });
    r = run(args, {}, [writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    // By default SIGPIPE ends a process, which run() would report as -1; code 1 shows that the
    // write error was seen and handled.
    QCOMPARE(r.exitCode, 1); // not ended by SIGPIPE
    QCOMPARE(r.err.split(u'\n', Qt::SkipEmptyParts).last(),
        u"tallywick: could not write the table to standard output: "_s + qt_error_string(EPIPE));
}

void TestBatch::helpThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("closedPipe"); // else the full disk /dev/full
    QTest::newRow("--help, full disk") << u"--help"_s << false;
    QTest::newRow("--version, full disk") << u"--version"_s << false;
    QTest::newRow("--help, closed pipe") << u"--help"_s << true;
}

void TestBatch::helpThatCannotBeWritten()
{
    QFETCH(QString, option);
    QFETCH(bool, closedPipe);
    // The value -1 means "no pipe" for the guard and for the child's function alike. It also keeps
    // the guard from closing anything if pipe2() fails and the check returns early.
    int ends[2] = {-1, -1};
    if (closedPipe) {
        QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
        ::close(ends[0]);
    }
    auto closeWriteEnd = qScopeGuard([&ends] {
        if (ends[1] >= 0)
            ::close(ends[1]);
    });
    // Copied into a plain int and captured by value, so the function that runs between fork and
    // exec does nothing but system calls.
    const int writeEnd = ends[1];
    const Run r = run({option}, {}, [writeEnd] {
        const int target = writeEnd >= 0 ? writeEnd : ::open("/dev/full", O_WRONLY);
        ::dup2(target, STDOUT_FILENO);
    });
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.trimmed(),
        u"tallywick: could not write to standard output: "_s + qt_error_string(closedPipe ? EPIPE : ENOSPC));
}

void TestBatch::fileSizeLimit()
{
    // Under `ulimit -f` a text that does not fit fails with its reason; the run goes on with the
    // others. The engine itself needs a few megabytes of shared memory, so the limit is 6 MB and one
    // work's text is longer.
    const rlim_t limit = rlim_t(6) << 20;
    const QList<samplemarket::Work> works = m_market->account().works(u"writing"_s);
    const samplemarket::Work &longOne = works.at(3);
    m_market->faults().longBodyWork = longOne.id;
    // 7 << 20 is 7,340,032 bytes against the limit of 6,291,456, so this text cannot fit, while
    // ordinary texts stay far below.
    m_market->faults().longBodyBytes = 7 << 20;
    auto reset = qScopeGuard([&] { m_market->faults() = samplemarket::Faults(); });

    const QString folder = m_dir.filePath(u"texts-limited"_s);
    const Run r = run({u"--scan"_s, u"writing"_s, u"--include-private"_s, u"--no-history"_s,
                          u"--save-texts"_s, folder, u"--site-root"_s, m_root},
        {}, [limit] {
            // The default action of SIGXFSZ ends the process. The child starts with it in force,
            // so the program itself has to see to it that the write returns EFBIG instead.
            std::signal(SIGXFSZ, SIG_DFL); // as a shell leaves it
            rlimit lowered {};
            // Reads the present limits first and lowers just the soft one, so the hard limit goes
            // back unchanged.
            getrlimit(RLIMIT_FSIZE, &lowered);
            lowered.rlim_cur = limit;
            setrlimit(RLIMIT_FSIZE, &lowered);
        });
    QCOMPARE(r.exitCode, 1); // not ended by SIGXFSZ
    const QString last = r.err.split(u'\n', Qt::SkipEmptyParts).last();
    QVERIFY2(last.startsWith(u"tallywick: 1 of %1 texts could not be saved; the first: "_s.arg(works.size())),
        qPrintable(last));
    QVERIFY2(last.contains(m_root + longOne.editPath()) && last.contains(qt_error_string(EFBIG)),
        qPrintable(last));
    // The run went on, and the text cut off by the limit left nothing behind.
    QCOMPARE(
        QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), works.size() - 1 + 1); // and the index
    // A partial file cut off at the limit would be about 6 MB; a text of 1 MB or more therefore
    // gives it away even if the count of files were right.
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
        QVERIFY2(file.size() < (1 << 20), qPrintable(file.fileName()));
}

void TestBatch::textsFolderRefused()
{
    QFile blocker(m_dir.filePath(u"a file"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSignalSpy answered(m_market.get(), &samplemarket::SampleMarket::answered);
    // The folder would lie below a regular file. The message has to name the part of the path that
    // is in the way, not just the folder that was asked for.
    const QString folder = m_dir.filePath(u"a file/texts"_s);
    const Run r = run({u"--scan"_s, u"writing"_s, u"--save-texts"_s, folder, u"--site-root"_s, m_root});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(
        r.err.startsWith(u"tallywick: --save-texts \"%1\": %2 is not a folder; give another folder"_s.arg(
            folder, m_dir.filePath(u"a file"_s))),
        qPrintable(r.err));
    QCOMPARE(answered.count(), 0);
}

void TestBatch::keptFilesAreNeverReplaced_data()
{
    // "@" stands for the run's data folder (the shop's history, the list of shops, the profile), "~" for
    // its config folder (the settings), "#" for a folder of the test's own.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("errorHas");
    const QStringList scan {u"--scan"_s, u"art"_s};
    const QString history = u"@/tallywick/history.sqlite"_s;
    // The run works with another history here, so a check against the history in use would find no
    // clash; the target has to be compared with the shop's own file as well.
    QTest::newRow("the shop's history, the run keeping another")
        << scan + QStringList {u"--history"_s, u"#/other.sqlite"_s, u"--export"_s, history} << history
        << u"is the history of the shop"_s;
    QTest::newRow("the shop's history, the run keeping none")
        << scan + QStringList {u"--no-history"_s, u"--export"_s, history} << history
        << u"is the history of the shop"_s;
    QTest::newRow("the earnings onto the shop's history, the run keeping another")
        << QStringList {u"--history"_s, u"#/other.sqlite"_s, u"--earnings"_s, history} << history
        << u"is the history of the shop"_s;
    // --earnings writes a file without any scan, so the refusal cannot depend on the checks of
    // --scan alone.
    QTest::newRow("the list of shops") << QStringList {u"--earnings"_s, u"@/tallywick/shops.json"_s}
                                       << u"@/tallywick/shops.json"_s << u"is the list of shops"_s;
    QTest::newRow("the settings") << scan + QStringList {u"--export"_s, u"~/tallywick/settings.ini"_s}
                                  << u"~/tallywick/settings.ini"_s << u"is the tool's settings"_s;
    QTest::newRow("inside the browser profile")
        << scan
            + QStringList {u"--no-history"_s, u"--export"_s, u"@/tallywick/QtWebEngine/tallywick/Cookies"_s}
        << u"@/tallywick/QtWebEngine/tallywick/Cookies"_s << u"is inside the browser profile of the shop"_s;
    QTest::newRow("the earnings onto a sales report")
        << QStringList {u"--earnings"_s, u"#/sales.csv"_s} << u"#/sales.csv"_s << u"is a sales report"_s;
}

void TestBatch::keptFilesAreNeverReplaced()
{
    QFETCH(QStringList, args);
    QFETCH(QString, target);
    QFETCH(QString, errorHas);
    const QString own = m_dir.filePath(u"kept"_s);
    // Each row starts from an empty folder; QFile::copy() below does not overwrite and would fail
    // on the copy left by the row before.
    QDir(own).removeRecursively();
    QVERIFY(QDir().mkpath(own));
    QVERIFY(QFile::copy(
        QFINDTESTDATA(TALLYWICK_FIXTURES "/sales/sales-2023-07-to-12.csv"), own + u"/sales.csv"_s));
    // The shop's own history, as an earlier run left it, and the tool's settings.
    const Run first
        = run({u"--scan"_s, u"calendars"_s, u"--export"_s, own + u"/first.csv"_s, u"--site-root"_s, m_root});
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    QVERIFY(QDir().mkpath(m_dir.filePath(u"config/tallywick"_s)));
    QFile settings(m_dir.filePath(u"config/tallywick/settings.ini"_s));
    // Some content is written so that a file replaced or emptied by the run differs from the one
    // before it.
    QVERIFY(settings.open(QIODevice::WriteOnly) && settings.write("[history]\n") > 0);
    settings.close();
    // Takes the text by value because replace() works in place, then turns the three marks into
    // real folders. Arguments without a mark pass through unchanged.
    const auto place = [&](QString text) {
        return text.replace(u"@"_s, m_dir.filePath(u"data"_s))
            .replace(u"~"_s, m_dir.filePath(u"config"_s))
            .replace(u"#"_s, own);
    };
    for (QString &arg : args)
        arg = place(arg);
    target = place(target);
    const auto contents = [](const QString &path) {
        QFile f(path);
        // Three outcomes are kept apart: a missing target gives "(none)", so a run that creates
        // the file is caught as surely as one that changes it.
        return !f.exists()                ? QByteArray("(none)")
            : f.open(QIODevice::ReadOnly) ? f.readAll()
                                          : QByteArray("(unreadable)");
    };
    const QByteArray before = contents(target);
    QSignalSpy answered(m_market.get(), &samplemarket::SampleMarket::answered);
    const bool scans = args.contains(u"--scan"_s);
    // The site root is added just for scans: an earnings run takes none and would be refused with
    // code 2 for that reason instead of the one under test.
    const Run r = run(scans ? args + QStringList {u"--site-root"_s, m_root} : args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith(u"tallywick: "_s) && r.err.contains(errorHas), qPrintable(r.err));
    QVERIFY2(r.err.contains(target), qPrintable(r.err));
    QCOMPARE(answered.count(), 0); // refused before any page
    QCOMPARE(contents(target), before); // nothing touched, nothing made
}

void TestBatch::outputsOfTheirOwn_data()
{
    QTest::addColumn<QStringList>("args"); // "@" stands for a fresh folder holding the history h.sqlite
    QTest::addColumn<QString>("errorHas");
    QTest::newRow("export onto the history") << QStringList {u"--export"_s, u"@/h.sqlite"_s}
                                             << u"--export \"@/h.sqlite\" would replace the history"_s;
    QTest::newRow("changes onto its log") << QStringList {u"--export"_s, u"@/a.csv"_s, u"--changes"_s,
        u"@/h.sqlite-wal"_s} << u"--changes \"@/h.sqlite-wal\" would replace the history"_s;
    // The test folder is itself named "same", so "@/../same/a.csv" leads back to the first file by
    // another spelling. The row depends on that name and stops testing anything if the folder is
    // renamed.
    QTest::newRow("export and changes one file") << QStringList {u"--export"_s, u"@/a.csv"_s, u"--changes"_s,
        u"@/../same/a.csv"_s} << u"are the same file: give each its own file"_s;
}

void TestBatch::outputsOfTheirOwn()
{
    QFETCH(QStringList, args);
    QFETCH(QString, errorHas);
    const QString folder = m_dir.filePath(u"same"_s);
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    // A history with a scan in it, as a run leaves it.
    const QString historyFile = folder + u"/h.sqlite"_s;
    const Run first = run({u"--scan"_s, u"calendars"_s, u"--export"_s, folder + u"/first.csv"_s,
        u"--history"_s, historyFile, u"--site-root"_s, m_root});
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    // Removed so that the snapshot holds what belongs to the history and nothing a row could touch
    // by accident.
    QFile::remove(folder + u"/first.csv"_s);
    // Maps each file name to its bytes, hidden files included, so new, missing and changed files
    // all show in a single comparison.
    const auto snapshot = [&folder] {
        QMap<QString, QByteArray> files;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            QFile f(folder + u'/' + name);
            files.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)"));
        }
        return files;
    };
    const QMap<QString, QByteArray> before = snapshot();

    for (QString &arg : args)
        arg.replace(u"@"_s, folder);
    QSignalSpy answered(m_market.get(), &samplemarket::SampleMarket::answered);
    const Run r = run(
        QStringList {u"--scan"_s, u"art"_s, u"--history"_s, historyFile, u"--site-root"_s, m_root} + args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith(u"tallywick: "_s), qPrintable(r.err));
    QVERIFY2(r.err.contains(errorHas.replace(u"@"_s, folder)), qPrintable(r.err));
    QCOMPARE(answered.count(), 0); // refused before any page
    QCOMPARE(snapshot(), before); // nothing touched, nothing made
}

namespace {

// Another origin on this machine: the same account on another port of 127.0.0.1, every page open.
std::unique_ptr<samplemarket::SampleMarket> otherOrigin()
{
    samplemarket::Settings settings;
    // Without a sign-in of its own the other market gives a complete, readable page. The program
    // then has to stop because of the address, not because the page happens to look wrong.
    settings.faults.openMode = true;
    auto other = std::make_unique<samplemarket::SampleMarket>(settings);
    // Gives a null pointer when no port can be opened, which the callers check first. The move is
    // needed because the conditional expression would otherwise copy the pointer, and a unique_ptr
    // cannot be copied.
    return other->listen(0) ? std::move(other) : nullptr;
}

} // namespace

void TestBatch::listingSentOffTheSite()
{
    // Page 2 answers 302 to the other origin's page 2, a good listing page that links back here.
    const std::unique_ptr<samplemarket::SampleMarket> other = otherOrigin();
    QVERIFY(other);
    samplemarket::Faults &f = m_market->faults();
    f.redirectCategory = u"art"_s;
    f.redirectPage = 2;
    // Points to the same path and page number on the other origin, so nothing but host and port
    // tells the two apart.
    f.redirectTo = other->siteRootText() + u"/mybubble/art?page=2"_s;
    auto reset = qScopeGuard([&] { m_market->faults() = samplemarket::Faults(); });
    const QString folder = m_dir.filePath(u"offsite"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString out = folder + u"/art.csv"_s;
    const QString historyFile = folder + u"/history.sqlite"_s;
    const QStringList args {
        u"--scan"_s, u"art"_s, u"--export"_s, out, u"--history"_s, historyFile, u"--site-root"_s, m_root};

    Run r = run(args);
    QCOMPARE(r.exitCode, 1);
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2); // page 1's progress, then the reason
    QCOMPARE(lines.last(),
        u"tallywick: page 2 (%1/mybubble/art?page=2) was sent on to %2/mybubble/art?page=2, which is not on "
        "%1, and is not read; the table is not written; if the site has moved there, give its address with "
        "--site-root"_s.arg(m_root, other->siteRootText()));
    QVERIFY(!QFile::exists(out));

    // The stopped scan is not in the history: the next one that gets to the end is its first.
    f = samplemarket::Faults();
    r = run(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // "scan 1" is what proves the point: had the stopped run been stored in this history file, the
    // number here would be 2.
    QVERIFY2(r.err.contains(u"Saved to history (scan 1 of Art)"_s), qPrintable(r.err));
}

void TestBatch::editPageSentOffTheSite_data()
{
    QTest::addColumn<bool>("byScript");
    QTest::newRow("302") << false;
    QTest::newRow("script") << true;
}

void TestBatch::editPageSentOffTheSite()
{
    QFETCH(bool, byScript);
    // The other origin serves the same work's edit page: still not this site's text of it.
    const std::unique_ptr<samplemarket::SampleMarket> other = otherOrigin();
    QVERIFY(other);
    const QList<samplemarket::Work> works = m_market->account().works(u"writing"_s);
    const samplemarket::Work &sent = works.at(1);
    samplemarket::Faults &f = m_market->faults();
    f.redirectEditWork = sent.id;
    f.redirectEditTo = other->siteRootText() + sent.editPath();
    // With byScript the page itself loads and then sends the browser on, so no redirect status is
    // seen; the check has to look at the address the page ended on.
    f.redirectEditByScript = byScript;
    auto reset = qScopeGuard([&] { m_market->faults() = samplemarket::Faults(); });
    // One folder per row, so the files of the first row do not add to the count of the second.
    const QString folder = m_dir.filePath(u"texts-offsite-%1"_s.arg(byScript ? u"script"_s : u"302"_s));
    const Run r = run({u"--scan"_s, u"writing"_s, u"--include-private"_s, u"--save-texts"_s, folder,
        u"--site-root"_s, m_root});
    QCOMPARE(r.exitCode, 1);
    const QString last = r.err.split(u'\n', Qt::SkipEmptyParts).last();
    QCOMPARE(last,
        u"tallywick: 1 of %1 texts could not be saved; the first: %2%3 was sent on to %4%3, which is not on "
        "%2; its text is not saved."_s.arg(
            QString::number(works.size()), m_root, sent.editPath(), other->siteRootText()));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), works.size() - 1); // the run went on
}

void TestBatch::changesSinceThePreviousScan()
{
    const QString historyFile = m_dir.filePath(u"changes/history.sqlite"_s);
    const QString changes = m_dir.filePath(u"changes/art-changes.csv"_s);
    QDir().mkpath(m_dir.filePath(u"changes"_s));
    const QStringList scanArt {u"--scan"_s, u"art"_s, u"--history"_s, historyFile, u"--site-root"_s, m_root};

    // The first scan has nothing to be compared with.
    Run r = run(scanArt + QStringList {u"--changes"_s, changes});
    // Code 1 although the scan itself went well and was saved: the changes that were asked for
    // could not be written, and a cron job has to hear of it.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(u"Saved to history (scan 1 of Art)"_s), qPrintable(r.err));
    const QString last = r.err.split(u'\n', Qt::SkipEmptyParts).last();
    QVERIFY2(last.startsWith(u"tallywick: no changes written: "_s), qPrintable(last));
    QVERIFY(!QFile::exists(changes));

    // A copy taken before setDay(1) moves the market on; the expected changes are worked out from
    // this state and the later one.
    const samplemarket::Account before = m_market->account();
    m_market->setDay(1);
    // The golden tables belong to day 0, so a market left on day 1 would break the tests that
    // follow.
    auto reset = qScopeGuard([&] { m_market->setDay(0); });
    r = run(scanArt + QStringList {u"--changes"_s, changes});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.err.contains(u"Saved to history (scan 2 of Art)"_s), qPrintable(r.err));

    QFile f(changes);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // readCsv() gives an empty list for a malformed file, so the check below stands for the whole
    // format, quoting and line ends included.
    QList<QStringList> lines = readCsv(f.readAll());
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.takeFirst(),
        (QStringList {u"Title"_s, u"Item"_s, u"Sales"_s, u"\u0394 Sales"_s, u"Comments"_s,
            u"\u0394 Comments"_s, u"Favourites"_s, u"\u0394 Favourites"_s, u"Views"_s, u"\u0394 Views"_s,
            u"Views per day"_s, u"State"_s}));
    QList<QStringList> written;
    for (QStringList line : lines) {
        // Column 10, counted from 0 in the header above, is "Views per day"; eleven columns
        // remain, the form in which the expected rows come.
        line.removeAt(10); // views per day: the time between the runs is not the market's
        written << line;
    }
    QList<QStringList> expected = expectedChanges(before, m_market->account(), u"art"_s, m_root).values();
    // Both lists are sorted, so the order of the rows is not part of this test, while a missing,
    // extra or doubled row still is.
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(written, expected);
}

void TestBatch::importEarlierExports()
{
    const QString folder = m_dir.filePath(u"imports"_s);
    QDir().mkpath(folder);
    const QString historyFile = folder + u"/history.sqlite"_s;
    const QString export1 = folder + u"/art-2026-01-05.csv"_s;
    QFile out(export1);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(goldenCsv(u"art-private"_s, m_root));
    out.close();
    const QString junk = folder + u"/notes.csv"_s;
    QFile j(junk);
    QVERIFY(j.open(QIODevice::WriteOnly));
    j.write("shopping list\r\n");
    j.close();

    Run r = run({u"--import-csv"_s, u"art"_s, export1, u"--history"_s, historyFile});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.err.contains(u"art-2026-01-05.csv: imported as scan 1 of Art"_s), qPrintable(r.err));
    // One file already known and one that is no export, in a single call: both have to be
    // reported, and the second turns the exit code into 1.
    r = run({u"--import-csv"_s, u"art"_s, export1, junk, u"--history"_s, historyFile});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(u"already imported"_s), qPrintable(r.err));
    QVERIFY2(r.err.contains(u"notes.csv"_s), qPrintable(r.err));
    // An unknown category is an error in the arguments, hence code 2 and not the 1 of a file that
    // cannot be read.
    r = run({u"--import-csv"_s, u"mugs"_s, export1});
    QCOMPARE(r.exitCode, 2);
}

void TestBatch::olderHistoryIsMovedWithALine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("movable");
    // OUT and EXPORT are filled in by the test once its folder exists; movable tells whether the
    // old history can be brought to the new layout.
    QTest::newRow("--scan") << QStringList {u"--scan"_s, u"art"_s, u"--export"_s, u"OUT"_s} << true;
    QTest::newRow("--import-csv") << QStringList {u"--import-csv"_s, u"art"_s, u"EXPORT"_s} << true;
    QTest::newRow("--earnings") << QStringList {u"--earnings"_s, u"OUT"_s} << true;
    QTest::newRow("--earnings, a history that cannot move")
        << QStringList {u"--earnings"_s, u"OUT"_s} << false;
}

void TestBatch::olderHistoryIsMovedWithALine()
{
    QFETCH(QStringList, args);
    QFETCH(bool, movable);
    // A folder for each row, because a history that was moved once would not be moved again for
    // the next one.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString historyFile = dir.filePath(u"history.sqlite"_s);
    QString error;
    QVERIFY2(oldhistory::runOn(historyFile,
                 oldhistory::schemaTwo()
                     + oldhistory::schemaTwoScans(2, 3)
                     // A table in the way of the new layout: the move cannot finish.
                     + (movable ? QStringList() : QStringList {u"CREATE TABLE work_lists (x)"_s}),
                 &error),
        qPrintable(error));
    const QString exported = dir.filePath(u"art-2026-01-05.csv"_s);
    QFile e(exported);
    QVERIFY(e.open(QIODevice::WriteOnly));
    e.write(goldenCsv(u"art"_s, m_root));
    e.close();
    // The replacement works on parts of strings and minds case, so the option --export is left
    // alone while the placeholder EXPORT is filled in.
    args.replaceInStrings(u"OUT"_s, dir.filePath(u"out.csv"_s));
    args.replaceInStrings(u"EXPORT"_s, exported);
    args << u"--history"_s << historyFile << u"--site-root"_s << m_root;
    if (args.contains(u"--import-csv"_s) || args.contains(u"--earnings"_s))
        args.resize(args.size() - 2); // they take no site

    const Run r = run(args);
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(!lines.isEmpty(), qPrintable(r.err));
    QCOMPARE(lines.first(),
        u"tallywick: moving the history %1 to its new layout (once after an update; a year of daily scans "
        u"takes "
        "about two minutes)..."_s.arg(historyFile));
    // Moved once, however the run goes on.
    QCOMPARE(lines.filter(u"to its new layout"_s).size(), 1);
    if (movable) {
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The position matters: the closing line follows the announcement at once, before the
        // scan, the import or the earnings report anything.
        QVERIFY2(lines.at(1).startsWith(u"tallywick: the history has its new layout (moved in "_s),
            qPrintable(r.err));
        QVERIFY(!history::needsMigration(historyFile));
        // Once: the next run opens it as it is.
        const Run again = run(args);
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        QVERIFY2(!again.err.contains(u"new layout"_s), qPrintable(again.err));
    } else {
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(lines.at(1).startsWith(u"tallywick: the history could not be moved (after "_s),
            qPrintable(r.err));
        QVERIFY2(lines.at(2).startsWith(u"tallywick: the history is off: "_s), qPrintable(r.err));
        // A failed move has to tell the user where the copy of the old history lies, and the check
        // below shows that the file itself still has its old layout.
        QVERIFY2(lines.at(2).contains(historyFile + u".before-migration"_s), qPrintable(r.err));
        QVERIFY(history::needsMigration(historyFile));
    }
}

void TestBatch::salesReportsAndEarnings()
{
    const QString folder = m_dir.filePath(u"sales"_s);
    QDir().mkpath(folder);
    const QString historyFile = folder + u"/history.sqlite"_s;
    const QString table = folder + u"/art.csv"_s;
    // Private works too: the history keeps every work a scan read, and links lines to them all.
    Run r = run({u"--scan"_s, u"art"_s, u"--include-private"_s, u"--export"_s, table, u"--site-root"_s,
        m_root, u"--history"_s, historyFile});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));

    // The market's report of every sale, as its sales page's "Download CSV" gives it.
    const QList<samplemarket::SaleLine> lines = m_market->salesLines();
    QVERIFY(lines.size() > 1);
    // Two null dates stand for a report without a period, so it holds every line of the market's
    // sales.
    const QString name = samplemarket::salesReportFileName(QDate(), QDate());
    QFile report(folder + u'/' + name);
    QVERIFY(report.open(QIODevice::WriteOnly));
    report.write(samplemarket::salesReportCsv(lines, QDate(), QDate()));
    report.close();
    // Import and earnings in one call: the earnings have to include the lines imported a moment
    // before, as the history held no sales until then.
    r = run({u"--import-sales"_s, report.fileName(), u"--earnings"_s, u"-"_s, u"--history"_s, historyFile});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const std::optional<QList<QStringList>> rows = csvRows(r.out);
    QVERIFY(rows && !rows->isEmpty());
    // The row count leaves out the header, hence size() - 1. Comparing the complete list also
    // shows that nothing else was printed.
    QCOMPARE(r.err.split(u'\n', Qt::SkipEmptyParts),
        (QStringList {u"%1: %2 lines: %2 new, 0 already known, 0 updated"_s.arg(name).arg(lines.size()),
            u"wrote the earnings (%1 rows) to standard output"_s.arg(rows->size() - 1)}));
    QCOMPARE(rows->constFirst(),
        (QStringList {u"Title"_s, u"Item"_s, u"Match"_s, u"Currency"_s, u"Units"_s, u"Earnings"_s,
            u"Retail"_s, u"Last sold"_s, u"Views"_s, u"Earnings per 1000 views"_s}));

    // The units of each work of the scan whose title no other work of it has, from the market's own
    // lines; every unit not cancelled is in some row, once.
    QFile exported(table);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    const std::optional<QList<QStringList>> works = csvRows(exported.readAll());
    QVERIFY(works && works->size() > 1);
    const qsizetype titleColumn = works->constFirst().indexOf(u"Title"_s);
    const qsizetype itemColumn = works->constFirst().indexOf(u"Item"_s);
    QHash<QString, QString> itemOfTitle;
    QSet<QString> shared;
    for (qsizetype i = 1; i < works->size(); ++i) {
        const QString title = works->at(i).at(titleColumn).trimmed();
        // A title met a second time is marked as shared, since a sale under it could belong to
        // either work. insert() then overwrites the item, which does no harm because shared titles
        // are left out below.
        if (itemOfTitle.contains(title))
            shared.insert(title);
        itemOfTitle.insert(title, works->at(i).at(itemColumn));
    }
    QHash<QString, qint64> expected;
    qint64 allUnits = 0;
    for (const samplemarket::SaleLine &line : lines) {
        if (line.isCancelled())
            continue;
        allUnits += line.quantity;
        // Trimmed here just as the titles of the table are above; otherwise a stray space would
        // keep a line from finding its work.
        const QString title = line.title.trimmed();
        if (itemOfTitle.contains(title) && !shared.contains(title))
            expected[itemOfTitle.value(title)] += line.quantity;
    }
    // With nothing expected, the loop over the works at the end would pass without checking
    // anything.
    QVERIFY(!expected.isEmpty());
    QHash<QString, qint64> written;
    qint64 writtenUnits = 0;
    for (qsizetype i = 1; i < rows->size(); ++i) {
        const QStringList &row = rows->at(i);
        writtenUnits += row.at(4).toLongLong();
        // Adds up instead of assigning, so a work that appears in more than one row still gets its
        // full number of units.
        if (row.at(2) == u"work"_s)
            written[row.at(1)] += row.at(4).toLongLong();
    }
    // Counts the rows of every kind, matched or not: a line dropped or counted twice changes this
    // sum even when the single works come out right.
    QCOMPARE(writtenUnits, allUnits);
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        QCOMPARE(written.value(it.key()), it.value());

    // The same report again changes nothing.
    r = run({u"--import-sales"_s, report.fileName(), u"--history"_s, historyFile});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(
        r.err.trimmed(), u"%1: %2 lines: 0 new, %2 already known, 0 updated"_s.arg(name).arg(lines.size()));
}

void TestBatch::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("errorHas");
    QTest::newRow("unknown option") << QStringList {u"--frobnicate"_s} << u"frobnicate"_s;
    QTest::newRow("scan without export") << QStringList {u"--scan"_s, u"art"_s} << u"--export"_s;
    QTest::newRow("unknown category")
        << QStringList {u"--scan"_s, u"mugs"_s, u"--export"_s, u"x"_s} << u"mugs"_s;
    // Texts exist for writing alone, so the message has to name the scan that the option belongs
    // to.
    QTest::newRow("texts of art") << QStringList {u"--scan"_s, u"art"_s, u"--save-texts"_s, u"x"_s}
                                  << u"--scan writing"_s;
    QTest::newRow("changes without history") << QStringList {u"--scan"_s, u"art"_s, u"--changes"_s,
        u"c.csv"_s, u"--no-history"_s} << u"--no-history"_s;
    QTest::newRow("import without files") << QStringList {u"--import-csv"_s, u"art"_s} << u"CSV files"_s;
    QTest::newRow("scan twice") << QStringList {u"--scan"_s, u"art"_s, u"--scan"_s, u"writing"_s,
        u"--export"_s, u"x.csv"_s}
                                << u"more than once"_s;
    QTest::newRow("site root with a path")
        << QStringList {u"--site-root"_s, u"https://www.redbubble.com/people"_s} << u"without a path"_s;
    QTest::newRow("site root with a query")
        << QStringList {u"--site-root"_s, u"https://a.example/?q=1"_s} << u"\"?\""_s;
    QTest::newRow("two exports") << QStringList {u"--scan"_s, u"art"_s, u"--export"_s, u"x"_s, u"--export"_s,
        u"y"_s} << u"--export is given more than once"_s;
    // The text has the right form, but February has no 30th day; the date has to be checked as a
    // date and not just as a pattern.
    QTest::newRow("earnings from no day")
        << QStringList {u"--earnings"_s, u"-"_s, u"--from"_s, u"2024-02-30"_s} << u"YYYY-MM-DD"_s;
    // Both dates are valid here and just their order is wrong, so the check has to compare the
    // two.
    QTest::newRow("earnings over no period")
        << QStringList {u"--earnings"_s, u"-"_s, u"--from"_s, u"2024-03-01"_s, u"--to"_s, u"2024-02-01"_s}
        << u"is after --to"_s;
    QTest::newRow("sales without reports") << QStringList {u"--import-sales"_s} << u"sales report files"_s;
    QTest::newRow("site root without scheme")
        << QStringList {u"--site-root"_s, u"www.redbubble.com"_s} << u"scheme and the host"_s;
}

void TestBatch::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, errorHas);
    const Run r = run(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(errorHas), qPrintable(r.err));
    // The usage text marks these as mistakes on the command line; it comes in addition to the
    // reason, which is looked up above.
    QVERIFY(r.err.contains(u"Usage: tallywick [options]"_s));
}

TALLYWICK_WEBENGINE_TEST_MAIN(TestBatch)

#include "tst_batch.moc"
