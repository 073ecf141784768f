// SPDX-License-Identifier: MIT
#include "cli/commandline.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void modes_data();
    void modes();
};

void TestCommandLine::modes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("siteRoot");
    QTest::addColumn<QString>("exportPath");

    using M = CommandLine::Mode;
    const QString def = u"https://www.redbubble.com"_s;
    QTest::newRow("window") << QStringList {} << int(M::Window) << def << QString();
    QTest::newRow("window elsewhere") << QStringList {u"--site-root"_s, u"http://127.0.0.1:5000/"_s}
                                      << int(M::Window) << u"http://127.0.0.1:5000"_s << QString();
    QTest::newRow("help") << QStringList {u"--help"_s} << int(M::Help) << def << QString();
    QTest::newRow("version") << QStringList {u"--version"_s} << int(M::Version) << def << QString();
    QTest::newRow("demo") << QStringList {u"--demo"_s} << int(M::Demo) << def << QString();
    QTest::newRow("batch") << QStringList {u"--scan"_s, u"art"_s, u"--export"_s, u"/tmp/a.csv"_s}
                           << int(M::Batch) << def << u"/tmp/a.csv"_s;
    QTest::newRow("batch with equals")
        << QStringList {u"--scan=writing"_s, u"--include-private"_s, u"--export=x.csv"_s} << int(M::Batch)
        << def << u"x.csv"_s;
    QTest::newRow("scan without export")
        << QStringList {u"--scan"_s, u"art"_s} << int(M::Error) << def << QString();
    QTest::newRow("unknown category")
        << QStringList {u"--scan"_s, u"mugs"_s, u"--export"_s, u"x"_s} << int(M::Error) << def << QString();
    QTest::newRow("export without scan")
        << QStringList {u"--export"_s, u"x"_s} << int(M::Error) << def << QString();
    QTest::newRow("unknown option") << QStringList {u"--frobnicate"_s} << int(M::Error) << def << QString();
    QTest::newRow("stray argument") << QStringList {u"art"_s} << int(M::Error) << def << QString();
    QTest::newRow("bad site root") << QStringList {u"--site-root"_s, u"example.com/x"_s} << int(M::Error)
                                   << def << QString();
    QTest::newRow("texts without export")
        << QStringList {u"--scan"_s, u"writing"_s, u"--save-texts"_s, u"/tmp/t"_s} << int(M::Batch) << def
        << QString();
    QTest::newRow("texts and export")
        << QStringList {u"--scan=writing"_s, u"--include-private"_s, u"--save-texts=t"_s, u"--export=x.csv"_s}
        << int(M::Batch) << def << u"x.csv"_s;
    QTest::newRow("texts of art") << QStringList {u"--scan"_s, u"art"_s, u"--save-texts"_s, u"/tmp/t"_s}
                                  << int(M::Error) << def << QString();
    QTest::newRow("texts without scan")
        << QStringList {u"--save-texts"_s, u"/tmp/t"_s} << int(M::Error) << def << QString();
    QTest::newRow("texts into a file")
        << QStringList {u"--scan"_s, u"writing"_s, u"--save-texts"_s, u"/dev/null"_s} << int(M::Error) << def
        << QString();
    QTest::newRow("Qt's own options") << QStringList {u"-platform"_s, u"offscreen"_s, u"-style=fusion"_s,
        u"--geometry"_s, u"800x600+0+0"_s, u"-reverse"_s}
                                      << int(M::Window) << def << QString();
    QTest::newRow("Qt's options around a scan")
        << QStringList {u"--scan"_s, u"art"_s, u"-platform"_s, u"offscreen"_s, u"--export"_s, u"/tmp/a.csv"_s}
        << int(M::Batch) << def << u"/tmp/a.csv"_s;
    QTest::newRow("demo with site root") << QStringList {u"--demo"_s, u"--site-root"_s, u"http://a.b"_s}
                                         << int(M::Error) << u"http://a.b"_s << QString();
    QTest::newRow("two scans") << QStringList {u"--scan"_s, u"art"_s, u"--scan"_s, u"writing"_s,
        u"--export"_s, u"/tmp/a.csv"_s}
                               << int(M::Error) << def << QString();
    QTest::newRow("two exports") << QStringList {u"--scan"_s, u"art"_s, u"--export"_s, u"/tmp/a.csv"_s,
        u"--export=/tmp/b.csv"_s} << int(M::Error)
                                 << def << QString();
    QTest::newRow("two site roots") << QStringList {u"--site-root"_s, u"http://a.b"_s, u"--site-root"_s,
        u"http://c.d"_s} << int(M::Error)
                                    << def << QString();
    QTest::newRow("export to standard output")
        << QStringList {u"--scan"_s, u"art"_s, u"--export"_s, u"-"_s} << int(M::Batch) << def << u"-"_s;
    QTest::newRow("export into a missing folder")
        << QStringList {u"--scan"_s, u"art"_s, u"--export"_s, u"/nonexistent-folder-of-tallywick/a.csv"_s}
        << int(M::Error) << def << QString();
    QTest::newRow("export onto a folder")
        << QStringList {u"--scan"_s, u"art"_s, u"--export"_s, u"/tmp"_s} << int(M::Error) << def << QString();
    QTest::newRow("export onto a device")
        << QStringList {u"--scan"_s, u"art"_s, u"--export"_s, u"/dev/null"_s} << int(M::Batch) << def
        << u"/dev/null"_s;
    QTest::newRow("time limit") << QStringList {u"--scan"_s, u"art"_s, u"--export"_s, u"/tmp/a.csv"_s,
        u"--page-time-limit"_s, u"5"_s}
                                << int(M::Batch) << def << u"/tmp/a.csv"_s;
    QTest::newRow("time limit of none")
        << QStringList {u"--scan"_s, u"art"_s, u"--export"_s, u"/tmp/a.csv"_s, u"--page-time-limit"_s, u"0"_s}
        << int(M::Error) << def << QString();
}

void TestCommandLine::modes()
{
    QFETCH(QStringList, args);
    QFETCH(int, mode);
    QFETCH(QString, siteRoot);
    QFETCH(QString, exportPath);
    args.prepend(u"tallywick"_s);
    const CommandLine cl = parseCommandLine(args);
    QCOMPARE(int(cl.mode), mode);
    QCOMPARE(cl.SiteRoot, siteRoot);
    QCOMPARE(cl.exportPath, exportPath);
    if (cl.mode == CommandLine::Mode::Error)
        QVERIFY(!cl.errorString.isEmpty());
    if (args.count(u"--scan"_s) > 1)
        QVERIFY2(cl.errorString.contains(u"--scan is given more than once"_s), qPrintable(cl.errorString));
    if (args.contains(u"--page-time-limit"_s) && cl.mode == CommandLine::Mode::Batch)
        QCOMPARE(cl.pageTimeLimitSeconds, 5);
    if (cl.mode == CommandLine::Mode::Batch && args.contains(u"--scan=writing"_s)) {
        QCOMPARE(cl.scan, Category::Writing);
        QVERIFY(cl.includePrivate);
    }
    if (cl.mode == CommandLine::Mode::Batch)
        QCOMPARE(cl.saveTextsFolder.isEmpty(), !args.join(u' ').contains(u"--save-texts"_s));
    if (args.contains(u"art"_s) && args.contains(u"--save-texts"_s))
        QVERIFY2(cl.errorString.contains(u"--scan writing"_s), qPrintable(cl.errorString));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
