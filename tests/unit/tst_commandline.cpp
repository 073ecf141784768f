// SPDX-License-Identifier: MIT
#include "cli/commandline.h"
#include "history/historystore.h"
#include "shops/shoplist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

// Feeds argument lists to parseCommandLine() and compares the CommandLine that comes back: its
// mode, error text, paths, days and shops. The parser looks at the disk as well as at the words,
// so some tests lay out real files, links and permissions first. applyShop() is a second step on
// the parsed line: it picks the shop from a list and settles the site, and historyPathOf() then
// tells which history the run uses. Tests that change the environment, permissions or the
// application's names undo it through scope guards, because the test functions share one process.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void modes_data();
    void modes();
    void reasons_data();
    void reasons();
    void helpText();
    void outputsOfTheirOwn_data();
    void outputsOfTheirOwn();
    void textsFolderNotWritable();
    void defaultHistoryIsTheProgramsOwn();
    void shopOfTheRun_data();
    void shopOfTheRun();
    void todaysFilesAreTheFirstShop();
    void salesRun_data();
    void salesRun();
    void dailyScan_data();
    void dailyScan();
    void fileOfEachCategory_data();
    void fileOfEachCategory();
};

void TestCommandLine::modes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("siteRoot");
    QTest::addColumn<QString>("exportPath");

    using M = CommandLine::Mode;
    // The site root is compared in refused rows too. It stays the default unless a well-formed
    // --site-root was taken in before the refusal, as in "demo with site root", which is refused
    // and still reports the site it was given.
    const QString def = u"https://www.redbubble.com"_s;
    QTest::newRow("window") << QStringList {} << int(M::Window) << def << QString();
    // The slash at the end is dropped, so that paths can be joined to the root and two spellings
    // of one site compare equal.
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
    // Refused rows expect an empty export path even where --export was given, as in "unknown
    // category": a caller cannot pick up a file name from a line that was refused.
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
    // --save-texts is output enough for a scan: without it the same line would be refused for want
    // of --export, and here the export path simply stays empty.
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
    // /dev/null exists and is no folder, so it is refused for the texts, while "export onto a
    // device" below takes the same path as a file to write.
    QTest::newRow("texts into a file")
        << QStringList {u"--scan"_s, u"writing"_s, u"--save-texts"_s, u"/dev/null"_s} << int(M::Error) << def
        << QString();
    // Options of Qt have to be taken together with their values. If "-platform" alone were
    // skipped, "offscreen" would be left over as a stray argument and the line refused, as "art"
    // is above.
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
    // Both values are well formed, yet the root expected is the default: the repetition is refused
    // before either value is taken.
    QTest::newRow("two site roots") << QStringList {u"--site-root"_s, u"http://a.b"_s, u"--site-root"_s,
        u"http://c.d"_s} << int(M::Error)
                                    << def << QString();
    // "-" stands for standard output and passes through as it is; it is not looked up as a file in
    // the current folder.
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
    // The value 5 has no column of its own. modes() compares it with a literal 5, so another
    // accepted row with this option must give 5 as well or bring its own column.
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
    // The rows hold what the user types after the program's name. The parser expects the whole
    // list as the process gets it, with the name first.
    args.prepend(u"tallywick"_s);
    const CommandLine cl = parseCommandLine(args);
    QCOMPARE(int(cl.mode), mode);
    QCOMPARE(cl.SiteRoot, siteRoot);
    QCOMPARE(cl.exportPath, exportPath);
    if (cl.mode == CommandLine::Mode::Error)
        QVERIFY(!cl.errorString.isEmpty());
    // This and the checks below pick their rows by the words in args, so a new row can come under
    // them unasked. count() sees the spelling in two words: a line with "--scan=art" twice would
    // not be checked here.
    if (args.count(u"--scan"_s) > 1)
        QVERIFY2(cl.errorString.contains(u"--scan is given more than once"_s), qPrintable(cl.errorString));
    if (args.contains(u"--page-time-limit"_s) && cl.mode == CommandLine::Mode::Batch)
        QCOMPARE(cl.pageTimeLimitSeconds, 5);
    // Matches the spelling with "=" as one list entry. The two rows that have it also give
    // --include-private, and a new one must do so too or the second check fails. Rows with
    // "--scan" and "writing" as separate words pass by.
    if (cl.mode == CommandLine::Mode::Batch && args.contains(u"--scan=writing"_s)) {
        QCOMPARE(cl.scan, Category::Writing);
        QVERIFY(cl.includePrivate);
    }
    // Checked both ways: a batch line with the option must have a folder, one without it must have
    // none. The words are joined first because the option may stand alone or be written
    // "--save-texts=t".
    if (cl.mode == CommandLine::Mode::Batch)
        QCOMPARE(cl.saveTextsFolder.isEmpty(), !args.join(u' ').contains(u"--save-texts"_s));
    if (args.contains(u"art"_s) && args.contains(u"--save-texts"_s))
        QVERIFY2(cl.errorString.contains(u"--scan writing"_s), qPrintable(cl.errorString));
}

void TestCommandLine::reasons_data()
{
    // Every refusal in the words the user reads, and which of several wrong things is named first.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("errorString");

    using M = CommandLine::Mode;
    // The error text defaults to empty, and reasons() compares it exactly, so a row without a
    // fourth argument also states that the accepted line leaves no error text behind.
    const auto row = [](const char *name, const QStringList &args, M mode, const QString &error = {}) {
        QTest::newRow(name) << args << int(mode) << error;
    };
    // The capital letter and the full stop show that this sentence comes from Qt's own parser, as
    // the next one does; the program's own reasons begin in lower case or with the option. These
    // two rows therefore hang on Qt's wording.
    row("unknown option", {u"--frobnicate"_s}, M::Error, u"Unknown option 'frobnicate'."_s);
    row("option without its value", {u"--scan"_s}, M::Error, u"Missing value after '--scan'."_s);
    row("stray argument", {u"art"_s}, M::Error, u"unexpected argument \"art\""_s);
    row("scan twice", {u"--scan"_s, u"art"_s, u"--scan"_s, u"writing"_s, u"--export"_s, u"x"_s}, M::Error,
        u"--scan is given more than once: give it once"_s);
    // An unknown option is found while the line is being split into options, before --help is
    // looked at. The next row is the other side of it: --help wins over known options that
    // contradict each other, since --no-history with --history is refused elsewhere in this table.
    row("help before a wrong option", {u"--help"_s, u"--frobnicate"_s}, M::Error,
        u"Unknown option 'frobnicate'."_s);
    row("help wins over the rest", {u"--help"_s, u"--no-history"_s, u"--history"_s, u"h"_s}, M::Help);
    // Several tables cannot share one stream, because "all" writes a file for each category with
    // the category's name put into the file name (see fileOfEachCategory), and "-" has no name to
    // put it in.
    row("all to standard output", {u"--scan"_s, u"all"_s, u"--export"_s, u"-"_s}, M::Error,
        u"--scan all writes one table a category: give --export a file name, not \"-\""_s);
    row("texts of all", {u"--scan"_s, u"all"_s, u"--save-texts"_s, u"/tmp/t"_s}, M::Error,
        u"--save-texts saves the texts of written works: use it with --scan writing"_s);
    row("daily scan of a word", {u"--daily-scan"_s, u"daily"_s}, M::Error,
        u"--daily-scan \"daily\": choose on, off or status"_s);
    row("daily scan at no time", {u"--daily-scan"_s, u"on"_s, u"--at"_s, u"25:00"_s}, M::Error,
        u"--at \"25:00\": give the time of day as HH:MM, like 09:00 or 18:30"_s);
    // The options that shape the daily scan are refused with "off" in the same words as without
    // --daily-scan at all: they mean something only when the scan is being turned on.
    row("a time to turn off", {u"--daily-scan"_s, u"off"_s, u"--at"_s, u"09:00"_s}, M::Error,
        u"--at, --include-private and --shop belong to --daily-scan on"_s);
    row("a time alone", {u"--at"_s, u"09:00"_s}, M::Error,
        u"--at, --include-private and --shop belong to --daily-scan on"_s);
    row("daily scan with a scan", {u"--daily-scan"_s, u"on"_s, u"--scan"_s, u"art"_s}, M::Error,
        u"--daily-scan runs on its own: leave out every option but --at, --include-private and --shop"_s);
    row("scheduled with a shop", {u"--scheduled"_s, u"--shop"_s, u"A"_s}, M::Error,
        u"--scheduled runs on its own, as the daily scan's timer starts it: leave out the other options"_s);
    // Outside --daily-scan a run has one shop, so a second --shop is refused. With --daily-scan on
    // the same option may be repeated and its values make a list, as dailyScan_data shows.
    row("two shops for one scan", {u"--shop"_s, u"A"_s, u"--shop"_s, u"B"_s}, M::Error,
        u"--shop is given more than once: give it once"_s);
    row("scheduled", {u"--scheduled"_s}, M::Scheduled);
    row("daily scan status", {u"--daily-scan"_s, u"status"_s}, M::DailyScan);
    row("short help", {u"-h"_s}, M::Help);
    row("short version", {u"-v"_s}, M::Version);
    row("version wins over the rest", {u"--version"_s, u"--no-history"_s, u"--changes"_s, u"c"_s},
        M::Version);
    // --no-history is refused together with each option that would need the history, here and in
    // the two rows after it. The second has a complete scan on the line as well, which does not
    // change the answer.
    row("no history with history", {u"--no-history"_s, u"--history"_s, u"h"_s}, M::Error,
        u"--no-history keeps the history out of this run: leave out --history, --changes and --import-csv"_s);
    row("no history with changes", {u"--scan"_s, u"art"_s, u"--no-history"_s, u"--changes"_s, u"c"_s},
        M::Error,
        u"--no-history keeps the history out of this run: leave out --history, --changes and --import-csv"_s);
    row("no history with import", {u"--no-history"_s, u"--import-csv"_s, u"art"_s, u"f.csv"_s}, M::Error,
        u"--no-history keeps the history out of this run: leave out --history, --changes and --import-csv"_s);
    row("empty history", {u"--history"_s, u""_s}, M::Error, u"--history needs the history file"_s);
    row("import with scan", {u"--import-csv"_s, u"art"_s, u"--scan"_s, u"art"_s, u"f.csv"_s}, M::Error,
        u"--import-csv runs on its own: leave out --scan, --demo, --export, --save-texts and --changes"_s);
    row("import with export", {u"--import-csv"_s, u"art"_s, u"--export"_s, u"x"_s, u"f.csv"_s}, M::Error,
        u"--import-csv runs on its own: leave out --scan, --demo, --export, --save-texts and --changes"_s);
    // The choices named here lack "all", which --scan offers in its own message: an import reads
    // its files into one category.
    row("import of mugs", {u"--import-csv"_s, u"mugs"_s, u"f.csv"_s}, M::Error,
        u"--import-csv \"mugs\": choose art, clothing, calendars or writing"_s);
    row("import without files", {u"--import-csv"_s, u"art"_s}, M::Error,
        u"--import-csv needs the CSV files to import after the options"_s);
    // The category is matched without regard to capitals. The files named are not made by the
    // test, so the line is accepted without their being there; reading them is left to the import
    // itself.
    row("import", {u"--import-csv"_s, u"Art"_s, u"a.csv"_s, u"b.csv"_s}, M::Import);
    row("import with a history", {u"--import-csv"_s, u"art"_s, u"--history"_s, u"h.sqlite"_s, u"a.csv"_s},
        M::Import);
    // The same refusal covers both options, whichever was given, and wins over the one
    // --import-csv has for itself: the row "earnings with an import of exports" gives both and
    // expects this text.
    const QString salesAlone = u"--import-sales and --earnings run on their own: leave out --scan, --demo, "
                               "--export, --save-texts, --changes, --import-csv, --include-private, "
                               "--page-time-limit and --site-root"_s;
    const QString badDay = u"give a day of the calendar as YYYY-MM-DD, like 2024-01-31"_s;
    row("import sales", {u"--import-sales"_s, u"a.csv"_s, u"b.csv"_s}, M::Sales);
    row("import sales, then earnings",
        {u"--import-sales"_s, u"a.csv"_s, u"--earnings"_s, u"/tmp/e.csv"_s, u"--from"_s, u"2024-01-01"_s},
        M::Sales);
    row("earnings alone", {u"--earnings"_s, u"-"_s, u"--history"_s, u"h.sqlite"_s}, M::Sales);
    // A period may begin and end on the same day. The day chosen also tests the calendar: 29
    // February exists in 2024, while "from no day" below gives it in 2023 and is refused. The
    // second option is written with "=" to show both spellings on one line.
    row("earnings of one day", {u"--earnings"_s, u"-"_s, u"--from"_s, u"2024-02-29"_s, u"--to=2024-02-29"_s},
        M::Sales);
    row("import sales without files", {u"--import-sales"_s}, M::Error,
        u"--import-sales needs the sales report files to import after the options"_s);
    // Loose words are report files only after --import-sales. With --earnings alone the same
    // "a.csv" is a stray argument, since there is nothing for it to be imported into.
    row("earnings with a stray file", {u"--earnings"_s, u"-"_s, u"a.csv"_s}, M::Error,
        u"unexpected argument \"a.csv\""_s);
    row("empty earnings", {u"--import-sales"_s, u"a.csv"_s, u"--earnings"_s, u""_s}, M::Error,
        u"--earnings needs the CSV file to write"_s);
    row("earnings onto a folder", {u"--earnings"_s, u"/tmp"_s}, M::Error,
        u"--earnings \"/tmp\": it is a folder; give the name of the CSV file to write in it"_s);
    row("from no day", {u"--earnings"_s, u"-"_s, u"--from"_s, u"2023-02-29"_s}, M::Error,
        u"--from \"2023-02-29\": "_s + badDay);
    row("to in another form", {u"--earnings"_s, u"-"_s, u"--to"_s, u"31/12/2024"_s}, M::Error,
        u"--to \"31/12/2024\": "_s + badDay);
    // Days need both digits of month and day, so "2024-1-5" is refused. The time of day is read
    // less strictly: --at takes "7:05" in dailyScan_data.
    row("to without its padding", {u"--earnings"_s, u"-"_s, u"--to"_s, u"2024-1-5"_s}, M::Error,
        u"--to \"2024-1-5\": "_s + badDay);
    // Both days are good by themselves; the refusal is about their order. The message repeats them
    // without quotation marks, unlike the ones about a day that cannot be read.
    row("from after to", {u"--earnings"_s, u"-"_s, u"--from"_s, u"2024-05-01"_s, u"--to"_s, u"2024-04-30"_s},
        M::Error,
        u"--from 2024-05-01 is after --to 2024-04-30: give a period that ends on or after the day it begins"_s);
    row("from without earnings", {u"--from"_s, u"2024-01-01"_s}, M::Error,
        u"--from and --to belong to --earnings"_s);
    // --import-sales makes this a sales run, but a period limits the earnings table and nothing
    // else, so --to needs --earnings itself and not just a line of the same mode.
    row("to after an import of sales only", {u"--import-sales"_s, u"a.csv"_s, u"--to"_s, u"2024-01-01"_s},
        M::Error, u"--from and --to belong to --earnings"_s);
    row("to with a scan", {u"--scan"_s, u"art"_s, u"--export"_s, u"/tmp/a.csv"_s, u"--to"_s, u"2024-01-01"_s},
        M::Error, u"--from and --to belong to --earnings"_s);
    row("import sales with a scan", {u"--import-sales"_s, u"--scan"_s, u"art"_s, u"a.csv"_s}, M::Error,
        salesAlone);
    row("earnings with an import of exports",
        {u"--import-csv"_s, u"art"_s, u"--earnings"_s, u"e.csv"_s, u"a.csv"_s}, M::Error, salesAlone);
    // This has a text of its own because the one for --history, --changes and --import-csv asks to
    // leave those options out, while here --no-history is the one to go.
    row("import sales without a history", {u"--no-history"_s, u"--import-sales"_s, u"a.csv"_s}, M::Error,
        u"--no-history keeps the history out of this run, and --import-sales and --earnings need it: leave "
        "out --no-history"_s);
    row("earnings twice", {u"--earnings"_s, u"a.csv"_s, u"--earnings"_s, u"b.csv"_s}, M::Error,
        u"--earnings is given more than once: give it once"_s);
    row("bad site root", {u"--site-root"_s, u"example.com/x"_s}, M::Error,
        u"--site-root \"example.com/x\": give the scheme and the host, like https://www.redbubble.com"_s);
    // Two things are wrong with this line, and the site root's form is named first. With a
    // well-formed root, as in "demo with site root", the refusal is the demo's.
    row("bad site root before demo", {u"--site-root"_s, u"example.com/x"_s, u"--demo"_s}, M::Error,
        u"--site-root \"example.com/x\": give the scheme and the host, like https://www.redbubble.com"_s);
    row("demo with scan", {u"--demo"_s, u"--scan"_s, u"art"_s}, M::Error,
        u"--demo runs on its own sample market and its own shops: leave out --site-root, --scan and --shop"_s);
    row("demo with site root", {u"--demo"_s, u"--site-root"_s, u"http://a.b"_s}, M::Error,
        u"--demo runs on its own sample market and its own shops: leave out --site-root, --scan and --shop"_s);
    // --export without --scan is refused in the next row, but --demo is decided before that rule
    // is reached, so the line starts the demo with no error.
    row("demo with export", {u"--demo"_s, u"--export"_s, u"x"_s}, M::Demo);
    row("export without scan", {u"--export"_s, u"x"_s}, M::Error,
        u"--export, --save-texts, --changes and --include-private belong to --scan"_s);
    row("private without scan", {u"--include-private"_s}, M::Error,
        u"--export, --save-texts, --changes and --include-private belong to --scan"_s);
    row("changes without scan", {u"--changes"_s, u"c"_s}, M::Error,
        u"--export, --save-texts, --changes and --include-private belong to --scan"_s);
    row("unknown category", {u"--scan"_s, u"mugs"_s, u"--export"_s, u"x"_s}, M::Error,
        u"--scan \"mugs\": choose art, clothing, calendars, writing or all"_s);
    row("category in capitals", {u"--scan"_s, u"ART"_s, u"--export"_s, u"/tmp/a.csv"_s}, M::Batch);
    row("texts of art", {u"--scan"_s, u"art"_s, u"--save-texts"_s, u"t"_s}, M::Error,
        u"--save-texts saves the texts of written works: use it with --scan writing"_s);
    row("texts into nothing", {u"--scan"_s, u"writing"_s, u"--save-texts"_s, u""_s}, M::Error,
        u"--save-texts needs the folder to save the texts in"_s);
    row("texts into a file", {u"--scan"_s, u"writing"_s, u"--save-texts"_s, u"/dev/null"_s}, M::Error,
        u"--save-texts \"/dev/null\" is a file, not a folder"_s);
    // The path is followed upwards to the first part that exists, here a file, and the message
    // names that part. The next row passes the same walk: its folders may be new, because /tmp
    // above them exists and can be written.
    row("texts below a file", {u"--scan"_s, u"writing"_s, u"--save-texts"_s, u"/etc/passwd/texts"_s},
        M::Error, u"--save-texts \"/etc/passwd/texts\": /etc/passwd is not a folder; give another folder"_s);
    row("texts in a new folder",
        {u"--scan"_s, u"writing"_s, u"--save-texts"_s, u"/tmp/tallywick-new/texts"_s}, M::Batch);
    // With --save-texts the export may be left out but not given empty. The message differs from
    // the one two rows below, where --export is the output the scan still lacks.
    row("texts and an empty export",
        {u"--scan"_s, u"writing"_s, u"--save-texts"_s, u"t"_s, u"--export"_s, u""_s}, M::Error,
        u"--export needs the CSV file to write"_s);
    row("scan without export", {u"--scan"_s, u"art"_s}, M::Error,
        u"--scan needs --export FILE: the CSV file to write"_s);
    row("scan with an empty export", {u"--scan"_s, u"art"_s, u"--export"_s, u""_s}, M::Error,
        u"--scan needs --export FILE: the CSV file to write"_s);
    row("export onto a folder", {u"--scan"_s, u"art"_s, u"--export"_s, u"/tmp"_s}, M::Error,
        u"--export \"/tmp\": it is a folder; give the name of the CSV file to write in it"_s);
    // An export must go into a folder that is already there, unlike the folder for --save-texts,
    // which may be new.
    row("export into a missing folder",
        {u"--scan"_s, u"art"_s, u"--export"_s, u"/nonexistent-folder-of-tallywick/a.csv"_s}, M::Error,
        u"--export \"/nonexistent-folder-of-tallywick/a.csv\": the folder /nonexistent-folder-of-tallywick does not exist; make it first or give another file"_s);
    row("export below a file", {u"--scan"_s, u"art"_s, u"--export"_s, u"/etc/passwd/a.csv"_s}, M::Error,
        u"--export \"/etc/passwd/a.csv\": /etc/passwd is not a folder; give another file"_s);
    // The limit runs from 1 to 3600 with both ends allowed by the message. The three rows try one
    // below (0), a word that is no number, and one above (3601), and expect the same text with the
    // user's own value in it.
    row("time limit of none",
        {u"--scan"_s, u"art"_s, u"--export"_s, u"/tmp/a.csv"_s, u"--page-time-limit"_s, u"0"_s}, M::Error,
        u"--page-time-limit \"0\": give the seconds, from 1 to 3600"_s);
    row("time limit in words",
        {u"--scan"_s, u"art"_s, u"--export"_s, u"/tmp/a.csv"_s, u"--page-time-limit"_s, u"ten"_s}, M::Error,
        u"--page-time-limit \"ten\": give the seconds, from 1 to 3600"_s);
    row("time limit too long",
        {u"--scan"_s, u"art"_s, u"--export"_s, u"/tmp/a.csv"_s, u"--page-time-limit"_s, u"3601"_s}, M::Error,
        u"--page-time-limit \"3601\": give the seconds, from 1 to 3600"_s);
    // This row and "bad time limit before empty changes" fix the order of the checks: --export
    // first, then --page-time-limit, then --changes. Moving one of them changes which fault the
    // user reads first.
    row("bad export before bad time limit",
        {u"--scan"_s, u"art"_s, u"--export"_s, u"/tmp"_s, u"--page-time-limit"_s, u"0"_s}, M::Error,
        u"--export \"/tmp\": it is a folder; give the name of the CSV file to write in it"_s);
    row("empty changes", {u"--scan"_s, u"art"_s, u"--changes"_s, u""_s}, M::Error,
        u"--changes needs the CSV file to write"_s);
    row("changes onto a folder", {u"--scan"_s, u"art"_s, u"--changes"_s, u"/tmp"_s}, M::Error,
        u"--changes \"/tmp\": it is a folder; give the name of the CSV file to write in it"_s);
    // The table of changes is output enough for a scan, as the texts are, so --export can be left
    // out.
    row("changes alone", {u"--scan"_s, u"art"_s, u"--changes"_s, u"/tmp/c.csv"_s}, M::Batch);
    row("bad time limit before empty changes",
        {u"--scan"_s, u"art"_s, u"--changes"_s, u""_s, u"--page-time-limit"_s, u"0"_s}, M::Error,
        u"--page-time-limit \"0\": give the seconds, from 1 to 3600"_s);
    // The shops.
    const QString addAlone = u"--add-shop runs on its own: leave out every option but --site-root"_s;
    const QString listAlone = u"--list-shops runs on its own: leave out the other options"_s;
    // Shop names are not looked up at this stage: the parser has no list of shops and accepts
    // "Prints" as a word. An unknown name is refused later by applyShop(), as "no such shop" in
    // shopOfTheRun_data shows.
    row("shop of a scan", {u"--scan"_s, u"art"_s, u"--export"_s, u"/tmp/a.csv"_s, u"--shop"_s, u"Prints"_s},
        M::Batch);
    row("shop of the window", {u"--shop=My shop"_s}, M::Window);
    row("shop of an import", {u"--shop"_s, u"Prints"_s, u"--import-csv"_s, u"art"_s, u"a.csv"_s}, M::Import);
    // A shop still gives the run its site when its history is left alone, so the two options do
    // not contradict each other.
    row("shop without its history", {u"--shop"_s, u"Prints"_s, u"--no-history"_s}, M::Window);
    row("empty shop", {u"--shop"_s, u""_s, u"--scan"_s, u"art"_s, u"--export"_s, u"/tmp/a.csv"_s}, M::Error,
        u"--shop needs the name of a shop (--list-shops lists them)"_s);
    row("shop twice", {u"--shop"_s, u"A"_s, u"--shop"_s, u"B"_s}, M::Error,
        u"--shop is given more than once: give it once"_s);
    row("demo with shop", {u"--demo"_s, u"--shop"_s, u"Prints"_s}, M::Error,
        u"--demo runs on its own sample market and its own shops: leave out --site-root, --scan and --shop"_s);
    row("add a shop", {u"--add-shop"_s, u"Prints"_s}, M::AddShop);
    // --site-root is the one option that goes with --add-shop, since it says which site the new
    // shop is on. It is still checked for its form, as the next row shows, while --list-shops
    // refuses even a good one.
    row("add a shop on a site", {u"--add-shop"_s, u"Prints"_s, u"--site-root"_s, u"http://127.0.0.1:5000/"_s},
        M::AddShop);
    row("add a shop on no site", {u"--add-shop"_s, u"Prints"_s, u"--site-root"_s, u"example.com/x"_s},
        M::Error,
        u"--site-root \"example.com/x\": give the scheme and the host, like https://www.redbubble.com"_s);
    row("add a shop with a slash", {u"--add-shop"_s, u"a/b"_s}, M::Error,
        u"--add-shop \"a/b\": a shop's name can hold letters, digits, spaces, \"-\" and \"_\"; \"/\" is none "
        "of them"_s);
    row("add a shop of no name", {u"--add-shop"_s, u""_s}, M::Error,
        u"--add-shop \"\": a shop's name cannot be empty"_s);
    row("add a shop and scan", {u"--add-shop"_s, u"Prints"_s, u"--scan"_s, u"art"_s, u"--export"_s, u"x"_s},
        M::Error, addAlone);
    row("add a shop in a shop", {u"--add-shop"_s, u"Prints"_s, u"--shop"_s, u"Other"_s}, M::Error, addAlone);
    row("add a shop with a history", {u"--add-shop"_s, u"Prints"_s, u"--history"_s, u"h"_s}, M::Error,
        addAlone);
    // --add-shop is judged before --demo, so the message is its own and not the demo's. In "list
    // the shops and add one" --list-shops comes before --add-shop in the same way.
    row("add a shop in the demo", {u"--demo"_s, u"--add-shop"_s, u"Prints"_s}, M::Error, addAlone);
    row("list the shops", {u"--list-shops"_s}, M::ListShops);
    row("list the shops of a site", {u"--list-shops"_s, u"--site-root"_s, u"http://a.b"_s}, M::Error,
        listAlone);
    row("list the shops and add one", {u"--list-shops"_s, u"--add-shop"_s, u"Prints"_s}, M::Error, listAlone);
    // The options a scan can take, on one line: three outputs, a history, a time limit and a site.
    // It guards against a new rule that refuses two of them together by mistake.
    row("everything",
        {u"--scan"_s, u"writing"_s, u"--include-private"_s, u"--export"_s, u"/tmp/a.csv"_s, u"--save-texts"_s,
            u"/tmp/t"_s, u"--changes"_s, u"/tmp/c.csv"_s, u"--history"_s, u"/tmp/h.sqlite"_s,
            u"--page-time-limit"_s, u"9"_s, u"--site-root"_s, u"http://127.0.0.1:1"_s},
        M::Batch);
}

void TestCommandLine::reasons()
{
    QFETCH(QStringList, args);
    QFETCH(int, mode);
    QFETCH(QString, errorString);
    args.prepend(u"tallywick"_s);
    const CommandLine cl = parseCommandLine(args);
    QCOMPARE(int(cl.mode), mode);
    // Compared as a whole and not by a part of it, so that a second reason added to the text, or
    // one left on an accepted line, fails the row.
    QCOMPARE(cl.errorString, errorString);
}

void TestCommandLine::helpText()
{
    // The path is found from this source file's place, so the test can run from another folder.
    // The text is compared in full below: a new option, or a change in how its lines wrap, needs
    // the fixture brought up to date.
    QFile golden(QFINDTESTDATA("../fixtures/commandline/help.txt"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    const CommandLine cl = parseCommandLine({u"tallywick"_s, u"--help"_s});
    // With an application object Qt names the running program; the program parses before it has one.
    QString usage = cl.usage;
    // The usage line would otherwise name this test's own program, as it was started, and differ
    // between build folders.
    usage.replace(QCoreApplication::arguments().constFirst(), u"tallywick"_s);
    QCOMPARE(usage, QString::fromUtf8(golden.readAll()));
}

void TestCommandLine::outputsOfTheirOwn_data()
{
    // "@" stands for a folder holding h.sqlite, h.sqlite-wal, a.csv, hard.csv (a hard link of a.csv)
    // and hl.sqlite -> h.sqlite; the default history is @/data/tallywick/history.sqlite.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("errorString"); // empty: a batch run
    const QStringList scan {u"--scan"_s, u"art"_s};
    const QStringList history {u"--history"_s, u"@/h.sqlite"_s};
    // Begins with a space because each row puts the option and its quoted path in front of it. The
    // history is named by its main file even when the output is one of the files beside it.
    const QString replaces
        = u" would replace the history @/h.sqlite: give another file, the history is kept as it is"_s;
    QTest::newRow("export onto the history") << scan + history + QStringList {u"--export"_s, u"@/h.sqlite"_s}
                                             << u"--export \"@/h.sqlite\""_s + replaces;
    // SQLite keeps committed pages in the -wal file until they are copied into the database, so
    // writing a table over it could lose scans while h.sqlite itself stays untouched.
    QTest::newRow("changes onto its log")
        << scan + history + QStringList {u"--changes"_s, u"@/h.sqlite-wal"_s}
        << u"--changes \"@/h.sqlite-wal\""_s + replaces;
    // The test makes no -shm file. The refusal must come from the name beside the history, because
    // there is no file on the disk to compare; the same goes for -journal further down.
    QTest::newRow("export onto its shared memory, not there yet") << scan + history
            + QStringList {u"--export"_s, u"@/h.sqlite-shm"_s} << u"--export \"@/h.sqlite-shm\""_s + replaces;
    // The link's own name has nothing in common with the history's side files, so the link has to
    // be followed to see that both are one file. The message keeps the name the user gave.
    QTest::newRow("export through a link to the history")
        << scan + history + QStringList {u"--export"_s, u"@/hl.sqlite"_s}
        << u"--export \"@/hl.sqlite\""_s + replaces;
    QTest::newRow("export onto the default history")
        << scan + QStringList {u"--export"_s, u"@/data/tallywick/history.sqlite"_s}
        << u"--export \"@/data/tallywick/history.sqlite\" would replace the history "
           "@/data/tallywick/history.sqlite: give another file, the history is kept as it is"_s;
    // The line alone leaves the file to the kept files the program names before it reads the line:
    // tst_batch's keptFilesAreNeverReplaced shows the run refused.
    QTest::newRow("without a history the line names no history")
        << scan + QStringList {u"--no-history"_s, u"--export"_s, u"@/data/tallywick/history.sqlite"_s}
        << QString();
    const QStringList sales {u"--import-sales"_s, u"@/a.csv"_s};
    QTest::newRow("earnings onto the history")
        << sales + history + QStringList {u"--earnings"_s, u"@/h.sqlite"_s}
        << u"--earnings \"@/h.sqlite\""_s + replaces;
    // --earnings stands before --history here. The two can be compared only after the whole line
    // is read, so their order must not matter.
    QTest::newRow("earnings onto its log") << QStringList {u"--earnings"_s, u"@/h.sqlite-wal"_s} + history
                                           << u"--earnings \"@/h.sqlite-wal\""_s + replaces;
    QTest::newRow("earnings onto its journal, not there yet")
        << QStringList {u"--earnings"_s, u"@/h.sqlite-journal"_s} + history
        << u"--earnings \"@/h.sqlite-journal\""_s + replaces;
    QTest::newRow("earnings onto the default history")
        << QStringList {u"--earnings"_s, u"@/data/tallywick/history.sqlite"_s}
        << u"--earnings \"@/data/tallywick/history.sqlite\" would replace the history "
           "@/data/tallywick/history.sqlite: give another file, the history is kept as it is"_s;
    // hard.csv is a hard link of a.csv: following symbolic links and tidying the ".." still leaves
    // two different paths. Only the identity of the file on the disk shows that writing the
    // earnings would destroy the report being imported.
    QTest::newRow("earnings onto the report taken in")
        << sales + QStringList {u"--earnings"_s, u"@/data/../hard.csv"_s}
        << u"--earnings \"@/data/../hard.csv\" is the sales report @/a.csv to import: give another file"_s;
    // x.csv does not exist yet, so sameness is seen from the path. In the next row both files
    // exist under different names, and it is seen from the file itself; a check needs both ways.
    QTest::newRow("export and changes one file")
        << scan + QStringList {u"--export"_s, u"@/x.csv"_s, u"--changes"_s, u"@/x.csv"_s}
        << u"--export \"@/x.csv\" and --changes \"@/x.csv\" are the same file: give each its own file"_s;
    QTest::newRow("one file by two names")
        << scan + QStringList {u"--export"_s, u"@/a.csv"_s, u"--changes"_s, u"@/data/../hard.csv"_s}
        << u"--export \"@/a.csv\" and --changes \"@/data/../hard.csv\" are the same file: give each its own "
           "file"_s;
    // The texts folder holds a list of what was saved in it, under this name. Only that file is
    // closed to other outputs: "export among the texts" puts a table in the same folder and is
    // accepted.
    QTest::newRow("export onto the list of the texts")
        << QStringList {u"--scan"_s, u"writing"_s, u"--save-texts"_s, u"@/texts"_s, u"--export"_s,
               u"@/texts/.tallywick-texts.json"_s}
        << u"--export \"@/texts/.tallywick-texts.json\" would replace the list of the texts in @/texts: give "
           "another file"_s;
    // The danger runs the other way here: the history would take the place of the list. The folder
    // given for the texts is the test's own, so "@" alone is a folder and the list lies directly
    // in it.
    QTest::newRow("the history as the list of the texts")
        << QStringList {u"--scan"_s, u"writing"_s, u"--save-texts"_s, u"@"_s, u"--history"_s,
               u"@/.tallywick-texts.json"_s}
        << u"--history \"@/.tallywick-texts.json\" would replace the list of the texts in @: give another file"_s;
    QTest::newRow("export among the texts") << QStringList {u"--scan"_s, u"writing"_s, u"--save-texts"_s,
        u"@/texts"_s, u"--export"_s, u"@/texts/table.csv"_s}
                                            << QString();
    QTest::newRow("earnings beside the report")
        << sales + history + QStringList {u"--earnings"_s, u"@/e.csv"_s} << QString();
    QTest::newRow("two files") << scan
            + QStringList {u"--export"_s, u"@/a.csv"_s, u"--changes"_s, u"@/c.csv"_s}
                               << QString();
    // Standard output is no file on the disk, so it cannot be the same as the one given to
    // --changes.
    QTest::newRow("standard output and a file")
        << scan + QStringList {u"--export"_s, u"-"_s, u"--changes"_s, u"@/c.csv"_s} << QString();
}

void TestCommandLine::outputsOfTheirOwn()
{
    QFETCH(QStringList, args);
    QFETCH(QString, errorString);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    // The guard is set before the variable is changed and runs on each way out, also when a
    // QVERIFY returns early. Otherwise later tests would look for the default history in a folder
    // that is gone.
    auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", dataHome); });
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(u"data"_s)));
    QVERIFY(QDir().mkpath(dir.filePath(u"data/tallywick"_s)));
    QVERIFY(QDir().mkpath(dir.filePath(u"texts"_s)));
    // The files are made empty: their being there is what counts, not what they hold. The default
    // history is among them, so the rows that write onto it meet a real file.
    for (const QString &name :
        {u"h.sqlite"_s, u"h.sqlite-wal"_s, u"a.csv"_s, u"data/tallywick/history.sqlite"_s}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(dir.filePath(u"h.sqlite"_s), dir.filePath(u"hl.sqlite"_s)));
    // QFile::link() makes a symbolic link on Unix, so the hard link needs the system's own call.
    // It returns 0 when it succeeds, and it needs a.csv to be there already.
    QCOMPARE(::link(QFile::encodeName(dir.filePath(u"a.csv"_s)).constData(),
                 QFile::encodeName(dir.filePath(u"hard.csv"_s)).constData()),
        0);
    // The folder's name is known only now, so the "@" of the rows is filled in here, in the
    // arguments and below in the expected message, which quotes the paths as they were given.
    for (QString &arg : args)
        arg.replace(u"@"_s, dir.path());
    errorString.replace(u"@"_s, dir.path());

    const CommandLine cl = parseCommandLine(QStringList {u"tallywick"_s} + args);
    QCOMPARE(cl.errorString, errorString);
    // An accepted row has no column for its mode: it is worked out from the words. contains()
    // needs the option as an entry of its own, so a sales row written "--earnings=..." would be
    // taken for a batch run.
    const bool sales = args.contains(u"--import-sales"_s) || args.contains(u"--earnings"_s);
    QCOMPARE(cl.mode,
        !errorString.isEmpty() ? CommandLine::Mode::Error
            : sales            ? CommandLine::Mode::Sales
                               : CommandLine::Mode::Batch);
}

void TestCommandLine::textsFolderNotWritable()
{
    // Permission bits do not hold root back: the folder would count as writable, the line would be
    // accepted, and the test would fail for a reason that has nothing to do with the parser.
    if (::geteuid() == 0)
        QSKIP("root may write into any folder");
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    // Declared after dir and so run before dir's destructor, which then removes a folder that has
    // its write permission back.
    auto writable = qScopeGuard(
        [&] { QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    // Once the folder itself, once a path two levels below it that does not exist. For "new/texts"
    // the nearest folder there is the temporary one, so both messages name it as the one that
    // cannot be written, while the first quoted path stays the user's.
    for (const QString &folder : {dir.path(), dir.filePath(u"new/texts"_s)}) {
        const CommandLine cl
            = parseCommandLine({u"tallywick"_s, u"--scan"_s, u"writing"_s, u"--save-texts"_s, folder});
        QCOMPARE(cl.mode, CommandLine::Mode::Error);
        // The reason in brackets is taken from the system's text for EACCES, so the comparison
        // holds in whatever language the system gives it.
        QCOMPARE(cl.errorString,
            u"--save-texts \"%1\": the folder %2 cannot be written (%3); give another folder"_s.arg(
                folder, dir.path(), qt_error_string(EACCES)));
    }
}

void TestCommandLine::defaultHistoryIsTheProgramsOwn()
{
    // The command line knows the history's place before the program has a name: the same place the
    // history takes once it has one.
    const QString name = QCoreApplication::applicationName();
    const QString organization = QCoreApplication::organizationName();
    auto restore = qScopeGuard([&] {
        QCoreApplication::setApplicationName(name);
        QCoreApplication::setOrganizationName(organization);
    });
    // Qt's place for an application's data is built from the organization's and the application's
    // name. Both are set here, the organization to nothing, because the test program's own name
    // would lead to another folder than the tool's.
    QCoreApplication::setApplicationName(u"tallywick"_s);
    QCoreApplication::setOrganizationName(QString());
    QCOMPARE(defaultHistoryPath(), history::HistoryStore::defaultPath());
    // The same object goes through three states, each laid over the last: no path gives the
    // default, a given path replaces it, and noHistory wins over the path that is still set and
    // yields an empty one.
    CommandLine cl;
    QCOMPARE(historyPathOf(cl), history::HistoryStore::defaultPath());
    cl.historyPath = u"/tmp/h.sqlite"_s;
    QCOMPARE(historyPathOf(cl), u"/tmp/h.sqlite"_s);
    cl.noHistory = true;
    QCOMPARE(historyPathOf(cl), QString());
    // ... and where the first shop keeps its history.
    QCOMPARE(defaultHistoryPath(), shops::ShopList().firstShop().historyPath());
}

void TestCommandLine::shopOfTheRun_data()
{
    // In a list of three shops: "My shop" (the first, on the default site), "Prints" on a market at
    // 127.0.0.1:5000, the shop used last, and "Mugs" on the default site. "@" is the data folder.
    QTest::addColumn<QStringList>("args");
    // The parser accepts the rows with an empty shop too; they are refused by applyShop(), and
    // their site and history columns are not looked at.
    QTest::addColumn<QString>("shop"); // the shop found; empty: refused
    QTest::addColumn<QString>("siteRoot");
    QTest::addColumn<QString>("history");
    QTest::addColumn<QString>("errorString");

    const QString market = u"http://127.0.0.1:5000"_s;
    const QString def = u"https://www.redbubble.com"_s;
    const QStringList scan {u"--scan"_s, u"art"_s, u"--export"_s, u"/tmp/a.csv"_s};
    // Without --shop the run goes to the shop used last, and takes both its site and its history
    // from it, though the line names neither.
    QTest::newRow("the last shop used")
        << scan << u"Prints"_s << market << u"@/shops/prints/history.sqlite"_s << QString();
    // Found without regard to capitals, but reported as the list spells it, so messages and
    // folders do not follow the user's spelling.
    QTest::newRow("by name, in any case") << scan + QStringList {u"--shop"_s, u"MUGS"_s} << u"Mugs"_s << def
                                          << u"@/shops/mugs/history.sqlite"_s << QString();
    QTest::newRow("the first shop") << QStringList {u"--shop"_s, u"my shop"_s} << u"My shop"_s << def
                                    << u"@/history.sqlite"_s << QString();
    // The first shop is what the tool kept before it knew of shops: on whatever site it is given.
    QTest::newRow("the first shop elsewhere")
        << scan + QStringList {u"--shop"_s, u"My shop"_s, u"--site-root"_s, u"http://127.0.0.1:7"_s}
        << u"My shop"_s << u"http://127.0.0.1:7"_s << u"@/history.sqlite"_s << QString();
    // Naming the shop's own site is no conflict. The slash at the end is taken off while the line
    // is read, so the two roots compare equal.
    QTest::newRow("its own site given") << scan + QStringList {u"--site-root"_s, market + u'/'} << u"Prints"_s
                                        << market << u"@/shops/prints/history.sqlite"_s << QString();
    // --history changes where this run keeps its records and nothing else: the shop and its site
    // are still those of the last shop used.
    QTest::newRow("another history") << scan + QStringList {u"--history"_s, u"/tmp/h.sqlite"_s} << u"Prints"_s
                                     << market << u"/tmp/h.sqlite"_s << QString();
    QTest::newRow("no history") << QStringList {u"--no-history"_s, u"--shop"_s, u"Mugs"_s} << u"Mugs"_s << def
                                << QString() << QString();
    QTest::newRow("an import") << QStringList {u"--import-csv"_s, u"art"_s, u"a.csv"_s} << u"Prints"_s
                               << market << u"@/shops/prints/history.sqlite"_s << QString();
    QTest::newRow("no such shop")
        << scan + QStringList {u"--shop"_s, u"Cups"_s} << QString() << QString() << QString()
        << u"--shop \"Cups\": there is no shop of that name; the shops are \"My shop\", \"Prints\", \"Mugs\" "
           "(--add-shop NAME adds one)"_s;
    // A shop other than the first is tied to its site, because scans of two sites in one history
    // would mix their works. Compare "the first shop elsewhere", where a different root is
    // accepted.
    QTest::newRow("another site than the shop's")
        << scan + QStringList {u"--site-root"_s, u"http://127.0.0.1:6"_s} << QString() << QString()
        << QString()
        << u"--site-root \"http://127.0.0.1:6\": the shop \"Prints\" is on http://127.0.0.1:5000, and its "
           "records are that site's; leave out --site-root, or add a shop for http://127.0.0.1:6 with "
           "--add-shop"_s;
    // The line is written out in place of `scan`, which already has an --export; a second one
    // would be refused by the parser before the shops are looked at. The next row can use `scan`
    // because it tests --changes.
    QTest::newRow("export onto the shop's history")
        << QStringList {u"--scan"_s, u"art"_s, u"--export"_s, u"@/shops/prints/history.sqlite"_s} << QString()
        << QString() << QString()
        << u"--export \"@/shops/prints/history.sqlite\" would replace the history "
           "@/shops/prints/history.sqlite: give another file, the history is kept as it is"_s;
    // The run is for "Prints", yet the histories of the other shops are guarded as well. The
    // message says "of another shop" so that the user can see why a file the run does not use is
    // refused.
    QTest::newRow("export onto another shop's history")
        << scan + QStringList {u"--changes"_s, u"@/shops/mugs/history.sqlite"_s} << QString() << QString()
        << QString()
        << u"--changes \"@/shops/mugs/history.sqlite\" would replace the history of another shop, "
           "@/shops/mugs/history.sqlite: give another file, that history is kept as it is"_s;
    QTest::newRow("earnings onto the first shop's history")
        << QStringList {u"--earnings"_s, u"@/history.sqlite"_s} << QString() << QString() << QString()
        << u"--earnings \"@/history.sqlite\" would replace the history of another shop, @/history.sqlite: "
           "give another file, that history is kept as it is"_s;
    QTest::newRow("earnings onto the shop's history")
        << QStringList {u"--earnings"_s, u"@/shops/prints/history.sqlite"_s} << QString() << QString()
        << QString()
        << u"--earnings \"@/shops/prints/history.sqlite\" would replace the history "
           "@/shops/prints/history.sqlite: give another file, the history is kept as it is"_s;
}

void TestCommandLine::shopOfTheRun()
{
    QFETCH(QStringList, args);
    QFETCH(QString, shop);
    QFETCH(QString, siteRoot);
    QFETCH(QString, history);
    QFETCH(QString, errorString);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString data = dir.filePath(u"data"_s);
    // A list on a new folder already has its first shop, "My shop", which is why two additions
    // make the three shops of the rows.
    shops::ShopList list(data, dir.filePath(u"cache"_s));
    const shops::ShopChange prints = list.add(u"Prints"_s, u"http://127.0.0.1:5000"_s);
    QVERIFY(prints.ok);
    QVERIFY(list.add(u"Mugs"_s).ok);
    // Lines without --shop now go to "Prints". The shop is named by its folder, which add() gave
    // back, and not by the name shown to the user.
    QVERIFY(list.setLastUsed(prints.shop.folder).ok);
    for (QString &arg : args)
        arg.replace(u"@"_s, data);
    history.replace(u"@"_s, data);
    errorString.replace(u"@"_s, data);

    CommandLine cl = parseCommandLine(QStringList {u"tallywick"_s} + args);
    // The words themselves must be in order in each row, so the refusals below are known to come
    // from applyShop() and not from the parser.
    QCOMPARE(cl.errorString, QString());
    // applyShop() writes into cl as well as giving back the reason: the shop and the site root
    // compared below are there only after this call. An empty reason means the line was accepted.
    QCOMPARE(applyShop(cl, list), errorString);
    if (shop.isEmpty())
        return;
    QVERIFY(cl.shop);
    QCOMPARE(cl.shop->name, shop);
    QCOMPARE(cl.SiteRoot, siteRoot);
    QCOMPARE(historyPathOf(cl), history);
}

void TestCommandLine::todaysFilesAreTheFirstShop()
{
    // A data folder as the tool left it before it knew of shops: the history and the profile's cookies
    // in the tool's folder, the cache in the cache folder, no list of shops.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString data = dir.filePath(u"data/tallywick"_s);
    const QString cache = dir.filePath(u"cache/tallywick"_s);
    // The three files stand for what an existing user has: the history, the browser profile and
    // its cache, the last under a root of its own.
    for (const QString &file : QStringList {data + u"/history.sqlite"_s,
             data + u"/QtWebEngine/tallywick/Cookies"_s, cache + u"/QtWebEngine/tallywick/Cache/index"_s}) {
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write("today") == 5);
    }
    // Built on the filled folders with nothing added, so the shop found must come from the files'
    // being where the tool used to keep them.
    const shops::ShopList list(data, cache);
    CommandLine cl
        = parseCommandLine({u"tallywick"_s, u"--scan"_s, u"art"_s, u"--export"_s, u"/tmp/a.csv"_s});
    QCOMPARE(applyShop(cl, list), QString());
    QVERIFY(cl.shop && cl.shop->isFirst());
    QCOMPARE(cl.shop->name, u"My shop"_s);
    // The run reads and writes today's files where they are, on the site it always used.
    QCOMPARE(historyPathOf(cl), data + u"/history.sqlite"_s);
    // The first shop's folders have no "shops" part in them, unlike "@/shops/prints" in
    // shopOfTheRun_data. If they moved, the user would be logged out and start with an empty
    // history.
    QCOMPARE(cl.shop->profileStoragePath(), data + u"/QtWebEngine/tallywick"_s);
    QCOMPARE(cl.shop->cachePath(), cache + u"/QtWebEngine/tallywick"_s);
    QCOMPARE(cl.shop->profileName(), u"tallywick"_s);
    QCOMPARE(cl.SiteRoot, u"https://www.redbubble.com"_s);
    // Nothing was made or moved.
    QVERIFY(!QFile::exists(list.indexPath()));
    QVERIFY(!QFile::exists(data + u"/shops"_s));
}

void TestCommandLine::salesRun_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("earnings");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    // The files stay in the order typed, b before a, and are not sorted. The days left out are
    // null QDates, which stand for a period open on that side.
    QTest::newRow("reports in the order given")
        << QStringList {u"--import-sales"_s, u"b.csv"_s, u"a.csv"_s, u"--history=h.sqlite"_s}
        << QStringList {u"b.csv"_s, u"a.csv"_s} << QString() << QDate() << QDate();
    QTest::newRow("a period after the reports")
        << QStringList {u"--import-sales"_s, u"a.csv"_s, u"--earnings"_s, u"-"_s, u"--from"_s,
               u"2023-07-01"_s, u"--to"_s, u"2023-12-31"_s}
        << QStringList {u"a.csv"_s} << u"-"_s << QDate(2023, 7, 1) << QDate(2023, 12, 31);
    QTest::newRow("earnings alone, open at the start")
        << QStringList {u"--earnings=/tmp/e.csv"_s, u"--to=2024-01-31"_s} << QStringList {} << u"/tmp/e.csv"_s
        << QDate() << QDate(2024, 1, 31);
}

void TestCommandLine::salesRun()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, files);
    QFETCH(QString, earnings);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const CommandLine cl = parseCommandLine(QStringList {u"tallywick"_s} + args);
    // Compared before the mode, so that a line refused by mistake shows its reason in the test's
    // output and not just a wrong number.
    QCOMPARE(cl.errorString, QString());
    QCOMPARE(cl.mode, CommandLine::Mode::Sales);
    QCOMPARE(cl.salesFiles, files);
    QCOMPARE(cl.earningsPath, earnings);
    QCOMPARE(cl.earningsFrom, from);
    QCOMPARE(cl.earningsTo, to);
}

void TestCommandLine::dailyScan_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("daily");
    QTest::addColumn<QTime>("at");
    QTest::addColumn<QStringList>("shops");
    QTest::addColumn<bool>("includePrivate");

    using D = CommandLine::DailySwitch;
    // Without --at the time stays a null QTime: the parser fills in no hour of its own, so the
    // code that sets up the timer can tell that none was given.
    QTest::newRow("on") << QStringList {u"--daily-scan"_s, u"on"_s} << int(D::On) << QTime() << QStringList()
                        << false;
    // Repeated --shop options are collected in the order given, and a name may hold a space. The
    // hour needs no leading zero here, although the refusal of "25:00" describes the form as
    // HH:MM.
    QTest::newRow("on at a time, two shops")
        << QStringList {u"--daily-scan=on"_s, u"--at"_s, u"7:05"_s, u"--shop"_s, u"Main"_s, u"--shop"_s,
               u"Other shop"_s, u"--include-private"_s}
        << int(D::On) << QTime(7, 5) << QStringList {u"Main"_s, u"Other shop"_s} << true;
    QTest::newRow("in capitals") << QStringList {u"--daily-scan"_s, u"OFF"_s} << int(D::Off) << QTime()
                                 << QStringList() << false;
    QTest::newRow("status") << QStringList {u"--daily-scan"_s, u"status"_s} << int(D::Status) << QTime()
                            << QStringList() << false;
}

void TestCommandLine::dailyScan()
{
    QFETCH(QStringList, args);
    QFETCH(int, daily);
    QFETCH(QTime, at);
    QFETCH(QStringList, shops);
    QFETCH(bool, includePrivate);
    args.prepend(u"tallywick"_s);
    const CommandLine cl = parseCommandLine(args);
    QCOMPARE(cl.mode, CommandLine::Mode::DailyScan);
    QCOMPARE(int(cl.dailySwitch), daily);
    QCOMPARE(cl.dailyAt, at);
    QCOMPARE(cl.dailyShops, shops);
    QCOMPARE(cl.includePrivate, includePrivate);
}

void TestCommandLine::fileOfEachCategory_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("writing");

    // The category goes in before the last dot of the file name, so "stats.csv" becomes
    // "stats-writing.csv" and keeps the extension other programs know it by. Without an extension
    // it goes at the end.
    QTest::newRow("an extension") << u"/tmp/stats.csv"_s << u"/tmp/stats-writing.csv"_s;
    QTest::newRow("none") << u"out/stats"_s << u"out/stats-writing"_s;
    // The dot belongs to the folder. A search for the last dot of the whole path would give
    // "a-writing.b/stats", a file in another folder.
    QTest::newRow("a dot in the folder") << u"a.b/stats"_s << u"a.b/stats-writing"_s;
    // A dot that begins the name marks a hidden file and not an extension. Cutting there would
    // leave the name "-writing.csv", which looks like an option when given to a command.
    QTest::newRow("a name of a dot") << u"/tmp/.csv"_s << u"/tmp/.csv-writing"_s;
    QTest::newRow("two dots") << u"stats.2024.csv"_s << u"stats.2024-writing.csv"_s;
}

void TestCommandLine::fileOfEachCategory()
{
    QFETCH(QString, path);
    QFETCH(QString, writing);
    QCOMPARE(pathForCategory(path, Category::Writing, true), writing);
    // With the last argument false the path comes back untouched, so a scan of one category writes
    // exactly the file the user named.
    QCOMPARE(pathForCategory(path, Category::Writing, false), path);

    const CommandLine cl = parseCommandLine({u"tallywick"_s, u"--scan"_s, u"ALL"_s, u"--export"_s, path});
    // The parser refuses an export into a folder that does not exist, and the relative folders
    // "out" and "a.b" are not made by the test. The mode is therefore checked only for rows whose
    // folder is there, such as /tmp or the current one.
    if (QFileInfo(path).absoluteDir().exists()) {
        QCOMPARE(cl.mode, CommandLine::Mode::Batch);
        QCOMPARE(cl.scans, allCategories());
    }
}

// Starts a QCoreApplication and no window system, so the tests run without a display. The object
// is needed all the same: helpText() reads the running program's arguments from it.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
