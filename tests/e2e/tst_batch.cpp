// Batch mode as cron would run it: the program itself in a child process, against the sample market,
// with the browser profile in which a person signed in once through the window.

#include "app/mainwindow.h"
#include "browser/webenginebrowser.h"
#include "e2esupport.h"
#include "expectedrows.h"
#include "expectedtexts.h"
#include "samplemarket.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {

struct Run
{
    int exitCode = -1;
    QString err;
};

QByteArray csvOf(const QList<QStringList> &rows)
{
    auto line = [](const QStringList &fields) -> QString {
        QStringList quoted;
        for (QString f : fields)
            quoted << u'"' + f.replace(u"\""_s, u"\"\""_s) + u'"';
        return quoted.join(u',') + u"\r\n"_s;
    };
    QString text = line({u"Seq"_s, u"Title"_s, u"Page"_s, u"Item"_s, u"Saleable"_s, u"Sales"_s, u"Sales%"_s,
                         u"Comments"_s, u"Comments%"_s, u"Favourtings"_s, u"Favourtings%"_s, u"Views"_s});
    for (const QStringList &r : rows)
        text += line(r);
    return text.toUtf8();
}

} // namespace

class TestBatch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void scanWritesTheCsv();
    void notSignedIn();
    void failedPage();
    void unwritableExport();
    void saveTexts();
    void saveTextsWithAFailingPage();
    void badArguments_data();
    void badArguments();

private:
    Run run(const QStringList &args, const QString &dataHome = {});

    QTemporaryDir m_dir;
    std::unique_ptr<samplemarket::SampleMarket> m_market;
    QString m_root;
};

void TestBatch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_market = std::make_unique<samplemarket::SampleMarket>();
    QVERIFY(m_market->listen(0));
    m_root = m_market->siteRootText();

    // Sign in once through the window, "Remember me" ticked, in the profile the program uses by default
    // for this data folder; then close everything cleanly so the cookie reaches the disk.
    QWebEngineProfile *profile =
        createPersistentProfile(m_dir.filePath(u"data/tallywick/QtWebEngine/tallywick"_s));
    {
        WebEngineBrowser b1(profile);
        WebEngineBrowser b2(profile);
        MainWindow window(m_root, MainWindow::Panes{&b1, b1.view(), &b2, b2.view()});
        QSignalSpy loads(&b1, &Browser::documentComplete);
        window.show();
        b1.navigate(m_root + u"/signin"_s);
        QTRY_VERIFY_WITH_TIMEOUT(loads.count() == 1, 20000);
        b1.page()->runJavaScript(signInScript(true));
        QTRY_VERIFY_WITH_TIMEOUT(loads.count() == 2, 20000);
        QVERIFY(loads.last().at(0).value<LoadResult>().address.endsWith(u"/mybubble"_s));
    }
    delete profile;
}

Run TestBatch::run(const QStringList &args, const QString &dataHome)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_DATA_HOME"_s, dataHome.isEmpty() ? m_dir.filePath(u"data"_s) : dataHome);
    env.insert(u"XDG_CACHE_HOME"_s, m_dir.filePath(u"cache"_s));
    env.remove(u"DISPLAY"_s); // batch mode needs none
    env.remove(u"QT_QPA_PLATFORM"_s);
    p.setProcessEnvironment(env);
    // The sample market lives in this process: wait with the event loop running, so it can answer.
    QSignalSpy done(&p, &QProcess::finished);
    p.start(QStringLiteral(TALLYWICK_PROGRAM), args);
    if (!done.wait(120000)) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardError())};
}

void TestBatch::scanWritesTheCsv()
{
    const QString out = m_dir.filePath(u"art.csv"_s);
    const Run r = run({u"--scan"_s, u"art"_s, u"--export"_s, out, u"--site-root"_s, m_root});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), csvOf(expectedRows(m_market->account(), u"art"_s, m_root, false)));
    // One progress line per page, nothing else.
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), u"page 1: 25 works"_s);
    QCOMPARE(lines.filter(u"page "_s).size(), m_market->account().pageCount(u"art"_s));

    const Run all = run({u"--scan"_s, u"writing"_s, u"--include-private"_s, u"--export"_s, out, u"--site-root"_s, m_root});
    QVERIFY2(all.exitCode == 0, qPrintable(all.err));
    f.close(); // the file was replaced, not rewritten: open the new one
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), csvOf(expectedRows(m_market->account(), u"writing"_s, m_root, true)));
}

void TestBatch::notSignedIn()
{
    const Run r = run({u"--scan"_s, u"art"_s, u"--export"_s, m_dir.filePath(u"x.csv"_s), u"--site-root"_s, m_root},
                      m_dir.filePath(u"nobody"_s));
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.trimmed(),
             u"tallywick: not signed in: start tallywick, sign in with Remember me ticked, then run this again"_s);
    QVERIFY(!QFile::exists(m_dir.filePath(u"x.csv"_s)));
}

void TestBatch::failedPage()
{
    m_market->faults().failCategory = u"art"_s;
    m_market->faults().failPage = 2;
    m_market->faults().failStatus = 500;
    auto reset = qScopeGuard([&] { m_market->faults() = samplemarket::Faults(); });
    const Run r = run({u"--scan"_s, u"art"_s, u"--export"_s, m_dir.filePath(u"y.csv"_s), u"--site-root"_s, m_root});
    QCOMPARE(r.exitCode, 1);
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2); // page 1's progress, then the reason
    QVERIFY2(lines.last().startsWith(u"tallywick: page 2 could not be loaded: "_s + m_root + u"/mybubble/art?page=2"_s),
             qPrintable(lines.last()));
    QVERIFY2(lines.last().contains(u"500"_s), qPrintable(lines.last()));
}

void TestBatch::unwritableExport()
{
    QFile blocker(m_dir.filePath(u"file"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString out = m_dir.filePath(u"file/inside/art.csv"_s); // below a regular file: root cannot either
    const Run r = run({u"--scan"_s, u"art"_s, u"--export"_s, out, u"--site-root"_s, m_root});
    QCOMPARE(r.exitCode, 1);
    const QString last = r.err.split(u'\n', Qt::SkipEmptyParts).last();
    QVERIFY2(last.startsWith(u"tallywick: could not write "_s + out), qPrintable(last));
}

void TestBatch::saveTexts()
{
    const QString folder = m_dir.filePath(u"texts"_s);
    const QString out = m_dir.filePath(u"writing.csv"_s);
    const Run r = run({u"--scan"_s, u"writing"_s, u"--include-private"_s, u"--save-texts"_s, folder, u"--export"_s,
                       out, u"--site-root"_s, m_root});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));

    // The table's order is the read order: the list is every row of it, as Select All leaves it.
    const QList<QStringList> rows = expectedRows(m_market->account(), u"writing"_s, m_root, true);
    QStringList items;
    for (const QStringList &row : rows)
        items << row[StatsTable::Item];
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
    QCOMPARE(progress.first(), u"text 1 of %1: %2"_s.arg(expected.size()).arg(expected.first().first));
    names.sort();
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), names);
    QVERIFY(QFile::exists(out));

    // Without --export only the texts are written.
    const QString only = m_dir.filePath(u"texts-only"_s);
    const Run textsOnly = run({u"--scan"_s, u"writing"_s, u"--save-texts"_s, only, u"--site-root"_s, m_root});
    QVERIFY2(textsOnly.exitCode == 0, qPrintable(textsOnly.err));
    QCOMPARE(QDir(only).entryList(QDir::Files).size(),
             expectedRows(m_market->account(), u"writing"_s, m_root, false).size());
}

void TestBatch::saveTextsWithAFailingPage()
{
    const QList<samplemarket::Work> works = m_market->account().works(u"writing"_s);
    m_market->faults().failEditWork = works.at(2).id;
    auto reset = qScopeGuard([&] { m_market->faults() = samplemarket::Faults(); });
    const QString folder = m_dir.filePath(u"texts-failing"_s);
    const Run r = run({u"--scan"_s, u"writing"_s, u"--include-private"_s, u"--save-texts"_s, folder,
                       u"--site-root"_s, m_root});
    QCOMPARE(r.exitCode, 1);
    const QString last = r.err.split(u'\n', Qt::SkipEmptyParts).last();
    QVERIFY2(last.startsWith(u"tallywick: 1 of %1 texts could not be saved; the first: "_s.arg(works.size())),
             qPrintable(last));
    QVERIFY2(last.contains(m_root + works.at(2).editPath()) && last.contains(u"500"_s), qPrintable(last));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), works.size() - 1); // the run went on
}

void TestBatch::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("errorHas");
    QTest::newRow("unknown option") << QStringList{u"--frobnicate"_s} << u"frobnicate"_s;
    QTest::newRow("scan without export") << QStringList{u"--scan"_s, u"art"_s} << u"--export"_s;
    QTest::newRow("unknown category") << QStringList{u"--scan"_s, u"mugs"_s, u"--export"_s, u"x"_s} << u"mugs"_s;
    QTest::newRow("texts of art") << QStringList{u"--scan"_s, u"art"_s, u"--save-texts"_s, u"x"_s}
                                  << u"--scan writing"_s;
    QTest::newRow("site root with a path")
        << QStringList{u"--site-root"_s, u"https://www.redbubble.com/people"_s} << u"without a path"_s;
    QTest::newRow("site root with a query") << QStringList{u"--site-root"_s, u"https://a.example/?q=1"_s} << u"\"?\""_s;
    QTest::newRow("site root without scheme") << QStringList{u"--site-root"_s, u"www.redbubble.com"_s}
                                              << u"scheme and the host"_s;
}

void TestBatch::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, errorHas);
    const Run r = run(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(errorHas), qPrintable(r.err));
    QVERIFY(r.err.contains(u"Usage: tallywick [options]"_s));
}

TALLYWICK_WEBENGINE_TEST_MAIN(TestBatch)

#include "tst_batch.moc"
