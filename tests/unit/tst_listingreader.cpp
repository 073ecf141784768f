// SPDX-License-Identifier: MIT
#include "scan/listingreader.h"
#include "scan/statstable.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Feeds listing pages, from fixture files or built from single lines, to readListingPage and
// checks what comes out. One call returns the page's totals, next link and lines, and it also
// changes two things the caller owns: it appends rows to the table and advances the work count.
// Passing the same table and count to a second call continues the listing, which is how the tests
// with several pages work. Other tests check the smaller helpers that decide whether a text is a
// listing, whether it arrived whole, and how it splits into lines.
const QString kRoot = u"https://market.example"_s;

QString fixture(const QString &name)
{
    // The macro has to be a string literal, because it is joined with the folder name at compile
    // time.
    QFile f(QStringLiteral(TALLYWICK_FIXTURES "/listing/") + name);
    // Ends the whole run. An empty string returned here would pass for an empty page, and the
    // tests would then fail far from the cause.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(f.readAll());
}

// A page holding the given lines after "<tbody>", each ended by CR LF as the pane hands them over.
QString pageOf(const QStringList &lines)
{
    // The closing line break matters: the reader takes a line when its carriage return comes, so
    // without it the last of the given lines would be lost. The totals in front are fixed, so
    // tests that use this helper look at rows and links.
    return u"<div id=stats>1 total, 1 public, 0 private, 5 views</div>\r\n<table class=works>\r\n<tbody>\r\n"_s
        + lines.join(u"\r\n"_s) + u"\r\n"_s;
}

const QString kTitle = u"<li class=title><a href=\"/works/7-seven/edit\">Seven</a>"_s;
// The note stands after the closing anchor tag, so it must not become part of the title, which
// stays "Seven".
const QString kUnpublishedTitle = kTitle + u" <span class=publication_state>(unpublished)</span>"_s;

} // namespace

// The table and the work count are locals of each test, so no test sees rows another one left. A
// slot ending in _data supplies the rows for the slot of the same name.
class TestListingReader : public QObject
{
    Q_OBJECT
private slots:
    void viewsAndCopyReadAlike_data();
    void viewsAndCopyReadAlike();
    void threeWorks();
    void countLines_data();
    void countLines();
    void createdAt_data();
    void createdAt();
    void lastRowAcrossPages();
    void nextLinks_data();
    void nextLinks();
    void totals_data();
    void totals();
    void shapes_data();
    void shapes();
    void linesAsCut();
    void bodyLines_data();
    void bodyLines();
    void workCountAcrossManyWorks();
    void arrivedWhole_data();
    void arrivedWhole();
};

void TestListingReader::threeWorks()
{
    StatsTable table;
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Passed by reference: it goes in as the number of works read so far and comes back advanced
    // by those on this page, here from 0 to 3.
    qsizetype workCount = 0;
    const ListingPage page
        = readListingPage(fixture(u"three-works.html"_s), {kRoot, 1, false}, workCount, table);

    QVERIFY(page.hadStatsMarker);
    // Totals are kept as the page writes them, with the thousands comma. Counts in the table cells
    // lose it and are padded with zeros instead.
    QCOMPARE(page.totals.totalNumber, u"1,234"_s);
    QCOMPARE(page.totals.totalPublic, u"1,200"_s);
    QCOMPARE(page.totals.totalPrivate, u"34"_s);
    QCOMPARE(page.totals.totalViews, u"56,789"_s);
    // The next link stays relative as it stood on the page, unlike the Item cells, which carry the
    // site root.
    QCOMPARE(page.nextLink, u"/mybubble/art?page=2"_s);
    QCOMPARE(workCount, qsizetype(3));
    QCOMPARE(page.lines.first(), u"<tbody>"_s);

    // Each inner list follows the column order of StatsTable, as the loop below compares by
    // position. Counts are padded to four digits but not cut to four: 12345 and 40000 stay whole.
    const QList<QStringList> expected = {
        {u"00001"_s, u"Sunset over the Bay"_s, u"001"_s, kRoot + u"/works/1001-sunset-over-the-bay/edit"_s,
            u"Available on 12 products"_s, u"0003"_s, QString(), u"0002"_s, QString(), u"0005"_s, QString(),
            u"1250"_s},
        {u"00002"_s, u"Tom & Jerry's \"Day\""_s, u"001"_s, kRoot + u"/works/1002-tom-and-jerry/edit"_s,
            u"Not available in any shape or size"_s, u"0001"_s, QString(), u"0001"_s, QString(), u"0000"_s,
            QString(), u"0001"_s},
        // No views line: the count stays "0000"; the availability keeps its leading space.
        {u"00003"_s, u"Quiet"_s, u"001"_s, kRoot + u"/works/1003-quiet/edit"_s, u" Available on 3 products"_s,
            u"12345"_s, QString(), u"0000"_s, QString(), u"40000"_s, QString(), u"0000"_s},
    };
    // A failed comparison returns from the test, so the loop below cannot index past the end of
    // the expected rows.
    QCOMPARE(table.rows(), qsizetype(expected.size()));
    for (qsizetype r = 0; r < table.rows(); ++r) {
        for (int c = 0; c < StatsTable::ColumnCount; ++c)
            QCOMPARE(table.cell(r, c), expected[r][c]);
    }
}

void TestListingReader::countLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("expected");

    QTest::newRow("3 sales") << u"<li>3 sales"_s << int(StatsTable::Sales) << u"0003"_s;
    QTest::newRow("1 sale") << u"<li>1 sale"_s << int(StatsTable::Sales) << u"0001"_s;
    // The comma is dropped before padding. The result has five digits already, so no zero is
    // added.
    QTest::newRow("10,000 sales") << u"<li>10,000 sales"_s << int(StatsTable::Sales) << u"10000"_s;
    // Here the count follows the end of the anchor tag rather than the list item, so the digits in
    // front of "comments" have to be found behind the last tag before them.
    QTest::newRow("comments link") << u"<li><a href=\"/w#comments\">2 comments</a>"_s
                                   << int(StatsTable::Comments) << u"0002"_s;
    QTest::newRow("comment link") << u"<li><a href=\"/w#comments\">1 comment</a>"_s
                                  << int(StatsTable::Comments) << u"0001"_s;
    QTest::newRow("plain comments") << u"<li>0 comments"_s << int(StatsTable::Comments) << u"0000"_s;
    QTest::newRow("plain 9,999 comments")
        << u"<li>9,999 comments"_s << int(StatsTable::Comments) << u"9999"_s;
    QTest::newRow("favoritings") << u"<li>5 favoritings"_s << int(StatsTable::Favourtings) << u"0005"_s;
    QTest::newRow("250 views") << u"<li>250 views </li></ul></td>"_s << int(StatsTable::Views) << u"0250"_s;
    QTest::newRow("1 view") << u"<li>1 view </li></ul></td>"_s << int(StatsTable::Views) << u"0001"_s;
    QTest::newRow("40,000 views") << u"<li>40,000 views </li></ul></td>"_s << int(StatsTable::Views)
                                  << u"40000"_s;
    // The words that mark a count line are found in either case, unlike the words inside the stats
    // block, where "TOTAL" is not recognised.
    QTest::newRow("capitals") << u"<LI>4 SALES"_s << int(StatsTable::Sales) << u"0004"_s;
    QTest::newRow("indented line is trimmed")
        << u"    <li>6 sales   "_s << int(StatsTable::Sales) << u"0006"_s;
    // Shapes the page should not have still give a defined cell.
    QTest::newRow("short before marker") << u"<li sales"_s << int(StatsTable::Sales) << QString();
    // Text that is no number goes into the cell as it is, without zeros in front.
    QTest::newRow("not a number kept") << u"<li>many sales"_s << int(StatsTable::Sales) << u"many"_s;
    // No tag ends before the count, so the number is taken from the start of the line: "7" becomes
    // "0007".
    QTest::newRow("comments without gt") << u"7 comments</a>"_s << int(StatsTable::Comments) << u"0007"_s;
}

void TestListingReader::countLines()
{
    QFETCH(QString, line);
    QFETCH(int, column);
    QFETCH(QString, expected);
    StatsTable table;
    qsizetype workCount = 0;
    // The title line comes first because it opens the row that the count is written to. A count
    // line on its own would be dropped, as the shapes case "count before any row" shows.
    readListingPage(pageOf({kTitle, line}), {kRoot, 1, false}, workCount, table);
    QCOMPARE(table.rows(), qsizetype(1));
    QCOMPARE(table.cell(0, column), expected);
}

void TestListingReader::createdAt_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<bool>("writing");
    QTest::addColumn<QString>("expected");

    const QString marker = u"<li class=created_at>"_s;
    // Nothing follows the marker, so the cell gets a stand-by text. For writing it depends on the
    // title line, "Not Visible" when unpublished and "Visible" otherwise; for art it is the same
    // text in both cases.
    QTest::newRow("writing unpublished") << kUnpublishedTitle << marker << true << u"Not Visible"_s;
    QTest::newRow("writing published") << kTitle << marker << true << u"Visible"_s;
    QTest::newRow("art unpublished") << kUnpublishedTitle << marker << false
                                     << u"Not available in any shape or size"_s;
    QTest::newRow("art published") << kTitle << marker << false << u"Not available in any shape or size"_s;
    // Spaces alone count as no text, so the stand-by text is used. When there is real text, its
    // leading spaces are kept, as in "leading space kept" below.
    QTest::newRow("only spaces") << kTitle << marker + u"   "_s << true << u"Visible"_s;
    // Text on the page wins over the stand-by text, even for an unpublished work.
    QTest::newRow("text stays") << kUnpublishedTitle << marker + u"Available on 2 products"_s << true
                                << u"Available on 2 products"_s;
    QTest::newRow("leading space kept")
        << kTitle << marker + u"  On 1 product"_s << false << u"  On 1 product"_s;
    QTest::newRow("marker in capitals") << kTitle << u"<LI CLASS=CREATED_AT>Fine"_s << false << u"Fine"_s;
    QTest::newRow("unpublished marker in capitals")
        << kTitle + u" <SPAN CLASS=PUBLICATION_STATE>(UNPUBLISHED)</SPAN>"_s << marker << true
        << u"Not Visible"_s;
    QTest::newRow("reference decoded")
        << kTitle << marker + u"Sold &amp; shipped"_s << false << u"Sold & shipped"_s;
}

void TestListingReader::createdAt()
{
    QFETCH(QString, title);
    QFETCH(QString, createdAt);
    QFETCH(bool, writing);
    QFETCH(QString, expected);
    StatsTable table;
    qsizetype workCount = 0;
    // The title and the availability are separate lines with another line between them, so the
    // reader has to remember the unpublished state from the title line until it meets the marker.
    readListingPage(
        pageOf({title, u"</li>"_s, createdAt, u"</li>"_s}), {kRoot, 1, writing}, workCount, table);
    QCOMPARE(table.rows(), qsizetype(1));
    // Checked for the unpublished titles as well: the state note must influence the availability
    // and leave the title alone.
    QCOMPARE(table.cell(0, StatsTable::Title), u"Seven"_s);
    QCOMPARE(table.cell(0, StatsTable::Saleable), expected);
}

void TestListingReader::lastRowAcrossPages()
{
    StatsTable table;
    // One count and one table serve both pages, which lets the second page continue the numbering
    // and reach a row made by the first.
    qsizetype workCount = 0;
    const ListingPage first
        = readListingPage(fixture(u"page1-of-2.html"_s), {kRoot, 1, false}, workCount, table);
    QCOMPARE(first.nextLink, u"/mybubble/art?page=2"_s);
    // The user sorts between the pages: the next page still writes into the row appended last.
    table.SortByColumn(StatsTable::Title);
    // Sorting by the same column again reverses the order, which brings Beta to row 0. The third
    // call reverses it once more, so Beta is in row 1, the last one, when page 2 is read.
    table.SortByColumn(StatsTable::Title);
    QCOMPARE(table.cell(0, StatsTable::Title), u"Beta"_s);
    table.SortByColumn(StatsTable::Title);
    QCOMPARE(table.cell(table.rows() - 1, StatsTable::Title), u"Beta"_s);

    const ListingPage second
        = readListingPage(fixture(u"page2-of-2.html"_s), {kRoot, 2, false}, workCount, table);
    QVERIFY(second.nextLink.isEmpty());
    QCOMPARE(workCount, qsizetype(3));
    QCOMPARE(table.rows(), qsizetype(3));
    // "7 favoritings" stood before the first title line of page 2: it belongs to the last row of page 1.
    QCOMPARE(table.cell(1, StatsTable::Title), u"Beta"_s);
    QCOMPARE(table.cell(1, StatsTable::Favourtings), u"0007"_s);
    // Two works were counted on page 1, so the first title on page 2 becomes 00003, while its Page
    // cell comes from the page number passed in.
    QCOMPARE(table.cell(2, StatsTable::Seq), u"00003"_s);
    QCOMPARE(table.cell(2, StatsTable::Page), u"002"_s);
    // The favouritings read before this title must not be carried over to the new row, which
    // starts at zero.
    QCOMPARE(table.cell(2, StatsTable::Favourtings), u"0000"_s);
}

void TestListingReader::nextLinks_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one") << QStringList {u"<li class=next><a href=\"/a?page=2\">Next</a></li>"_s}
                         << u"/a?page=2"_s;
    // A later next link replaces an earlier one, so a page with several ends with the last of
    // them.
    QTest::newRow("second wins") << QStringList {u"<li class=next><a href=\"/a?page=2\">Next</a></li>"_s,
        u"<li class=next><a href=\"/a?page=3\">Next</a></li>"_s}
                                 << u"/a?page=3"_s;
    // The marker is in the middle of the line here, behind the list tag, and is not taken as a
    // next link.
    QTest::newRow("inside pagination line")
        << QStringList {u"<ul class=pagination><li class=next><a href=\"/x\">"_s} << QString();
    // Case is ignored in the marker alone; the address keeps its capital B.
    QTest::newRow("capitals") << QStringList {u"<LI CLASS=NEXT><A HREF=\"/B?page=2\">"_s} << u"/B?page=2"_s;
    // Without the closing quote the end of the address is unknown, so the link stays empty instead
    // of taking the rest of the line.
    QTest::newRow("no closing quote")
        << QStringList {u"<li class=next><a href=\"/a?page=2>Next"_s} << QString();
    QTest::newRow("reference decoded")
        << QStringList {u"<li class=next><a href=\"/a?page=2&amp;sort=x\">"_s} << u"/a?page=2&sort=x"_s;
    QTest::newRow("none") << QStringList {u"<li>nothing</li>"_s} << QString();
}

void TestListingReader::nextLinks()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, expected);
    StatsTable table;
    qsizetype workCount = 0;
    QCOMPARE(readListingPage(pageOf(lines), {kRoot, 1, false}, workCount, table).nextLink, expected);
}

void TestListingReader::totals_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("marker");
    QTest::addColumn<QStringList>("expected"); // "-" for an absent total

    QTest::newRow("usual") << u"<div id=stats>10 total, 8 public, 2 private, 99 views</div><tbody>\r\n"_s
                           << true << QStringList {u"10"_s, u"8"_s, u"2"_s, u"99"_s};
    QTest::newRow("marker in capitals") << u"<DIV ID=STATS>1 total, 1 public, 0 private, 5 views</DIV>"_s
                                        << true << QStringList {u"1"_s, u"1"_s, u"0"_s, u"5"_s};
    // The totals are whatever text stands before each word; nothing checks that they are numbers.
    QTest::newRow("not numbers") << u"<div id=stats>lots total, some public, few private, no views</div>"_s
                                 << true << QStringList {u"lots"_s, u"some"_s, u"few"_s, u"no"_s};
    QTest::newRow("references") << u"<div id=stats>1&nbsp;234 total, 1 public, 0 private, 5 views</div>"_s
                                << true << QStringList {u"1\u00a0234"_s, u"1"_s, u"0"_s, u"5"_s};
    // The totals are looked for one after another. With "private" absent the search ends there, so
    // the views are absent too, although "5 views" is in the text.
    QTest::newRow("no private") << u"<div id=stats>1 total, 1 public, 5 views</div>"_s << true
                                << QStringList {u"1"_s, u"1"_s, u"-"_s, u"-"_s};
    // The first word is not found in capitals, and by the same order of search the three after it
    // are absent as well.
    QTest::newRow("markers are case-sensitive")
        << u"<div id=stats>1 TOTAL, 1 public, 0 private, 5 views</div>"_s << true
        << QStringList {u"-"_s, u"-"_s, u"-"_s, u"-"_s};
    QTest::newRow("no closing div") << u"<div id=stats>1 total, 2 public, 3 private, 4 views"_s << true
                                    << QStringList {u"1"_s, u"2"_s, u"3"_s, u"4"_s};
    // Without the stats marker the text from the 14th character on is taken as the stats block.
    QTest::newRow("no marker") << u"<p>sign in</p>12 total, 3 public, 4 private, 5 views"_s << false
                               << QStringList {u">12"_s, u"3"_s, u"4"_s, u"5"_s};
    // A stray line feed is dropped before the page is read, also inside the marker.
    QTest::newRow("marker cut by a line feed")
        << u"<div id=\nstats>1 total, 2 public, 3 private, 4 views</div>"_s << true
        << QStringList {u"1"_s, u"2"_s, u"3"_s, u"4"_s};
    // No text at all must give four absent totals and no marker, without reading past the end.
    QTest::newRow("empty page") << QString() << false << QStringList {u"-"_s, u"-"_s, u"-"_s, u"-"_s};
}

void TestListingReader::totals()
{
    QFETCH(QString, page);
    QFETCH(bool, marker);
    QFETCH(QStringList, expected);
    StatsTable table;
    qsizetype workCount = 0;
    const ListingPage result = readListingPage(page, {kRoot, 1, false}, workCount, table);
    QCOMPARE(result.hadStatsMarker, marker);
    // The quick test for a listing and the full reading must agree on the marker for every row of
    // the data.
    QCOMPARE(isListingPage(page), marker);
    // An absent total is an empty optional and shows as "-", so it cannot be confused with a total
    // that is present but has no text.
    const std::optional<QString> got[] = {result.totals.totalNumber, result.totals.totalPublic,
        result.totals.totalPrivate, result.totals.totalViews};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(got[i].value_or(u"-"_s), expected[i]);
}

void TestListingReader::shapes_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("no tbody") << u"<div id=stats>1 total, 1 public, 0 private, 5 views</div>\r\n"_s + kTitle
            + u"\r\n"_s << QStringList {}
                              << QStringList {};
    // No carriage return follows, so not even the first line is complete and no row is made from
    // the title.
    QTest::newRow("no line break after tbody") << u"<tbody>"_s + kTitle << QStringList {} << QStringList {};
    QTest::newRow("tbody in capitals")
        << u"<div id=stats></div><TBODY>\r\n"_s + kTitle + u"\r\n"_s << QStringList {u"Seven"_s}
        << QStringList {kRoot + u"/works/7-seven/edit"_s};
    QTest::newRow("title marker in capitals") << pageOf({u"<LI CLASS=TITLE><A HREF=\"/w/1\">Word</A>"_s})
                                              << QStringList {u"Word"_s} << QStringList {kRoot + u"/w/1"_s};
    QTest::newRow("unpublished title") << pageOf({kUnpublishedTitle}) << QStringList {u"Seven"_s}
                                       << QStringList {kRoot + u"/works/7-seven/edit"_s};
    // The line has two quoted values; the address is the first and the second is ignored.
    QTest::newRow("first quoted value only")
        << pageOf({u"<li class=title><a href=\"/w/2\" title=\"other\">Two</a>"_s}) << QStringList {u"Two"_s}
        << QStringList {kRoot + u"/w/2"_s};
    QTest::newRow("title with references")
        << pageOf({u"<li class=title><a href=\"/w/3?a=1&amp;b=2\">Caf&#233; &lt;3&gt;</a>"_s})
        << QStringList {u"Caf\u00e9 <3>"_s} << QStringList {kRoot + u"/w/3?a=1&b=2"_s};
    // Without quotes there is no address, and the Item cell stays empty; the root is not put there
    // on its own. An address that is quoted but empty gives the root alone, as in the next case.
    QTest::newRow("title without quotes")
        << pageOf({u"<li class=title>Bare</a>"_s}) << QStringList {u"Bare"_s} << QStringList {QString()};
    QTest::newRow("empty quoted address") << pageOf({u"<li class=title><a href=\"\">Root</a>"_s})
                                          << QStringList {u"Root"_s} << QStringList {kRoot};
    // The title ends four characters before the end of the line, the length of the closing anchor
    // tag, even when that tag is not there. The line has 16 characters, so the first 12 are left
    // as the title.
    QTest::newRow("short title line")
        << pageOf({u"<li class=title>"_s}) << QStringList {u"<li class=ti"_s} << QStringList {QString()};
    QTest::newRow("count before any row")
        << pageOf({u"<li>3 sales"_s, u"<li class=created_at>x"_s}) << QStringList {} << QStringList {};
}

void TestListingReader::shapes()
{
    QFETCH(QString, page);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, items);
    StatsTable table;
    qsizetype workCount = 0;
    const ListingPage result = readListingPage(page, {kRoot, 1, false}, workCount, table);
    QCOMPARE(table.rows(), qsizetype(titles.size()));
    // The count grows with the rows: a line that makes no row must not use up a number.
    QCOMPARE(workCount, qsizetype(titles.size()));
    for (qsizetype r = 0; r < table.rows(); ++r) {
        QCOMPARE(table.cell(r, StatsTable::Title), titles[r]);
        QCOMPARE(table.cell(r, StatsTable::Item), items[r]);
    }
    QVERIFY(result.nextLink.isEmpty());
}

void TestListingReader::linesAsCut()
{
    StatsTable table;
    qsizetype workCount = 0;
    // Line feeds vanish, carriage returns cut; the text after the last one is no line.
    const QString page
        = u"<div id=stats>0 total, 0 public, 0 private, 0 views</div>\r\n<tbody>\r\n  <tr>  \r\nmid\ndle\r\ntail"_s;
    const ListingPage result = readListingPage(page, {kRoot, 1, false}, workCount, table);
    // The list starts at the table body, so the stats line before it is not included. "mid" and
    // "dle" join once the line feed is gone, and "tail" has no carriage return after it.
    QCOMPARE(result.lines, (QStringList {u"<tbody>"_s, u"  <tr>  "_s, u"middle"_s}));
}

void TestListingReader::workCountAcrossManyWorks()
{
    // Beyond the old 16-bit limits: numbering goes on past 32767.
    StatsTable table;
    // The first title gets 32767 and the 25th gets 32766 + 25 = 32791. The page number 1400
    // likewise outgrows the three digits it is padded to.
    qsizetype workCount = 32766;
    QStringList lines;
    for (int i = 0; i < 25; ++i)
        lines << kTitle << u"<li>1 view </li></ul></td>"_s;
    readListingPage(pageOf(lines), {kRoot, 1400, false}, workCount, table);
    QCOMPARE(workCount, qsizetype(32791));
    QCOMPARE(table.rows(), qsizetype(25));
    QCOMPARE(table.cell(0, StatsTable::Seq), u"32767"_s);
    QCOMPARE(table.cell(24, StatsTable::Seq), u"32791"_s);
    QCOMPARE(table.cell(24, StatsTable::Page), u"1400"_s);
}

// The markup form is read from views into the page; any other text from a copy without its line feeds.
// A lone LF in front sends a page down the second way: both must give the same rows, lines and totals.
void TestListingReader::viewsAndCopyReadAlike_data()
{
    QTest::addColumn<QString>("markup");
    for (const char *name : {"three-works.html", "page1-of-2.html", "page2-of-2.html"})
        QTest::newRow(name) << fixture(QString::fromLatin1(name));
    // Found by fuzz_listingreader: without the stats marker the reading starts at a fixed position,
    // and a line feed before it moved that position in the views into the page.
    QFile found(QStringLiteral(TALLYWICK_FIXTURES "/fuzz/listingreader-no-stats-marker.bin"));
    if (!found.open(QIODevice::ReadOnly))
        qFatal("missing fixture listingreader-no-stats-marker.bin");
    QTest::newRow("fuzz: no stats marker") << QString::fromUtf8(found.readAll().mid(1)); // byte 0: settings
    // The line feed is the fourth character. If it were counted, the 14th character would be the
    // "l" of "total"; once it is dropped, the 14th is the comma after it.
    QTest::newRow("no stats marker, a line feed in front")
        << u"ab\r\ncd 5 total, 6 public, 7 private, 8 views</div>\r\n<tbody>\r\n"_s;
    // Line breaks fall inside a number and between totals. The test does not say what the totals
    // should be, just that both ways of reading give the same.
    QTest::newRow("totals across lines")
        << u"<div id=stats>1,2\r\n34 total,\r\n 5 public, 6 private, 7 views</div>\r\n<tbody>\r\n"
           "<li class=title><a href=\"/w\">T</a>\r\n</li>\r\n<li>3 sales\r\n"_s;
}

void TestListingReader::viewsAndCopyReadAlike()
{
    QFETCH(QString, markup);
    auto read = [](const QString &m, StatsTable &table) {
        // Each call counts from 0, so the Seq cells of the two tables can be compared directly.
        qsizetype workCount = 0;
        return readListingPage(m, {kRoot, 1, true}, workCount, table);
    };
    StatsTable viewsTable, copyTable;
    const ListingPage views = read(markup, viewsTable);
    const ListingPage copy = read(u"\n"_s + markup, copyTable);
    QCOMPARE(viewsTable.allRows(), copyTable.allRows());
    QCOMPARE(views.lines, copy.lines);
    QVERIFY(views.totals == copy.totals);
    QCOMPARE(views.nextLink, copy.nextLink);
    QCOMPARE(views.hadStatsMarker, copy.hadStatsMarker);
    QCOMPARE(isListingPage(markup), views.hadStatsMarker);
    QCOMPARE(isListingPage(QString(u"\n"_s + markup)), copy.hadStatsMarker);
}

void TestListingReader::bodyLines_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << QString() << QStringList {};
    // The last line needs no break after it here, unlike in readListingPage, where text behind the
    // last carriage return is left out.
    QTest::newRow("one line, no break") << u"<h1>Oops</h1>"_s << QStringList {u"<h1>Oops</h1>"_s};
    QTest::newRow("markup form") << u"<body>\r\n<p>Down</p>\r\n</body>"_s
                                 << QStringList {u"<body>"_s, u"<p>Down</p>"_s, u"</body>"_s};
    // A break at the very end does not add an empty line, while an empty line between two breaks
    // is kept.
    QTest::newRow("break at the end") << u"a\r\nb\r\n"_s << QStringList {u"a"_s, u"b"_s};
    QTest::newRow("empty lines kept") << u"a\r\n\r\nb"_s << QStringList {u"a"_s, QString(), u"b"_s};
    QTest::newRow("spaces kept") << u"  a \r\n"_s << QStringList {u"  a "_s};
    QTest::newRow("carriage returns alone") << u"a\rb"_s << QStringList {u"a"_s, u"b"_s};
}

void TestListingReader::bodyLines()
{
    QFETCH(QString, markup);
    QFETCH(QStringList, lines);
    // The leading colons are needed: inside the class the plain name would find this test slot,
    // which takes no arguments.
    QCOMPARE(::bodyLines(markup), lines);
}

void TestListingReader::arrivedWhole_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<qsizetype>("worksReadBefore");
    QTest::addColumn<bool>("whole");

    const QString first = fixture(u"page1-of-2.html"_s);
    const QString last = fixture(u"page2-of-2.html"_s);
    // Keeps the page up to and including the first place where the given text occurs. The text has
    // to be there: if it were not found, the position would be -1, and a five-character text would
    // leave just four characters of the page.
    const auto upTo
        = [](const QString &page, QStringView end) { return page.left(page.indexOf(end) + end.size()); };
    // A next link is enough to call the page whole, even though the works read so far do not reach
    // the total yet.
    QTest::newRow("first page with its next link") << first << qsizetype(0) << true;
    QTest::newRow("first page cut before its next link")
        << upTo(first, u"</tbody></table>") << qsizetype(0) << false;
    QTest::newRow("first page cut inside its table") << upTo(first, u"</tr>") << qsizetype(0) << false;
    // Without a next link the works have to add up: 2 read before and 1 on this page make the
    // total of 3. With 1 read before, the sum is 2 and the page counts as cut.
    QTest::newRow("last page completes the total") << last << qsizetype(2) << true;
    QTest::newRow("a page short of the total, no next link") << last << qsizetype(1) << false;
    QString noTotal = last;
    // With no number to compare against and no next link, nothing shows that the page is complete,
    // so the answer is no.
    noTotal.replace(u"3 total"_s, u"many total"_s);
    QTest::newRow("total unreadable") << noTotal << qsizetype(2) << false;
    QTest::newRow("not a listing") << fixture(u"../worktext/sign-in.html"_s) << qsizetype(0) << false;
}

void TestListingReader::arrivedWhole()
{
    QFETCH(QString, markup);
    QFETCH(qsizetype, worksReadBefore);
    QFETCH(bool, whole);
    QCOMPARE(listingArrivedWhole(markup, worksReadBefore), whole);
}

// This main function creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestListingReader)
#include "tst_listingreader.moc"
