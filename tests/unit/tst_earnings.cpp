// SPDX-License-Identifier: MIT
#include "earnings/earningscsvwriter.h"
#include "earnings/earningsrows.h"
#include "earnings/lineidentity.h"
#include "earnings/salesreportreader.h"
#include "earnings/worklinker.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "faildevice.h"

#include <limits>

using namespace Qt::StringLiterals;
using namespace earnings;

// Follows sales lines from a report to the earnings table: lines read from fixtures or built by
// hand get an identity, are merged in a ledger, linked to works, summed into rows and written as
// CSV. Links belong to lines by position and point into the list of works by index, so they are
// made after the last report is added and go to earningsRows() with the same two lists. Much of
// what is expected rests on the order of the lines in the fixtures and of the works in
// fixtureWorks(). The tests keep nothing between them; each builds its own ledger, linker or
// writer.
Q_DECLARE_METATYPE(earnings::Match)

namespace {

// A report that cannot be read only warns here and whatever lines it has are returned, so the
// failure shows in the caller's own checks of sizes and counts. The folder macro has to be a
// string literal, as it is joined to the rest of the path at compile time.
QList<SalesLine> fixtureLines(const QString &name)
{
    const SalesReport r = readSalesReportFile(QStringLiteral(TALLYWICK_FIXTURES "/sales/") + name);
    if (!r.ok)
        qWarning("%s: %s", qPrintable(name), qPrintable(r.message()));
    return r.lines;
}

// The slug is what tells works apart: two works of one title with different slugs are several
// works, while the same title and slug twice is one. The "/edit" address is the one the CSV shows
// in its Item column.
Work work(const QString &title, const QString &slug, qint64 views)
{
    const QString address = u"http://127.0.0.1:8080/works/"_s + slug;
    return {address, title, address + u"/edit"_s, views};
}

// The works of the history the fixtures' lines are linked against.
QList<Work> fixtureWorks()
{
    // Tests name these works by index (0 Tom, 1 Maid, 4 Owl, 5 Fox, 7 Straße, 8 Moon Song), so a
    // new work belongs at the end. The views count too: 500 gives Tom a rate per 1000 views, and 0
    // leaves Maid without one.
    return {
        work(u"Tom & Jerry's Day Out"_s, u"1-tom"_s, 500),
        work(u"\"Maid of Heaven\"-Sir John Everett Millais"_s, u"2-maid"_s, 0),
        work(u"Harbour at Dusk"_s, u"3-harbour"_s, 10),
        work(u"Harbour at Dusk"_s, u"4-harbour-again"_s, 20),
        work(u"The Owl"_s, u"5-owl"_s, 3),
        work(u"Fox"_s, u"6-fox"_s, 1),
        work(u"Fox"_s, u"6-fox"_s, 1), // the same work read twice
        work(u"Stra\u00dfe"_s, u"7-strasse"_s, 1),
        work(u"Moon Song"_s, u"8-moon"_s, 1),
        work(u"moon song"_s, u"9-moon-lower"_s, 1),
    };
}

// Work and workText get the same string, so a test that needs them to differ sets one afterwards.
// Order number, product and quantity are fixed and the retail price is twice the margin: two calls
// with the same work, margin and day give lines of equal identity fields, which a ledger would
// tell apart only by their repeat number.
SalesLine saleOf(const QString &work, Cents margin, const QDate &day, const QString &currency = u"USD"_s,
    const QString &status = u"paid"_s)
{
    SalesLine l;
    l.work = work;
    l.workText = work;
    l.orderNumber = 7;
    l.orderDate = day;
    l.product = u"Sticker"_s;
    l.quantity = 1;
    l.retailPrice = 2 * margin;
    l.artistMargin = margin;
    l.currency = currency;
    l.status = status;
    return l;
}

// A failed write only warns and hands back what reached the buffer; the comparison in the caller
// then fails on the bytes.
QByteArray csvOf(const QList<EarningsRow> &rows)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EarningsCsvWriter writer;
    if (!writer.write(rows, &buffer))
        qWarning("%s", qPrintable(writer.errorString()));
    return buffer.data();
}

// Every field is quoted and the line ends in CR LF. This is also the whole output for an empty
// list of rows, which writerToPath() relies on.
const QByteArray kCsvHeader = "\"Title\",\"Item\",\"Match\",\"Currency\",\"Units\",\"Earnings\",\"Retail\","
                              "\"Last sold\",\"Views\",\"Earnings per 1000 views\"\r\n";

} // namespace

// Qt Test runs each private slot as a test, and a slot with the same name plus "_data" first to
// fill its table. The two names have to stay in step, or the QFETCH calls find no columns.
class TestEarnings : public QObject
{
    Q_OBJECT
private slots:
    void identity();
    void identityKeysNeverCollide();
    void overlappingReports();
    void lastReportGivesTheLine();

    void link_data();
    void link();
    void linkLinesOnce();
    void foldedForm_data();
    void foldedForm();

    void per1000Views_data();
    void per1000Views();
    void centsText_data();
    void centsText();
    void localizedDecimal_data();
    void localizedDecimal();

    void sumsOverOverlappingReports();
    void periodBothEndsIncluded();
    void unmatchedRowsPerTextAndCurrency();
    void rowOrder();
    void writerOnFailDevice_data();
    void writerOnFailDevice();
    void writerToPath();
};

void TestEarnings::identity()
{
    const QList<SalesLine> lines = fixtureLines(u"sales-2023-07-to-12.csv"_s);
    QCOMPARE(lines.size(), 7);
    const QList<LineIdentity> ids = identifyLines(lines);
    QCOMPARE(ids.size(), 7);
    // The key holds order number, order date, quantity, retail price in cents, then work and
    // product each led by its length, then the repeat number. "Tom & Jerry's Day Out" has 21
    // characters and "Sticker" 7, hence "21:" and "7:".
    QCOMPARE(ids.at(0).key(), u"1001|2023-08-03|2|632|21:Tom & Jerry's Day Out|7:Sticker#1"_s);
    // The same six fields again in the same file: a second line, not the first one again.
    QCOMPARE(ids.at(2).key(), u"1001|2023-08-03|2|632|21:Tom & Jerry's Day Out|7:Sticker#2"_s);
    QVERIFY(ids.at(0) != ids.at(2));
    QCOMPARE(ids.at(1).repeat, 1);
    // The Work text after unescaping, untrimmed: a trailing space stays part of it.
    QCOMPARE(ids.at(4).work, u"Harbour at Dusk "_s);
    // The two title forms are one title.
    SalesLine escaped = lines.at(3);
    SalesLine doubled = lines.at(3);
    escaped.workText = u"&quot;Maid of Heaven&quot;-Sir John Everett Millais"_s;
    // Each line is identified in a call of its own. Within one call the second would count as a
    // repeat of the first and get #2, so the two would differ although their titles are one.
    QCOMPARE(identifyLines({escaped}).at(0), identifyLines({doubled}).at(0));
    // Status, ship date and the other prices are no part of it.
    SalesLine later = lines.at(5);
    later.status = u"paid"_s;
    later.shipDate = QDate(2023, 12, 1);
    later.artistMargin = 99;
    QCOMPARE(identifyLines({later}).at(0).key(), ids.at(5).key());
}

// Both pairs would run together in a simpler key. Joined by bars alone, the first two both read
// "a|1:b|c"; with lengths they are "5:a|1:b|1:c" and "1:a|5:1:b|c". In the second pair quantity
// and price would both read "122" without the bar, where the key has "12|2" and "1|22".
void TestEarnings::identityKeysNeverCollide()
{
    SalesLine a = saleOf(u"a|1:b"_s, 1, QDate(2024, 1, 1));
    a.product = u"c"_s;
    SalesLine b = saleOf(u"a"_s, 1, QDate(2024, 1, 1));
    b.product = u"1:b|c"_s;
    QVERIFY(identifyLines({a}).at(0).key() != identifyLines({b}).at(0).key());
    SalesLine c = saleOf(u"x"_s, 1, QDate(2024, 1, 1));
    c.quantity = 12;
    SalesLine d = saleOf(u"x"_s, 1, QDate(2024, 1, 1));
    d.quantity = 1;
    d.retailPrice = 22;
    c.retailPrice = 2;
    QVERIFY(identifyLines({c}).at(0).key() != identifyLines({d}).at(0).key());
}

void TestEarnings::overlappingReports()
{
    const QList<SalesLine> halfYear = fixtureLines(u"sales-2023-07-to-12.csv"_s);
    const QList<SalesLine> quarter = fixtureLines(u"sales-2023-10-to-12.csv"_s);
    QCOMPARE(quarter.size(), 4);
    SalesLedger ledger;
    // The first three counts are lines new, known and updated. They add up to the lines of the
    // report: 7 here, then 1 + 1 + 2 = 4 for the quarter.
    QCOMPARE(ledger.addReport(halfYear), (MergeCounts {7, 0, 0}));
    // The cancelled line is the same; two lines have a new status (and one a ship date); one is new.
    QCOMPARE(ledger.addReport(quarter), (MergeCounts {1, 1, 2}));
    QCOMPARE(ledger.lines().size(), 8);
    QCOMPARE(ledger.identities().size(), 8);
    // Taking the same report again changes nothing. Repeat numbers start afresh with each report,
    // so its lines meet the ones already held instead of being counted as further repeats.
    QCOMPARE(ledger.addReport(quarter), (MergeCounts {0, 4, 0}));

    // An updated line keeps its place and a new one goes to the end: 1005 is still at 6 with its
    // new status and ship date, and 1006 follows at 7.
    const SalesLine &shipped = ledger.lines().at(6);
    QCOMPARE(shipped.orderNumber, 1005);
    QCOMPARE(shipped.status, u"paid"_s);
    QCOMPARE(shipped.shipDate, QDate(2023, 12, 4));
    QCOMPARE(ledger.lines().at(5).status, u"paid"_s);
    QCOMPARE(ledger.lines().at(7).orderNumber, 1006);
    // Units are not doubled by the overlap.
    qint64 units = 0;
    for (const SalesLine &l : ledger.lines())
        units += l.quantity;
    // The sum is 12: 5 units of Tom, 4 of Maid, 1 each of The Owl and the unknown work, and 1 on
    // the cancelled Harbour line, which the ledger keeps although earningsRows() leaves it out.
    QCOMPARE(units, 2 + 1 + 2 + 1 + 1 + 3 + 1 + 1);
}

void TestEarnings::lastReportGivesTheLine()
{
    // Reports taken in the other order: the one taken last gives the prices, but sets no status
    // back and forgets no ship date.
    SalesLedger ledger;
    QCOMPARE(ledger.addReport(fixtureLines(u"sales-2023-10-to-12.csv"_s)), (MergeCounts {4, 0, 0}));
    // 4 new and 3 known already make the seven lines of this report, so the fourth count, 2, is
    // not a further group of lines. It agrees with the two lines that the other order of reports
    // updates: here their older state is not taken over, and none counts as updated.
    QCOMPARE(ledger.addReport(fixtureLines(u"sales-2023-07-to-12.csv"_s)), (MergeCounts {4, 3, 0, 2}));
    QCOMPARE(ledger.lines().size(), 8);
    // The quarter's lines came first and hold places 0 to 3, so 1004 and 1005 are found at 1 and 2
    // here, not where overlappingReports() has them.
    QCOMPARE(ledger.lines().at(1).orderNumber, 1004);
    QCOMPARE(ledger.lines().at(1).status, u"paid"_s);
    QCOMPARE(ledger.lines().at(2).orderNumber, 1005);
    QCOMPARE(ledger.lines().at(2).shipDate, QDate(2023, 12, 4));

    SalesLine kept = saleOf(u"Fox"_s, 100, QDate(2024, 1, 1), u"USD"_s, u"pending"_s);
    SalesLine later = kept;
    QCOMPARE(takeLater(kept, later), LineOutcome::Known);
    later.manufacturingPrice = 50;
    QCOMPARE(takeLater(kept, later), LineOutcome::Updated);
    QCOMPARE(kept.manufacturingPrice, 50);
    later.destinationState = u"Select a region..."_s;
    // The price was copied into the kept line by the call before, so this second Updated can come
    // only from the destination state.
    QCOMPARE(takeLater(kept, later), LineOutcome::Updated);
    QCOMPARE(kept.destinationState, u"Select a region..."_s);
}

void TestEarnings::link_data()
{
    QTest::addColumn<QString>("work");
    QTest::addColumn<Match>("match");
    // The index is a place in fixtureWorks(), or -1 when there is no single work to point to, be
    // it none or several.
    QTest::addColumn<qsizetype>("index");

    QTest::newRow("exact") << u"Tom & Jerry's Day Out"_s << Match::Work << qsizetype(0);
    QTest::newRow("exact, trailing space") << u"Tom & Jerry's Day Out "_s << Match::Work << qsizetype(0);
    QTest::newRow("exact, quotes") << u"\"Maid of Heaven\"-Sir John Everett Millais"_s << Match::Work
                                   << qsizetype(1);
    QTest::newRow("folded") << u"tom & JERRY'S day out"_s << Match::Work << qsizetype(0);
    QTest::newRow("folded, white space runs") << u"THE   owl"_s << Match::Work << qsizetype(4);
    QTest::newRow("folded, tab") << u" The\tOwl"_s << Match::Work << qsizetype(4);
    // Folding maps one character to one, so ß stays ß and only the letters around it change. Full
    // folding would turn it into "ss" and make the next row's STRASSE match as well.
    QTest::newRow("one character for one") << u"STRA\u00dfE"_s << Match::Work << qsizetype(7);
    QTest::newRow("no full folding") << u"STRASSE"_s << Match::NoWork << qsizetype(-1);
    QTest::newRow("several works") << u"Harbour at Dusk "_s << Match::SeveralWorks << qsizetype(-1);
    QTest::newRow("several works, folded") << u"harbour AT dusk"_s << Match::SeveralWorks << qsizetype(-1);
    // Folded, this title fits both works 8 and 9. The exact form is tried first and finds only 8,
    // which settles it; MOON SONG has no exact match and is left with two.
    QTest::newRow("exact before folded") << u"Moon Song"_s << Match::Work << qsizetype(8);
    QTest::newRow("folded finds two") << u"MOON SONG"_s << Match::SeveralWorks << qsizetype(-1);
    // Fox is in the list twice under one address, so it is one work and not several, and the first
    // of its places is given.
    QTest::newRow("one work read twice") << u"Fox"_s << Match::Work << qsizetype(5);
    QTest::newRow("no work") << u"Unknown Old Work"_s << Match::NoWork << qsizetype(-1);
    QTest::newRow("no work, inner space") << u"The O wl"_s << Match::NoWork << qsizetype(-1);
    QTest::newRow("empty") << QString() << Match::NoWork << qsizetype(-1);
}

void TestEarnings::link()
{
    QFETCH(QString, work);
    QFETCH(Match, match);
    QFETCH(qsizetype, index);
    const WorkLinker linker(fixtureWorks());
    const Link l = linker.link(work);
    QCOMPARE(l.match, match);
    QCOMPARE(l.work, index);
}

void TestEarnings::linkLinesOnce()
{
    const QList<SalesLine> lines = fixtureLines(u"sales-2023-07-to-12.csv"_s);
    const QList<Link> links = linkLines(lines, fixtureWorks());
    QCOMPARE(links.size(), lines.size());
    // One entry for each line of the fixture, in file order. The fifth is the Harbour line, whose
    // title two works share.
    const QList<Match> matches = {
        Match::Work, Match::Work, Match::Work, Match::Work, Match::SeveralWorks, Match::Work, Match::NoWork};
    for (qsizetype i = 0; i < links.size(); ++i)
        QCOMPARE(links.at(i).match, matches.at(i));
    QCOMPARE(links.at(3).work, 1);
    QCOMPARE(links.at(5).work, 1);
    // These texts go into the Match column of the CSV, so a change here changes the exported file.
    QCOMPARE(matchText(Match::Work), u"work"_s);
    QCOMPARE(matchText(Match::SeveralWorks), u"several works"_s);
    QCOMPARE(matchText(Match::NoWork), u"no work"_s);
}

void TestEarnings::foldedForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("ASCII") << u"  The\t\r\n Owl\v\f AT Dusk  "_s << u"the owl at dusk"_s;
    // U+0001 and U+001F are control characters but not white space, so they stay in the text and
    // separate nothing.
    QTest::newRow("ASCII controls that are no space") << u"A\u0001B\u001fC"_s << u"a\u0001b\u001fc"_s;
    QTest::newRow("only space") << u" \t "_s << QString();
    // White space beyond ASCII counts too: the no-break space at the start is dropped and the em
    // space inside becomes a plain space. ß has no single-character folding and stays.
    QTest::newRow("beyond ASCII") << u"\u00a0\u00C9T\u00c9\u2003\u00df\u03a3 "_s
                                  << u"\u00e9t\u00e9 \u00df\u03c3"_s;
    // This letter is a surrogate pair in UTF-16. It folds only if the pair is taken as one code
    // point, as neither half has a folding of its own.
    QTest::newRow("past the basic plane") << u"\U00010400x"_s << u"\U00010428x"_s;
}

void TestEarnings::foldedForm()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(WorkLinker::foldedForm(text), folded);
}

// The rate is cents times 1000 divided by views, rounded to a whole cent: 738 * 1000 / 500 = 1476,
// shown as 14.76. One cent over 2000 views is exactly half a cent and goes to 0.01, over 2001
// views it is just less and goes to 0.00. With no views there is no rate, so the text is empty
// rather than zero.
void TestEarnings::per1000Views_data()
{
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<qint64>("views");
    QTest::addColumn<QString>("text");

    QTest::newRow("even") << qint64(738) << qint64(500) << u"14.76"_s;
    QTest::newRow("down") << qint64(1) << qint64(3) << u"3.33"_s;
    QTest::newRow("up") << qint64(100) << qint64(7) << u"142.86"_s;
    QTest::newRow("half away from zero") << qint64(1) << qint64(2000) << u"0.01"_s;
    QTest::newRow("half away from zero, negative") << qint64(-1) << qint64(2000) << u"-0.01"_s;
    QTest::newRow("just under half") << qint64(1) << qint64(2001) << u"0.00"_s;
    QTest::newRow("no earnings") << qint64(0) << qint64(12) << u"0.00"_s;
    QTest::newRow("no views") << qint64(500) << qint64(0) << QString();
    // The product no longer fits a qint64, so the calculation needs a wider way than plain 64-bit
    // multiplication.
    QTest::newRow("beyond 64 bits") << std::numeric_limits<qint64>::max() << qint64(1)
                                    << u"92233720368547758070.00"_s;
}

void TestEarnings::per1000Views()
{
    QFETCH(qint64, cents);
    QFETCH(qint64, views);
    QFETCH(QString, text);
    QCOMPARE(earningsPer1000Views(cents, views), text);
}

void TestEarnings::centsText_data()
{
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << u"0.00"_s;
    QTest::newRow("cents only") << qint64(5) << u"0.05"_s;
    // The whole part is 0 and carries no sign, so the minus has to come from the amount itself.
    QTest::newRow("negative cents") << qint64(-5) << u"-0.05"_s;
    QTest::newRow("dollars") << qint64(1216) << u"12.16"_s;
    // The lowest qint64 has no positive counterpart in that type; negating it first would
    // overflow.
    QTest::newRow("lowest") << std::numeric_limits<qint64>::min() << u"-92233720368547758.08"_s;
}

void TestEarnings::centsText()
{
    QFETCH(qint64, cents);
    QFETCH(QString, text);
    QCOMPARE(earnings::centsText(cents), text);
}

// The amount comes in as text and its digits must come out unchanged, with only the separators set
// by the locale. The "lowest" row has more digits than a double can hold exactly, so a conversion
// through one would show there.
void TestEarnings::localizedDecimal_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("grouped") << u"282957.88"_s << u"en_US"_s << u"282,957.88"_s;
    QTest::newRow("small") << u"0.05"_s << u"en_US"_s << u"0.05"_s;
    QTest::newRow("negative") << u"-1234567.00"_s << u"en_US"_s << u"-1,234,567.00"_s;
    QTest::newRow("German") << u"282957.88"_s << u"de_DE"_s << u"282.957,88"_s;
    QTest::newRow("whole") << u"12345"_s << u"en_US"_s << u"12,345"_s;
    QTest::newRow("lowest") << u"-92233720368547758.08"_s << u"en_US"_s << u"-92,233,720,368,547,758.08"_s;
    // Past 64 bits (earnings per 1,000 views of a huge sum) or not a number: as it was.
    QTest::newRow("beyond 64 bits") << u"92233720368547758080.00"_s << u"en_US"_s
                                    << u"92233720368547758080.00"_s;
    QTest::newRow("empty") << QString() << u"en_US"_s << QString();
}

void TestEarnings::localizedDecimal()
{
    QFETCH(QString, plain);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    // The locale is passed in, so the result does not hang on the settings of the machine the test
    // runs on.
    QCOMPARE(earnings::localizedDecimal(plain, QLocale(locale)), text);
}

void TestEarnings::sumsOverOverlappingReports()
{
    SalesLedger ledger;
    ledger.addReport(fixtureLines(u"sales-2023-07-to-12.csv"_s));
    ledger.addReport(fixtureLines(u"sales-2023-10-to-12.csv"_s));
    ledger.addReport(fixtureLines(u"sales-aud.csv"_s));
    const QList<Work> works = fixtureWorks();
    // Linked only now that all three reports are in: each link stands for the line at the same
    // place, and a line added later would have none.
    const QList<Link> links = linkLines(ledger.lines(), works);
    const QList<EarningsRow> rows = earningsRows(ledger.lines(), links, works, Period());
    // Currencies are not added together, so Tom has a USD row and an AUD row. The order compares
    // plain amounts whatever the currency: 7.80, 7.38, 4.50, 3.00, 1.25.
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows.at(0).work, 1);
    QCOMPARE(rows.at(0).units, 4);
    QCOMPARE(rows.at(0).earnings, 780);
    QCOMPARE(rows.at(0).retail, 3900);

    // The cancelled line of the two Harbour works counts nowhere: no row for it.
    const QByteArray expected = kCsvHeader
        + "\"\"\"Maid of Heaven\"\"-Sir John Everett Millais\",\"http://127.0.0.1:8080/works/2-maid/edit\","
          "\"work\",\"USD\",\"4\",\"7.80\",\"39.00\",\"2023-11-14\",\"0\",\"\"\r\n"
          "\"Tom & Jerry's Day Out\",\"http://127.0.0.1:8080/works/1-tom/edit\",\"work\",\"USD\",\"5\","
          "\"7.38\",\"36.96\",\"2023-08-03\",\"500\",\"14.76\"\r\n"
          "\"The Owl\",\"http://127.0.0.1:8080/works/5-owl/edit\",\"work\",\"USD\",\"1\",\"4.50\",\"22.50\","
          "\"2023-12-30\",\"3\",\"1500.00\"\r\n"
          "\"Unknown Old Work\",\"\",\"no "
          "work\",\"USD\",\"1\",\"3.00\",\"15.00\",\"2023-12-01\",\"\",\"\"\r\n"
          "\"Tom & Jerry's Day Out\",\"http://127.0.0.1:8080/works/1-tom/edit\",\"work\",\"AUD\",\"1\","
          "\"1.25\",\"4.50\",\"2024-01-02\",\"500\",\"2.50\"\r\n";
    // Maid has a work with 0 views, so Views says "0" and only the rate is empty; the unknown work
    // has no views to show, so both are empty. The Owl's rate is 450 * 1000 / 3 cents, or 1500.00.
    // Quotes inside a title are doubled.
    QCOMPARE(csvOf(rows), expected);
}

void TestEarnings::periodBothEndsIncluded()
{
    SalesLedger ledger;
    ledger.addReport(fixtureLines(u"sales-2023-07-to-12.csv"_s));
    ledger.addReport(fixtureLines(u"sales-2023-10-to-12.csv"_s));
    const QList<Work> works = fixtureWorks();
    const QList<Link> links = linkLines(ledger.lines(), works);
    // Tom, last sold on 3 August, and The Owl, sold on 30 December, fall outside. The unknown work
    // sold on the very last day is still in, and Maid keeps its full 780.
    const QList<EarningsRow> rows
        = earningsRows(ledger.lines(), links, works, Period {QDate(2023, 9, 9), QDate(2023, 12, 1)});
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).title, u"\"Maid of Heaven\"-Sir John Everett Millais"_s);
    QCOMPARE(rows.at(0).earnings, 780);
    QCOMPARE(rows.at(1).title, u"Unknown Old Work"_s);
    QCOMPARE(rows.at(1).lastSold, QDate(2023, 12, 1));

    // A null date leaves that end open. The Owl was sold on the first day of this period and
    // counts.
    const QList<EarningsRow> from
        = earningsRows(ledger.lines(), links, works, Period {QDate(2023, 12, 30), QDate()});
    QCOMPARE(from.size(), 1);
    QCOMPARE(from.at(0).title, u"The Owl"_s);
}

void TestEarnings::unmatchedRowsPerTextAndCurrency()
{
    const QDate day(2024, 3, 1);
    const QList<SalesLine> lines = {
        saleOf(u"Harbour at Dusk"_s, 100, day),
        saleOf(u"Harbour at Dusk "_s, 50, day.addDays(2)), // the same text once trimmed
        saleOf(u"Harbour at Dusk"_s, 70, day, u"EUR"_s),
        saleOf(u"Lost Work"_s, 30, day),
        saleOf(u"lost work"_s, 40, day), // another text, though it folds to the same
        saleOf(u"Lost Work"_s, 1000, day, u"USD"_s, u"cancelled"_s),
    };
    const QList<Work> works = fixtureWorks();
    const QList<EarningsRow> rows = earningsRows(lines, linkLines(lines, works), works, Period());
    // Lines without a single work are grouped by trimmed text and currency, with case kept. The
    // first two make one row of 100 + 50 = 150 with the later date; the EUR line and the two
    // spellings of Lost Work stay apart.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0).match, Match::SeveralWorks);
    QCOMPARE(rows.at(0).title, u"Harbour at Dusk"_s);
    QCOMPARE(rows.at(0).currency, u"USD"_s);
    QCOMPARE(rows.at(0).earnings, 150);
    QCOMPARE(rows.at(0).units, 2);
    QCOMPARE(rows.at(0).lastSold, day.addDays(2));
    // Several works could each have views, but none of them is the row's work, so neither views
    // nor rate is shown.
    QCOMPARE(rows.at(0).viewsText(), QString());
    QCOMPARE(rows.at(0).earningsPer1000ViewsText(), QString());
    QCOMPARE(rows.at(1).currency, u"EUR"_s);
    QCOMPARE(rows.at(1).earnings, 70);
    QCOMPARE(rows.at(2).title, u"lost work"_s);
    QCOMPARE(rows.at(2).earnings, 40);
    QCOMPARE(rows.at(3).title, u"Lost Work"_s);
    // The cancelled line of 1000 adds nothing. Counted, it would make this row 1030 and put it
    // first.
    QCOMPARE(rows.at(3).earnings, 30);
    QCOMPARE(rows.at(3).match, Match::NoWork);
}

void TestEarnings::rowOrder()
{
    // Earnings first, then title, item and currency in code-point order: U+FF21 comes before a
    // character past U+FFFF, though UTF-16 sorts them the other way round.
    const QDate day(2024, 3, 1);
    const QList<SalesLine> lines = {
        saleOf(u"\U0001F98A"_s, 10, day),
        saleOf(u"\uFF21"_s, 10, day),
        saleOf(u"b"_s, 10, day, u"EUR"_s),
        saleOf(u"b"_s, 10, day, u"AUD"_s),
        saleOf(u"a"_s, 10, day),
        saleOf(u"Z"_s, 20, day),
    };
    // Without works no line is linked, so the items are all empty and equal earnings are ordered
    // by title and then currency alone.
    const QList<EarningsRow> rows = earningsRows(lines, linkLines(lines, {}), {}, Period());
    QStringList got;
    for (const EarningsRow &r : rows)
        got.append(r.title + u'/' + r.currency);
    QCOMPARE(got,
        (QStringList {u"Z/USD"_s, u"a/USD"_s, u"b/AUD"_s, u"b/EUR"_s, u"\uFF21/USD"_s, u"\U0001F98A/USD"_s}));
    // In UTF-16 the second character begins with the surrogate D83E, which is less than FF21, so
    // comparing code units would give the opposite answer.
    QVERIFY(compareCodePoints(u"\uFF21", u"\U0001F98A") < 0);
    QVERIFY(compareCodePoints(u"a", u"ab") < 0);
    QCOMPARE(compareCodePoints(u"ab", u"ab"), 0);
}

void TestEarnings::writerOnFailDevice_data()
{
    addFailDeviceRows();
}

// The expected bytes come from the same rows written to a buffer that takes everything, and the
// check on the size keeps the output from shrinking to something trivial. Each title has quotes in
// it, so escaping is part of every row written.
void TestEarnings::writerOnFailDevice()
{
    QFETCH(qint64, perWrite);
    QFETCH(qint64, capacity);
    QList<EarningsRow> rows;
    for (int i = 0; i < 2000; ++i) {
        EarningsRow r;
        r.title = u"Work \"%1\""_s.arg(i);
        r.currency = u"USD"_s;
        r.earnings = i;
        rows.append(r);
    }
    const QByteArray whole = csvOf(rows);
    QVERIFY(whole.size() > 70000);
    EarningsCsvWriter writer;
    checkOnFailDevice(whole, perWrite, capacity, writer, [&](QIODevice *d) { return writer.write(rows, d); });
}

void TestEarnings::writerToPath()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"earnings.csv"_s);
    EarningsCsvWriter writer;
    // No rows is no error: the file is made and holds the header alone.
    QVERIFY2(writer.write(QList<EarningsRow>(), path), qPrintable(writer.errorString()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), kCsvHeader);
    // The path of a folder cannot be written as a file. The same writer succeeded just before, so
    // the message asked for next must come from this call.
    QVERIFY(!writer.write(QList<EarningsRow>(), dir.path()));
    QVERIFY2(writer.errorString().contains(u"folder"_s), qPrintable(writer.errorString()));
}

// Runs with a QCoreApplication, so no display is needed and nothing here may use GUI classes that
// require one. The moc output is included below because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestEarnings)
#include "tst_earnings.moc"
