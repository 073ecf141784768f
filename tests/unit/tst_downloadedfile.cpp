// SPDX-License-Identifier: MIT
// A file downloaded in a pane: whether it is taken at all, the plain name it is saved under, never over
// a file that is there (nor one that appears while it is written), and whether it is a sales report to
// offer for import.
#include "browser/downloadname.h"
#include "browser/downloadorigin.h"
#include "earnings/reportheader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kHeader = "Order Date,Ship Date,Work,Order #,Product,Fulfilment Country,Destination Country,"
                           "Destination State,Status,Quantity,Retail Price (USD),Manufacturing Price (USD),"
                           "Artist Margin (USD)\r\n";

bool touch(const QString &path, const QByteArray &content = "x")
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

} // namespace

class TestDownloadedFile : public QObject
{
    Q_OBJECT
private slots:
    void plainName_data();
    void plainName();
    void longNamesKeepTheirSuffix();
    void freePath();
    void partialFiles();
    void moveToFreeName_data();
    void moveToFreeName();
    void moveThatFails();
    void refusal_data();
    void refusal();
    void isSalesReport_data();
    void isSalesReport();
    void onlyRegularFilesAreReports();
};

void TestDownloadedFile::plainName_data()
{
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << u"sales-2026-06-01-to-2026-11-30.csv"_s
                           << u"sales-2026-06-01-to-2026-11-30.csv"_s;
    QTest::newRow("a path") << u"../../.bashrc"_s << u"bashrc"_s;
    QTest::newRow("an absolute path") << u"/etc/passwd"_s << u"passwd"_s;
    QTest::newRow("a Windows path") << u"C:\\Users\\ann\\report.csv"_s << u"report.csv"_s;
    QTest::newRow("dot dot") << u".."_s << u"download"_s;
    QTest::newRow("empty") << QString() << u"download"_s;
    QTest::newRow("control characters") << u"re\nport\u0007.csv"_s << u"report.csv"_s;
    QTest::newRow("a hidden direction mark") << u"report\u202Evsc.exe"_s << u"reportvsc.exe"_s;
    QTest::newRow("next line (NEL)") << u"sales\u0085report.csv"_s << u"salesreport.csv"_s;
    QTest::newRow("another C1 control") << u"sales\u009Breport.csv"_s << u"salesreport.csv"_s;
    QTest::newRow("line separator") << u"sales\u2028report.csv"_s << u"salesreport.csv"_s;
    QTest::newRow("paragraph separator") << u"sales\u2029report.csv"_s << u"salesreport.csv"_s;
    QTest::newRow("separators at the ends") << u"\u2028report.csv\u2029"_s << u"report.csv"_s;
    // The engine's ".crdownload" beside the name must fit the file system's 255 bytes too.
    QTest::newRow("244 bytes stay") << QString(240, u'r') + u".csv"_s << QString(240, u'r') + u".csv"_s;
    QTest::newRow("245 bytes are cut, the suffix kept")
        << QString(241, u'r') + u".csv"_s << QString(240, u'r') + u".csv"_s;
    QTest::newRow("255 bytes are cut") << QString(251, u'r') + u".csv"_s << QString(240, u'r') + u".csv"_s;
    QTest::newRow("spaces and dots at the ends") << u"  report.csv. "_s << u"report.csv"_s;
    QTest::newRow("letters beyond ASCII") << u"Caf\u00e9 du Port.csv"_s << u"Caf\u00e9 du Port.csv"_s;
}

void TestDownloadedFile::plainName()
{
    QFETCH(QString, suggested);
    QFETCH(QString, expected);
    QCOMPARE(downloadname::plainName(suggested), expected);
}

void TestDownloadedFile::longNamesKeepTheirSuffix()
{
    // 300 characters of two bytes each: cut to 244 bytes (with ".crdownload" 255), at a whole
    // character, the suffix kept.
    const QString name = downloadname::plainName(QString(QString(300, QChar(0x00e9)) + u".csv"_s));
    QVERIFY(name.toUtf8().size() <= 244);
    QVERIFY(name.endsWith(u".csv"_s));
    QCOMPARE(name.toUtf8().size(), 120 * 2 + 4);
    // A character beyond U+FFFF (four bytes, two UTF-16 units) is not cut in half.
    QString faces;
    for (int i = 0; i < 100; ++i)
        faces += QString::fromUtf8("\xf0\x9f\x98\x80");
    const QString wide = downloadname::plainName(faces);
    QCOMPARE(wide.toUtf8().size(), 61 * 4);
    QVERIFY(!wide.back().isHighSurrogate());
    QCOMPARE(QString::fromUtf8(wide.toUtf8()), wide);
}

void TestDownloadedFile::freePath()
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    QCOMPARE(downloadname::freePath(folder, u"report.csv"_s), dir.filePath(u"report.csv"_s));
    QVERIFY(touch(dir.filePath(u"report.csv"_s)));
    QCOMPARE(downloadname::freePath(folder, u"report.csv"_s), dir.filePath(u"report (2).csv"_s));
    QVERIFY(touch(dir.filePath(u"report (2).csv"_s)));
    // A name a download still writes is taken too.
    QCOMPARE(downloadname::freePath(folder, u"report.csv"_s, {dir.filePath(u"report (3).csv"_s)}),
        dir.filePath(u"report (4).csv"_s));
    // A dangling link is a file of that name as well: nothing is written through it.
    QVERIFY(QFile::link(dir.filePath(u"nowhere"_s), dir.filePath(u"notes"_s)));
    QCOMPARE(downloadname::freePath(folder, u"notes"_s), dir.filePath(u"notes (2)"_s));
    // A name of the longest length gets its number by a shorter start, the suffix kept.
    const QString longest = QString(240, u'r') + u".csv"_s;
    QVERIFY(touch(dir.filePath(longest)));
    QCOMPARE(downloadname::freePath(folder, longest), dir.filePath(QString(236, u'r') + u" (2).csv"_s));
    // The untouched file is still the one it was.
    QFile kept(dir.filePath(u"report.csv"_s));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("x"));
}

void TestDownloadedFile::partialFiles()
{
    QTemporaryDir dir;
    QString error;
    const QString first = downloadname::reservePartial(dir.path(), u"report.csv"_s, &error);
    QCOMPARE(first, dir.filePath(u".report.csv.part"_s));
    QVERIFY(error.isEmpty());
    // Made, empty: another download, of this program or another, gets a name of its own.
    QVERIFY(QFileInfo(first).isFile());
    QCOMPARE(QFileInfo(first).size(), 0);
    QCOMPARE(downloadname::reservePartial(dir.path(), u"report.csv"_s, &error),
        dir.filePath(u".report.csv (2).part"_s));
    // A dangling link is never written through.
    QVERIFY(QFile::link(dir.filePath(u"nowhere"_s), dir.filePath(u".notes.part"_s)));
    QCOMPARE(
        downloadname::reservePartial(dir.path(), u"notes"_s, &error), dir.filePath(u".notes (2).part"_s));
    QVERIFY(!QFileInfo::exists(dir.filePath(u"nowhere"_s)));
    // The longest name's partial file leaves room for the engine's ".crdownload" too.
    const QString longest = downloadname::reservePartial(dir.path(), QString(240, u'r') + u".csv"_s, &error);
    QVERIFY(QFileInfo(longest).fileName().startsWith(u".rrr"_s));
    QCOMPARE(QFileInfo(longest).fileName().toUtf8().size() + qsizetype(sizeof(".crdownload") - 1), 255);
    // A folder that is not there has no partial file, and says so.
    QVERIFY(downloadname::reservePartial(dir.filePath(u"gone"_s), u"report.csv"_s, &error).isEmpty());
    QVERIFY2(error.contains(u".report.csv.part"_s), qPrintable(error));
}

void TestDownloadedFile::moveToFreeName_data()
{
    QTest::addColumn<bool>("linked"); // as where the file system refuses the rename that never replaces
    QTest::addColumn<QStringList>("there"); // files in the folder at the end, "x" in each; "@": a link
    QTest::addColumn<QStringList>("taken"); // names other downloads hold
    QTest::addColumn<QString>("expected");
    const QString report = u"report.csv"_s;
    for (const bool linked : {false, true}) {
        const QString way = linked ? u"linked, "_s : u"renamed, "_s;
        const auto row = [&way](const QString &name) { return &QTest::newRow(qPrintable(way + name)); };
        *row(u"the name free"_s) << linked << QStringList() << QStringList() << report;
        *row(u"the name taken at the end"_s)
            << linked << QStringList {report} << QStringList() << u"report (2).csv"_s;
        *row(u"two names taken"_s) << linked << QStringList {report, u"report (2).csv"_s} << QStringList()
                                   << u"report (3).csv"_s;
        *row(u"a name another download holds"_s)
            << linked << QStringList {report} << QStringList {u"report (2).csv"_s} << u"report (3).csv"_s;
        *row(u"a dangling link at the name"_s)
            << linked << QStringList {u"@report.csv"_s} << QStringList() << u"report (2).csv"_s;
    }
}

void TestDownloadedFile::moveToFreeName()
{
    QFETCH(bool, linked);
    QFETCH(QStringList, there);
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString partial = dir.filePath(u".report.csv.part"_s);
    QVERIFY(touch(partial, "the report"));
    for (const QString &name : there) {
        if (name.startsWith(u'@'))
            QVERIFY(QFile::link(dir.filePath(u"nowhere"_s), dir.filePath(name.mid(1))));
        else
            QVERIFY(touch(dir.filePath(name)));
    }
    QSet<QString> held;
    for (const QString &name : taken)
        held.insert(dir.filePath(name));
    const downloadname::Moved moved = downloadname::moveToFreeName(partial, dir.filePath(u"report.csv"_s),
        held, linked ? downloadname::MoveWay::Link : downloadname::MoveWay::Rename);
    QVERIFY2(moved.ok(), qPrintable(moved.errorString));
    QCOMPARE(moved.path, dir.filePath(expected));
    QCOMPARE(contentOf(moved.path), QByteArray("the report"));
    QVERIFY(!QFileInfo::exists(partial));
    // Every file that was there is still the one it was; nothing was written through a link.
    for (const QString &name : there) {
        if (name.startsWith(u'@'))
            QVERIFY(QFileInfo(dir.filePath(name.mid(1))).isSymLink());
        else
            QCOMPARE(contentOf(dir.filePath(name)), QByteArray("x"));
    }
    QVERIFY(!QFileInfo::exists(dir.filePath(u"nowhere"_s)));
}

void TestDownloadedFile::moveThatFails()
{
    QTemporaryDir dir;
    const QString partial = dir.filePath(u".report.csv.part"_s);
    QVERIFY(touch(partial, "the report"));
    // The folder it was to go to is not there: it says so and the partial file is left to its owner.
    const downloadname::Moved moved
        = downloadname::moveToFreeName(partial, dir.filePath(u"gone/report.csv"_s));
    QVERIFY(!moved.ok());
    QVERIFY2(moved.errorString.contains(u"report.csv"_s), qPrintable(moved.errorString));
    QVERIFY(moved.path.isEmpty());
    QCOMPARE(contentOf(partial), QByteArray("the report"));
}

void TestDownloadedFile::refusal_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("clicked");
    QTest::addColumn<bool>("taken");
    const QString report = u"http://127.0.0.1:8080/sales/report.csv"_s;
    const QString sales = u"http://127.0.0.1:8080/sales"_s;
    QTest::newRow("the shop's report, clicked on its page") << sales << report << true << true;
    QTest::newRow("no click") << sales << report << false << false;
    QTest::newRow("from a page of another port")
        << u"http://127.0.0.1:8081/sales"_s << report << true << false;
    QTest::newRow("from a page of another host")
        << u"http://localhost:8080/sales"_s << report << true << false;
    QTest::newRow("the shop's page, a file of elsewhere")
        << sales << u"http://evil.example/evil.desktop"_s << true << false;
    QTest::newRow("a file made by the page's script")
        << sales << u"blob:http://127.0.0.1:8080/1f2e"_s << true << false;
    QTest::newRow("a data address") << sales << u"data:text/plain,a.sh"_s << true << false;
    QTest::newRow("the page of another scheme")
        << u"https://127.0.0.1:8080/sales"_s << report << true << false;
    QTest::newRow("no page") << QString() << report << true << false;
    QTest::newRow("a relative address") << sales << u"/sales/report.csv"_s << true << false;
}

void TestDownloadedFile::refusal()
{
    QFETCH(QString, page);
    QFETCH(QString, address);
    QFETCH(bool, clicked);
    QFETCH(bool, taken);
    const QString root = u"http://127.0.0.1:8080"_s;
    const QString why = downloadorigin::refusal(root, page, address, clicked);
    QCOMPARE(why.isEmpty(), taken);
    if (!taken)
        QVERIFY2(why.contains(u"did not come from a click on the shop's site (http://127.0.0.1:8080)"_s),
            qPrintable(why));
    // Without a shop's site nothing is taken.
    QVERIFY(!downloadorigin::refusal({}, page, address, clicked).isEmpty());
}

void TestDownloadedFile::isSalesReport_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("expected");
    QTest::newRow("header and a line")
        << kHeader + " 3 Aug 26,N/A,Owl,1,Sticker,United States,Australia,none,pending,1,3.00,1.00,0.50\r\n"
        << true;
    QTest::newRow("header alone") << kHeader << true;
    QTest::newRow("with a byte-order mark") << "\xef\xbb\xbf" + kHeader << true;
    QTest::newRow("another currency") << QByteArray(kHeader).replace("USD", "AUD") << true;
    // Its header says what it is: a fault further on is the import's to report with its line.
    QTest::newRow("a bad line after the header") << kHeader + "not,a,line\r\n" << true;
    QTest::newRow("an export of the stats table") << QByteArray("\"Seq\",\"Title\",\"Page\"\r\n") << false;
    QTest::newRow("a page") << QByteArray("<!DOCTYPE html><html><body>Sales</body></html>") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("two currencies") << QByteArray(kHeader).replace("(USD),Artist", "(EUR),Artist") << false;
}

void TestDownloadedFile::isSalesReport()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, expected);
    QBuffer buffer(&content);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(earnings::hasSalesReportHeader(buffer), expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"download.csv"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(content), content.size());
    f.close();
    QCOMPARE(earnings::isSalesReportFile(path), expected);
}

void TestDownloadedFile::onlyRegularFilesAreReports()
{
    QTemporaryDir dir;
    QVERIFY(!earnings::isSalesReportFile(dir.path()));
    QVERIFY(!earnings::isSalesReportFile(dir.filePath(u"missing.csv"_s)));
    // A FIFO without a writer would hold a read up: it is no report.
    const QString fifo = dir.filePath(u"fifo.csv"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!earnings::isSalesReportFile(fifo));
}

QTEST_GUILESS_MAIN(TestDownloadedFile)

#include "tst_downloadedfile.moc"
