// SPDX-License-Identifier: MIT
#include "earnings/salesreportreader.h"
#include "earnings/unescape.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>

using namespace Qt::StringLiterals;
using namespace earnings;

namespace {

// Checks how a sales report in CSV becomes records with dates, texts and amounts, and which input
// is refused, at which line and with which reason. Input comes either from fixture files or from
// the header and record below, edited in memory and passed through a buffer. Slots ending in _data
// fill a table, and Qt Test runs the slot of the same name once for each row. Many rows change one
// spot of the same good record, so the difference in the outcome points to that spot.
const QByteArray kHeader
    = "Order Date,Ship Date,Work,Order #,Product,Fulfilment Country,Destination Country,Destination State,"
      "Status,Quantity,Retail Price (USD),Manufacturing Price (USD),Artist Margin (USD)\n";

// The rows below edit this text with replace(), which changes each occurrence. "1001", "6.32",
// ",2," and " 3 Aug 23" occur once, but "Aug" occurs twice; check such counts before changing a
// value here.
const QByteArray kLine
    = " 3 Aug 23, 5 Aug 23,Fox,1001,Sticker,United States,Australia,none,paid,2,6.32,3.10,1.26\n";

// TALLYWICK_FIXTURES has to expand to a string literal, as it is joined to "/sales/" at compile
// time.
QString fixture(const QString &name)
{
    return QStringLiteral(TALLYWICK_FIXTURES "/sales/") + name;
}

SalesReport readBytes(const QByteArray &bytes)
{
    QBuffer buffer;
    // QBuffer ignores setData() while it is open, so the data goes in first.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readSalesReport(buffer);
}

} // namespace

class TestSalesReport : public QObject
{
    Q_OBJECT
private slots:
    void unescape_data();
    void unescape();

    void readsEveryField();
    void titleForms();
    void otherCurrency();
    void cancelled_data();
    void cancelled();
    void fieldShapes_data();
    void fieldShapes();
    void refused_data();
    void refused();
    void refusedFileAtLineThreeKeepsNothing();
    void streamsLineByLine();
    void notARegularFile();
};

// A row whose two columns are equal states that the text is left alone.
void TestSalesReport::unescape_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");

    QTest::newRow("plain") << u"Harbour at Dusk"_s << u"Harbour at Dusk"_s;
    QTest::newRow("named") << u"&amp; &lt; &gt; &quot; &apos;"_s << u"& < > \" '"_s;
    QTest::newRow("decimal apostrophe") << u"Tom&#39;s"_s << u"Tom's"_s;
    // Read as decimal in spite of the zeros in front: 0039 is 39, the apostrophe.
    QTest::newRow("leading zeros") << u"&#0039;"_s << u"'"_s;
    QTest::newRow("hex") << u"&#x41;&#X42;&#xe9;"_s << u"AB\u00e9"_s;
    // U+1F98A lies above U+FFFF, so one escape has to become two UTF-16 units of the QString.
    QTest::newRow("past the basic plane") << u"&#x1F98A;"_s << u"\U0001F98A"_s;
    // Output is not scanned again: "&amp;quot;" gives "&quot;" and stops there. A second pass
    // would turn it into a quote mark and change a title that spells out an escape.
    QTest::newRow("once only") << u"&amp;quot; &amp;#39;"_s << u"&quot; &#39;"_s;
    // The first "&" begins no escape and stays, "&amp;" after it becomes "&", and the last ";" is
    // plain text, which makes "&&;".
    QTest::newRow("left to right") << u"&&amp;;"_s << u"&&;"_s;
    QTest::newRow("no semicolon") << u"Tom &amp Jerry &#39"_s << u"Tom &amp Jerry &#39"_s;
    // Names are matched by case, and only the five of the "named" row are decoded.
    QTest::newRow("other names stay") << u"&nbsp;&copy;&AMP;&Amp;"_s << u"&nbsp;&copy;&AMP;&Amp;"_s;
    QTest::newRow("no digits") << u"&#; &#x; &#xG1;"_s << u"&#; &#x; &#xG1;"_s;
    // Zero, a surrogate, the number just past U+10FFFF, and one of twenty digits that would
    // overflow 64 bits. The last must not wrap round to some valid character.
    QTest::newRow("no character") << u"&#0; &#xD800; &#x110000; &#99999999999999999999;"_s
                                  << u"&#0; &#xD800; &#x110000; &#99999999999999999999;"_s;
    QTest::newRow("last character") << u"&#x10FFFF;"_s << u"\U0010FFFF"_s;
    QTest::newRow("stray ampersands") << u"& a && b &"_s << u"& a && b &"_s;
    // Unescaping does not trim; readsEveryField() relies on the same for "Harbour at Dusk ".
    QTest::newRow("trailing space kept") << u"Owl &amp; Moon "_s << u"Owl & Moon "_s;
}

void TestSalesReport::unescape()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(unescapeWorkText(in), out);
}

void TestSalesReport::readsEveryField()
{
    const SalesReport r = readSalesReportFile(fixture(u"sales-2023-07-to-12.csv"_s));
    QVERIFY2(r.ok, qPrintable(r.message()));
    QCOMPARE(r.currency, u"USD"_s);
    QCOMPARE(r.lines.size(), 7);

    const SalesLine &first = r.lines.at(0);
    QCOMPARE(first.lineNumber, 2);
    QCOMPARE(first.orderDate, QDate(2023, 8, 3));
    QCOMPARE(first.shipDate, QDate(2023, 8, 5));
    // Both forms are kept: workText as the report has it, work after the escapes are decoded.
    QCOMPARE(first.workText, u"Tom &amp; Jerry&#39;s Day Out"_s);
    QCOMPARE(first.work, u"Tom & Jerry's Day Out"_s);
    QCOMPARE(first.orderNumber, 1001);
    QCOMPARE(first.product, u"Sticker"_s);
    QCOMPARE(first.fulfilmentCountry, u"United States"_s);
    QCOMPARE(first.destinationCountry, u"Australia"_s);
    QCOMPARE(first.destinationState, u"none"_s);
    QCOMPARE(first.status, u"paid"_s);
    QCOMPARE(first.quantity, 2);
    // Amounts are whole hundredths of the currency, so 6.32 is 632 and no binary fraction can
    // round it.
    QCOMPARE(first.retailPrice, 632);
    QCOMPARE(first.manufacturingPrice, 310);
    QCOMPARE(first.artistMargin, 126);
    QCOMPARE(first.currency, u"USD"_s);
    QVERIFY(!first.isCancelled());

    const SalesLine &pending = r.lines.at(3);
    // A missing ship date gives a null QDate and does not make the record fail.
    QVERIFY(pending.shipDate.isNull());
    QCOMPARE(pending.destinationState, u"Select a region..."_s);
    QCOMPARE(pending.status, u"pending"_s);

    const SalesLine &cancelled = r.lines.at(4);
    QCOMPARE(cancelled.orderDate, QDate(2023, 10, 27));
    QCOMPARE(cancelled.work, u"Harbour at Dusk "_s);
    // For a cancelled order this column holds a sentence instead of a country. It contains a
    // comma, so it arrives whole only if quoting is honoured.
    QCOMPARE(cancelled.fulfilmentCountry, u"Cancelled: this order was cancelled, see the help centre"_s);
    QVERIFY(cancelled.isCancelled());

    // A status the reader does not know is kept as the report says it.
    QCOMPARE(r.lines.at(5).status, u"on hold"_s);
    QCOMPARE(r.lines.at(6).status, u"to be paid"_s);
    QCOMPARE(r.lines.at(6).orderDate, QDate(2023, 12, 1));
}

void TestSalesReport::titleForms()
{
    const SalesReport r = readSalesReportFile(fixture(u"sales-2023-07-to-12.csv"_s));
    QVERIFY2(r.ok, qPrintable(r.message()));
    // The same title in the two forms the site writes: doubled quotes inside a quoted field, and
    // HTML escapes in a bare one.
    QCOMPARE(r.lines.at(3).workText, u"\"Maid of Heaven\"-Sir John Everett Millais"_s);
    QCOMPARE(r.lines.at(5).workText, u"&quot;Maid of Heaven&quot;-Sir John Everett Millais"_s);
    // The two spellings meet in work, not in workText, so work is the field to compare titles by.
    QCOMPARE(r.lines.at(3).work, r.lines.at(5).work);
}

void TestSalesReport::otherCurrency()
{
    const SalesReport r = readSalesReportFile(fixture(u"sales-aud.csv"_s));
    QVERIFY2(r.ok, qPrintable(r.message()));
    // The code is taken from the price columns of the header and is repeated on each record.
    QCOMPARE(r.currency, u"AUD"_s);
    QCOMPARE(r.lines.size(), 1);
    QCOMPARE(r.lines.at(0).currency, u"AUD"_s);
    QCOMPARE(r.lines.at(0).artistMargin, 125);
    QCOMPARE(r.lines.at(0).destinationState, u"New South Wales"_s);
}

void TestSalesReport::cancelled_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("isCancelled");
    QTest::newRow("as written") << u"cancelled"_s << true;
    // Case and the spaces around the word do not count.
    QTest::newRow("capitals and spaces") << u" Cancelled "_s << true;
    QTest::newRow("paid") << u"paid"_s << false;
    QTest::newRow("to be paid") << u"to be paid"_s << false;
    // The whole status is compared, not its beginning.
    QTest::newRow("longer status") << u"cancelled by the artist"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestSalesReport::cancelled()
{
    QFETCH(QString, status);
    QFETCH(bool, isCancelled);
    // Only the status is set, so the answer cannot depend on a date, a country or an amount.
    SalesLine line;
    line.status = status;
    QCOMPARE(line.isCancelled(), isCancelled);
}

void TestSalesReport::fieldShapes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QDate>("orderDate");
    QTest::addColumn<QString>("work");
    // The column is qint64 and Qt Test insists on the exact type, hence qint64(126) in the rows
    // rather than a bare 126.
    QTest::addColumn<qint64>("margin");

    QTest::newRow("padded day") << kHeader + kLine << QDate(2023, 8, 3) << u"Fox"_s << qint64(126);
    // kLine is const and replace() works in place, so each row edits a copy.
    QTest::newRow("unpadded day") << kHeader + QByteArray(kLine).replace(" 3 Aug", "3 Aug")
                                  << QDate(2023, 8, 3) << u"Fox"_s << qint64(126);
    QTest::newRow("two-digit day, year 19") << kHeader + QByteArray(kLine).replace(" 3 Aug 23", "27 Oct 19")
                                            << QDate(2019, 10, 27) << u"Fox"_s << qint64(126);
    // Two digits name a year by one fixed pivot.
    QTest::newRow("year 00") << kHeader + QByteArray(kLine).replace(" 3 Aug 23", " 3 Aug 00")
                             << QDate(2000, 8, 3) << u"Fox"_s << qint64(126);
    // The pivot lies between 69 and 70: 00 to 69 are 2000 to 2069, and 70 to 99 are 1970 to 1999.
    QTest::newRow("year 69") << kHeader + QByteArray(kLine).replace(" 3 Aug 23", " 3 Aug 69")
                             << QDate(2069, 8, 3) << u"Fox"_s << qint64(126);
    QTest::newRow("year 70") << kHeader + QByteArray(kLine).replace(" 3 Aug 23", " 3 Aug 70")
                             << QDate(1970, 8, 3) << u"Fox"_s << qint64(126);
    QTest::newRow("year 99") << kHeader + QByteArray(kLine).replace(" 3 Aug 23", "31 Dec 99")
                             << QDate(1999, 12, 31) << u"Fox"_s << qint64(126);
    // 2024 is a leap year; refused_data() has the same day in 2023, which is refused.
    QTest::newRow("leap day") << kHeader + QByteArray(kLine).replace(" 3 Aug 23", "29 Feb 24")
                              << QDate(2024, 2, 29) << u"Fox"_s << qint64(126);
    // A mark left in place would spoil the first column's name, and a CR left at the end of a line
    // would spoil the last amount.
    QTest::newRow("CR LF, byte-order mark")
        << "\xEF\xBB\xBF" + QByteArray(kHeader + kLine).replace("\n", "\r\n") << QDate(2023, 8, 3) << u"Fox"_s
        << qint64(126);
    // chopped(1) takes off the line feed; the end of the data has to close the last record as
    // well.
    QTest::newRow("no final line end")
        << kHeader + kLine.chopped(1) << QDate(2023, 8, 3) << u"Fox"_s << qint64(126);
    QTest::newRow("empty lines skipped") << kHeader + "\n" + kLine + "\n\n"
                                         << QDate(2023, 8, 3) << u"Fox"_s << qint64(126);
    QTest::newRow("quoted field with comma and line break")
        << kHeader + QByteArray(kLine).replace(",Fox,", ",\"Fox, \"\"red\"\"\nand quick\",")
        << QDate(2023, 8, 3) << u"Fox, \"red\"\nand quick"_s << qint64(126);
    // The replacement also reaches the break inside the quotes, yet the title comes out with a
    // bare line feed, so the same title compares equal whichever line ends the file uses.
    QTest::newRow("quoted field over CR LF lines")
        << QByteArray(kHeader + QByteArray(kLine).replace(",Fox,", ",\"Two\nlines\",")).replace("\n", "\r\n")
        << QDate(2023, 8, 3) << u"Two\nlines"_s << qint64(126);
    // The whole part of -0.05 is "-0", which as an integer has no sign. The minus must therefore
    // be applied to the complete amount to get -5 and not 5.
    QTest::newRow("negative margin") << kHeader + QByteArray(kLine).replace(",1.26", ",-0.05")
                                     << QDate(2023, 8, 3) << u"Fox"_s << qint64(-5);
    QTest::newRow("quoted amount") << kHeader + QByteArray(kLine).replace(",1.26", ",\"1.26\"")
                                   << QDate(2023, 8, 3) << u"Fox"_s << qint64(126);
    QTest::newRow("UTF-8 title") << kHeader
            + QByteArray(kLine).replace(",Fox,", ",Caf\xC3\xA9 \xF0\x9F\xA6\x8A,")
                                 << QDate(2023, 8, 3) << u"Caf\u00e9 \U0001F98A"_s << qint64(126);
    // A double quote opens a quoted field only as its first character; later in a bare field it is
    // ordinary text.
    QTest::newRow("bare quote inside a bare field")
        << kHeader + QByteArray(kLine).replace(",Fox,", ",5\" Fox,") << QDate(2023, 8, 3) << u"5\" Fox"_s
        << qint64(126);
}

void TestSalesReport::fieldShapes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QDate, orderDate);
    QFETCH(QString, work);
    QFETCH(qint64, margin);
    const SalesReport r = readBytes(bytes);
    QVERIFY2(r.ok, qPrintable(r.message()));
    QCOMPARE(r.lines.size(), 1);
    QCOMPARE(r.lines.at(0).orderDate, orderDate);
    QCOMPARE(r.lines.at(0).work, work);
    QCOMPARE(r.lines.at(0).artistMargin, margin);
    // The order number follows the title, so it shows that a comma or break inside the title did
    // not shift the later columns.
    QCOMPARE(r.lines.at(0).orderNumber, 1001);
}

// Each row gives the line the error must name and a part of the reason, enough to tell this
// refusal from the others.
void TestSalesReport::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("what");

    const QByteArray line3 = kHeader + kLine;
    QTest::newRow("empty") << QByteArray() << 1 << u"the file is empty"_s;
    QTest::newRow("another header") << QByteArray("\"Seq\",\"Title\"\r\n\"1\",\"Fox\"\r\n") << 1
                                    << u"not the header line of a sales report: it has 2 fields"_s;
    QTest::newRow("header with another column") << QByteArray(kHeader).replace("Work,", "Title,")
            + kLine << 1 << u"column 3 is \"Title\" where a sales report has \"Work\""_s;
    QTest::newRow("no currency code") << QByteArray(kHeader).replace("Retail Price (USD)", "Retail Price")
            + kLine << 1 << u"column 11 is \"Retail Price\""_s;
    QTest::newRow("mixed currencies")
        << QByteArray(kHeader).replace("Artist Margin (USD)", "Artist Margin (EUR)") + kLine << 1
        << u"different currencies (USD, USD, EUR)"_s;
    QTest::newRow("field count") << line3 + "1 Sep 23,N/A,Owl,1002\n"
                                 << 3 << u"4 fields where a sales report has 13"_s;
    // Both dates of the record become wrong here, and the Order Date is reported because it comes
    // first.
    QTest::newRow("month") << line3 + QByteArray(kLine).replace("Aug", "Agu") << 3
                           << u"the Order Date \" 3 Agu 23\" is not a date such as \"27 Oct 23\""_s;
    QTest::newRow("four-digit year") << line3 + QByteArray(kLine).replace(" 3 Aug 23", "3 Aug 2023") << 3
                                     << u"the Order Date"_s;
    // The shape is right and the day does not exist, which has a reason of its own, apart from a
    // text that is no date at all.
    QTest::newRow("no such day") << line3 + QByteArray(kLine).replace(" 3 Aug 23", "29 Feb 23") << 3
                                 << u"the Order Date \"29 Feb 23\" is not a day of the calendar"_s;
    QTest::newRow("ship date") << line3 + QByteArray(kLine).replace(" 5 Aug 23", "soon") << 3
                               << u"the Ship Date \"soon\" is neither \"N/A\" nor a date"_s;
    QTest::newRow("order number") << line3 + QByteArray(kLine).replace("1001", "#1001") << 3
                                  << u"the Order # \"#1001\" is not a number"_s;
    QTest::newRow("order number too large")
        << line3 + QByteArray(kLine).replace("1001", "99999999999999999999") << 3 << u"too large"_s;
    QTest::newRow("quantity") << line3 + QByteArray(kLine).replace(",2,", ",1.5,") << 3
                              << u"the Quantity \"1.5\" is not a whole number"_s;
    QTest::newRow("one decimal") << line3 + QByteArray(kLine).replace("6.32", "6.3") << 3
                                 << u"the Retail Price (USD) \"6.3\" is not an amount with two decimals"_s;
    QTest::newRow("no decimals") << line3 + QByteArray(kLine).replace("1.26", "1") << 3
                                 << u"the Artist Margin (USD) \"1\" is not an amount"_s;
    // In hundredths this is 9223372036854775808, one more than the largest qint64.
    QTest::newRow("amount too large")
        << line3 + QByteArray(kLine).replace("3.10", "92233720368547758.08") << 3
        << u"the Manufacturing Price (USD) \"92233720368547758.08\" is too large"_s;
    QTest::newRow("quote not closed") << line3 + QByteArray(kLine).replace(",Fox,", ",\"Fox,") << 3
                                      << u"field 3 begins with a double quote that is never closed"_s;
    QTest::newRow("text after closing quote") << line3 + QByteArray(kLine).replace(",Fox,", ",\"Fox\"x,") << 3
                                              << u"a double quote inside field 3"_s;
    QTest::newRow("replacement character is UTF-8")
        << line3 + QByteArray(kLine).replace(",Fox,", ",\xEF\xBF\xBD,") + "x\n"
        << 4 << u"1 field where a sales report has 13"_s;
    QTest::newRow("not UTF-8 after a replacement character")
        << line3 + QByteArray(kLine).replace(",Fox,", ",\xEF\xBF\xBD\xE9,") << 3 << u"not UTF-8"_s;
    QTest::newRow("not UTF-8") << line3 + QByteArray(kLine).replace("Fox", "Caf\xE9") << 3 << u"not UTF-8"_s;
    // The length is passed because the literal holds a NUL, at which the constructor would
    // otherwise stop.
    QTest::newRow("binary") << line3 + QByteArray("a\0b\n", 4) << 3 << u"binary data"_s;
    QTest::newRow("line count goes on in a quoted field")
        << kHeader + QByteArray(kLine).replace(",Fox,", ",\"Two\nlines\",") + "x\n"
        << 4 << u"1 field where a sales report has 13"_s;
    QTest::newRow("header of one field")
        << QByteArray("Sales\n") + kLine << 1 << u"it has 1 field where a sales report has 13, beginning"_s;
    QTest::newRow("fourteen fields") << line3 + QByteArray(kLine).replace("\n", ",x\n") << 3
                                     << u"14 fields where a sales report has 13"_s;

    // UTF-16, as spreadsheets offer it: with either byte-order mark, or without one.
    const auto utf16 = [](const QByteArray &utf8, bool bigEndian, bool mark) {
        QByteArray out;
        if (mark)
            out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const QChar c : QString::fromUtf8(utf8)) {
            // Each UTF-16 unit is split in two: "O" (U+004F) is written 4F 00 in little-endian
            // order and 00 4F in big-endian order.
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            out += bigEndian ? hi : lo;
            out += bigEndian ? lo : hi;
        }
        return out;
    };
    const QString utf16Reason = u"the file is saved as UTF-16: save it as UTF-8"_s;
    QTest::newRow("UTF-16, little-endian mark") << utf16(line3, false, true) << 1 << utf16Reason;
    QTest::newRow("UTF-16, big-endian mark") << utf16(line3, true, true) << 1 << utf16Reason;
    QTest::newRow("UTF-16 without a mark") << utf16(line3, false, false) << 1 << utf16Reason;
    QTest::newRow("UTF-16 big-endian without a mark") << utf16(line3, true, false) << 1 << utf16Reason;
    QTest::newRow("UTF-16 after an empty line") << utf16("\n" + line3, false, false) << 2 << utf16Reason;
    // These two characters are U+8CA9 and U+58F2, with no zero byte in either, so the mark is the
    // plain sign of UTF-16 here.
    QTest::newRow("UTF-16 mark of nothing but Han")
        << utf16("\xE8\xB2\xA9\xE5\xA3\xB2\n", false, true) << 1 << utf16Reason;
    QTest::newRow("NULs that are no UTF-16") << line3 + QByteArray("\0\0\0\0\n", 5) << 3 << u"binary data"_s;
}

void TestSalesReport::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, what);
    const SalesReport r = readBytes(bytes);
    QVERIFY(!r.ok);
    QVERIFY(r.lines.isEmpty());
    QCOMPARE(r.errorLine, line);
    QVERIFY2(r.errorString.contains(what), qPrintable(r.errorString));
    QCOMPARE(r.message(), u"line %1: %2"_s.arg(line).arg(r.errorString));
}

void TestSalesReport::refusedFileAtLineThreeKeepsNothing()
{
    const SalesReport r = readSalesReportFile(fixture(u"refused-at-line-3.csv"_s));
    QVERIFY(!r.ok);
    QVERIFY(r.lines.isEmpty());
    QCOMPARE(r.errorLine, 3);
    QCOMPARE(r.message(), u"line 3: the Order Date \"31 Feb 23\" is not a day of the calendar"_s);
}

void TestSalesReport::streamsLineByLine()
{
    // One line at a time, and the lines before a fault are handed out before it is met: the caller
    // decides what to keep (the import keeps nothing of a refused file).
    QBuffer buffer;
    buffer.setData(kHeader + kLine + kLine + "oops\n" + kLine);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    SalesReportReader reader(buffer);
    SalesLine line;
    QVERIFY(reader.readNext(line));
    QCOMPARE(reader.currency(), u"USD"_s);
    QCOMPARE(line.lineNumber, 2);
    QVERIFY(reader.readNext(line));
    QCOMPARE(line.lineNumber, 3);
    QVERIFY(!reader.readNext(line));
    QVERIFY(reader.failed());
    // A reader that failed does not claim to be at the end, so a caller can tell a fault from a
    // complete report.
    QVERIFY(!reader.atEnd());
    QCOMPARE(reader.errorLine(), 4);
    QVERIFY(!reader.readNext(line));

    // A record past the limit is refused without holding the rest of the file.
    QBuffer huge;
    // One quote and kMaxRecordBytes letters make the record a byte longer than the limit. The
    // quote is also left open, and the reason must be the length.
    huge.setData(kHeader + "\"" + QByteArray(SalesReportReader::kMaxRecordBytes, 'a'));
    QVERIFY(huge.open(QIODevice::ReadOnly));
    const SalesReport r = readSalesReport(huge);
    QVERIFY(!r.ok);
    QCOMPARE(r.errorLine, 2);
    QVERIFY2(r.errorString.contains(u"longer than 1 MiB"_s), qPrintable(r.errorString));
}

void TestSalesReport::notARegularFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(u"report.csv"_s);
    // Opening a FIFO for reading normally blocks until someone opens it for writing, so a reader
    // that opened it first would hang this test rather than fail it.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Refused at once, not waited on for a writer that never comes.
    SalesReport r = readSalesReportFile(fifo);
    QVERIFY(!r.ok);
    QCOMPARE(r.errorLine, 0);
    QVERIFY2(r.errorString.contains(u"not a regular file"_s), qPrintable(r.errorString));

    r = readSalesReportFile(dir.path());
    QVERIFY(!r.ok);
    QVERIFY2(r.errorString.contains(u"folder"_s), qPrintable(r.errorString));

    r = readSalesReportFile(dir.filePath(u"missing.csv"_s));
    QVERIFY(!r.ok);
    QVERIFY2(r.errorString.startsWith(u"the file cannot be opened"_s), qPrintable(r.errorString));
}

// Runs on a QCoreApplication, so no display is needed. The .moc include below belongs to it,
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSalesReport)
#include "tst_salesreport.moc"
