// SPDX-License-Identifier: MIT
#include "text/entities.h"
#include "text/numberformat.h"
#include "text/textops.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

// Checks free functions that cut, format and parse text. Nearly all slots are tables: a _data slot
// lists inputs with their expected results, and its partner makes the call and compares. The
// exception measures percentPattern against percentPatternByPrintf over a large range of values.
// Many rows pin down what happens to input that does not fit, which is returned unchanged, cut to
// its limits or read as zero, depending on the function.
class TestText : public QObject
{
    Q_OBJECT
private slots:
    void find_data();
    void find();
    void cuts_data();
    void cuts();
    void zeroPadded_data();
    void zeroPadded();
    void countPattern_data();
    void countPattern();
    void percentPattern_data();
    void percentPattern();
    void percentPatternAgreesWithPrintf();
    void leadingNumber_data();
    void leadingNumber();
    void leadingCount_data();
    void leadingCount();
    void entities_data();
    void entities();
};

void TestText::find_data()
{
    // Positions count from 1, and 0 means not found. A start below 1 is treated as 1, and a start
    // past the end finds nothing.
    QTest::addColumn<QString>("hay");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<qsizetype>("from");
    QTest::addColumn<qsizetype>("exact");
    QTest::addColumn<qsizetype>("ci");

    QTest::newRow("at start") << u"<tbody>x"_s << u"<tbody>"_s << qsizetype(1) << qsizetype(1)
                              << qsizetype(1);
    QTest::newRow("capitals") << u"ab<TBODY>"_s << u"<tbody>"_s << qsizetype(1) << qsizetype(0)
                              << qsizetype(3);
    QTest::newRow("absent") << u"abc"_s << u"x"_s << qsizetype(1) << qsizetype(0) << qsizetype(0);
    // The letter stands at positions 1, 3 and 5. Searching from 2 gives 3, counted from the start
    // of the text and not from where the search began.
    QTest::newRow("from skips earlier")
        << u"a.a.a"_s << u"a"_s << qsizetype(2) << qsizetype(3) << qsizetype(3);
    QTest::newRow("from past end") << u"abc"_s << u"a"_s << qsizetype(9) << qsizetype(0) << qsizetype(0);
    QTest::newRow("from below one") << u"abc"_s << u"a"_s << qsizetype(-5) << qsizetype(1) << qsizetype(1);
    QTest::newRow("needle longer") << u"ab"_s << u"abc"_s << qsizetype(1) << qsizetype(0) << qsizetype(0);
    // Only ASCII letters fold: the Kelvin sign is not a "k", and positions stay those of the original.
    QTest::newRow("kelvin sign") << u"\u212A<li>"_s << u"k"_s << qsizetype(1) << qsizetype(0) << qsizetype(0);
    QTest::newRow("after dotted I") << u"\u0130<B>"_s << u"<b>"_s << qsizetype(1) << qsizetype(0)
                                    << qsizetype(2);
}

void TestText::find()
{
    QFETCH(QString, hay);
    QFETCH(QString, needle);
    QFETCH(qsizetype, from);
    QFETCH(qsizetype, exact);
    QFETCH(qsizetype, ci);
    QCOMPARE(text::find(hay, needle, from), exact);
    QCOMPARE(text::findCi(hay, needle, from), ci);
}

void TestText::cuts_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<QString>("expected");

    // Columns a and b are the numeric arguments of the cut; a row whose function takes fewer
    // leaves the others at 0. Lengths and positions outside the text are cut to what exists and do
    // not fail.
    QTest::newRow("first shorter") << u"first"_s << u"abc"_s << 5 << 0 << u"abc"_s;
    QTest::newRow("first negative") << u"first"_s << u"abc"_s << -4 << 0 << QString();
    QTest::newRow("last") << u"last"_s << u"abcdef"_s << 2 << 0 << u"ef"_s;
    QTest::newRow("from inside") << u"from"_s << u"abcdef"_s << 3 << 0 << u"cdef"_s;
    QTest::newRow("from past end") << u"from"_s << u"abc"_s << 4 << 0 << QString();
    // Both ends of a range are positions from 1 and both are included, so 5 to 5 is the single
    // character after the four of the tag.
    QTest::newRow("range") << u"range"_s << u"<li>3 sales"_s << 5 << 5 << u"3"_s;
    QTest::newRow("range end before start") << u"range"_s << u"<li>"_s << 5 << 2 << QString();
    QTest::newRow("range end past text") << u"range"_s << u"abc"_s << 2 << 99 << u"bc"_s;
    QTest::newRow("after last gt") << u"afterLastGt"_s << u"<a>b<c>d"_s << 0 << 0 << u"d"_s;
    QTest::newRow("no gt is whole") << u"afterLastGt"_s << u"plain"_s << 0 << 0 << u"plain"_s;
    QTest::newRow("quotes") << u"quotes"_s << u"a \"x\" \"y\""_s << 0 << 0 << u"x"_s;
    QTest::newRow("one quote") << u"quotes"_s << u"a \"x"_s << 0 << 0 << QString();
    // Only spaces are removed, and the tab stops the trimming: the space between "x" and the last
    // tab stays.
    QTest::newRow("trim spaces only") << u"trim"_s << u"  \tx \t "_s << 0 << 0 << u"\tx \t"_s;
}

void TestText::cuts()
{
    QFETCH(QString, op);
    QFETCH(QString, input);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(QString, expected);
    // The cuts return views, so the fetched input must stay alive until the view is turned into a
    // string for the comparison.
    QStringView r;
    if (op == u"first")
        r = text::first(input, a);
    else if (op == u"last")
        r = text::last(input, a);
    else if (op == u"from")
        r = text::from(input, a);
    else if (op == u"range")
        r = text::range(input, a, b);
    else if (op == u"afterLastGt")
        r = text::afterLastGt(input);
    else if (op == u"quotes")
        r = text::betweenFirstTwoQuotes(input);
    else if (op == u"trim")
        r = text::trimSpaces(input);
    QCOMPARE(r.toString(), expected);
}

void TestText::zeroPadded_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("expected");
    QTest::newRow("seq 1") << qint64(1) << 5 << u"00001"_s;
    QTest::newRow("seq beyond 16 bits") << qint64(40000) << 5 << u"40000"_s;
    QTest::newRow("seq more digits") << qint64(123456) << 5 << u"123456"_s;
    QTest::newRow("page 1") << qint64(1) << 3 << u"001"_s;
    QTest::newRow("page 1000") << qint64(1000) << 3 << u"1000"_s;
    // The sign is not counted in the width: four digits are padded and the minus is put before
    // them, five characters in all.
    QTest::newRow("negative") << qint64(-7) << 4 << u"-0007"_s;
    // The magnitude of this value does not fit in a qint64, so simply negating it would overflow.
    QTest::newRow("lowest") << std::numeric_limits<qint64>::min() << 3 << u"-9223372036854775808"_s;
}

void TestText::zeroPadded()
{
    QFETCH(qint64, value);
    QFETCH(int, digits);
    QFETCH(QString, expected);
    QCOMPARE(text::zeroPadded(value, digits), expected);
}

void TestText::countPattern_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("7") << u"7"_s << u"0007"_s;
    QTest::newRow("0") << u"0"_s << u"0000"_s;
    QTest::newRow("250") << u"250"_s << u"0250"_s;
    QTest::newRow("9999") << u"9999"_s << u"9999"_s;
    // Four digits are a minimum and not a limit, so longer numbers are not cut.
    QTest::newRow("12345 keeps five") << u"12345"_s << u"12345"_s;
    QTest::newRow("grouped 1,234") << u"1,234"_s << u"1234"_s;
    QTest::newRow("grouped 40,000") << u"40,000"_s << u"40000"_s;
    QTest::newRow("grouped 12,345,678") << u"12,345,678"_s << u"12345678"_s;
    QTest::newRow("spaces around") << u"  1,250 "_s << u"1250"_s;
    QTest::newRow("leading zeros") << u"0012"_s << u"0012"_s;
    // A 24-digit number fits no built-in integer, so the digits have to be handled as text to come
    // out exact.
    QTest::newRow("beyond 64 bits stays exact")
        << u"123456789012345678901234"_s << u"123456789012345678901234"_s;
    QTest::newRow("empty unchanged") << QString() << QString();
    // Commas are dropped only if the grouping is right: one to three digits first, then groups of
    // exactly three. Otherwise the text comes back as it was, so "1,23" does not become 123.
    QTest::newRow("bad grouping 1,23") << u"1,23"_s << u"1,23"_s;
    QTest::newRow("bad grouping 1234,567") << u"1234,567"_s << u"1234,567"_s;
    QTest::newRow("bad grouping ,123") << u",123"_s << u",123"_s;
    QTest::newRow("double comma") << u"1,,234"_s << u"1,,234"_s;
    QTest::newRow("word") << u"many"_s << u"many"_s;
    QTest::newRow("decimal") << u"1.5"_s << u"1.5"_s;
    QTest::newRow("sign") << u"-3"_s << u"-3"_s;
    QTest::newRow("arabic digits") << u"\u0663"_s << u"\u0663"_s;
}

void TestText::countPattern()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(text::countPattern(input), expected);
}

void TestText::percentPattern_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<QString>("expected");
    QTest::newRow("3/150") << 3.0 << 150.0 << u"2.00%"_s;
    QTest::newRow("1/3") << 1.0 << 3.0 << u"33.33%"_s;
    QTest::newRow("2/3") << 2.0 << 3.0 << u"66.67%"_s;
    QTest::newRow("5/4") << 5.0 << 4.0 << u"125.00%"_s;
    QTest::newRow("0") << 0.0 << 7.0 << u"0.00%"_s;
    QTest::newRow("0.0525") << 525.0 << 10000.0 << u"5.25%"_s;
    // Exact halves round away from zero: 1/800 is 0.125% exactly.
    QTest::newRow("half up 0.125") << 1.0 << 800.0 << u"0.13%"_s;
    QTest::newRow("half up 0.375") << 3.0 << 800.0 << u"0.38%"_s;
    QTest::newRow("half up 0.625") << 5.0 << 800.0 << u"0.63%"_s;
    QTest::newRow("negative half") << -1.0 << 800.0 << u"-0.13%"_s;
    // 1.005 is not exactly representable: its exact value lies below the half.
    QTest::newRow("below half by binary value") << 1.005 << 100.0 << u"1.00%"_s;
    QTest::newRow("large no grouping") << 40000.0 << 1.0 << u"4000000.00%"_s;
    // The value rounds to zero, and the result must then lose its minus sign.
    QTest::newRow("tiny negative is zero") << -1.0 << 1e9 << u"0.00%"_s;
}

void TestText::percentPattern()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(QString, expected);
    QCOMPARE(text::percentPattern(a, b), expected);
}

void TestText::percentPatternAgreesWithPrintf()
{
    // A fixed seed gives the same numbers on each run, so a mismatch can be repeated.
    QRandomGenerator rng(12);
    auto check = [](double a, double b) {
        const QString got = text::percentPattern(a, b);
        const QString want = text::percentPatternByPrintf(a, b);
        // QFAIL returns from the lambda only, so the loops around it carry on. The 17 significant
        // digits in the message are enough to restore both doubles exactly.
        if (got != want)
            QFAIL(
                qPrintable(u"%1 / %2: %3, printf %4"_s.arg(a, 0, 'g', 17).arg(b, 0, 'g', 17).arg(got, want)));
    };
    // Counts as the table holds them: every ratio of small counts, then random large ones.
    for (int b = 1; b <= 1000; ++b) {
        // Runs past 2 * b, so ratios above 200% are included. Over all b this makes 1,005,000
        // pairs.
        for (int a = 0; a <= 2 * b + 3; ++a)
            check(a, b);
    }
    for (int i = 0; i < 200000; ++i) {
        // The lower bound is 1, which keeps the divisor from being zero; the upper bound is
        // excluded.
        const double b = double(rng.bounded(1, 50000000));
        check(double(rng.bounded(0, 100000000)), b);
        check(-double(rng.bounded(0, 100000)), b);
    }
    // Exact ties and their neighbours, every size up to the limit of the fast path and beyond.
    for (int i = 0; i < 200000; ++i) {
        // Dividing by 8 yields fractions such as 0.125, which binary holds exactly and which lie
        // halfway between two results of two decimals. For example, 1 with power 0 gives 0.125.
        const double r = double(rng.bounded(0, 1 << 30)) * std::pow(2.0, double(rng.bounded(-3, 20))) / 8.0;
        // The neighbours are the closest doubles below and above r. Next to a tie they must round
        // to different sides, which shows an error in the last bit.
        for (const double x : {r, std::nextafter(r, 0.0), std::nextafter(r, 1e300), -r})
            check(x, 100.0);
    }
    // Arbitrary doubles, tiny to huge.
    for (int i = 0; i < 200000; ++i) {
        // The generator yields values from 0 up to but not including 1, scaled here by powers of
        // two from -60 to 69. Dividing by 3 as well gives quotients that are mostly inexact.
        const double x = std::ldexp(rng.generateDouble(), int(rng.bounded(-60, 70)));
        check(x, 1.0);
        check(x, 3.0);
    }
}

void TestText::leadingNumber_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<double>("expected");
    QTest::newRow("0012") << u"0012"_s << 12.0;
    QTest::newRow("percent") << u"12.50%"_s << 12.5;
    // Blanks, tabs and line feeds are skipped even between digits, so the four separate digits
    // read as one number.
    QTest::newRow("blanks anywhere") << u" 1 2\t3\n4"_s << 1234.0;
    QTest::newRow("sign and exponent") << u"-1.5e2x"_s << -150.0;
    // An exponent mark without digits is not part of the number, so reading ends before it and the
    // 3 stands.
    QTest::newRow("exponent without digits") << u"3e"_s << 3.0;
    QTest::newRow("plus sign") << u"+7"_s << 7.0;
    QTest::newRow("point first") << u".5"_s << 0.5;
    // Reading stops at the first character that cannot continue the number. Grouped counts
    // therefore need their commas removed first, or 1,234 reads as 1.
    QTest::newRow("grouped stops at comma") << u"1,234"_s << 1.0;
    QTest::newRow("word") << u"Not Visible"_s << 0.0;
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("lone sign") << u"-"_s << 0.0;
    QTest::newRow("lone point") << u"."_s << 0.0;
    QTest::newRow("beyond 16 bits") << u"40000"_s << 40000.0;
    // Exponents beyond the range of a double give infinity or zero, and do not count as unreadable
    // text.
    QTest::newRow("huge exponent") << u"1e999"_s << std::numeric_limits<double>::infinity();
    QTest::newRow("tiny exponent") << u"1e-999"_s << 0.0;
}

void TestText::leadingNumber()
{
    QFETCH(QString, input);
    QFETCH(double, expected);
    QCOMPARE(text::leadingNumber(input), expected);
}

void TestText::leadingCount_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("0012") << u"0012"_s << qint64(12);
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. This differs from
    // percentPattern, which rounds halves away from zero.
    QTest::newRow("2.5 to even") << u"2.5"_s << qint64(2);
    QTest::newRow("3.5 to even") << u"3.5"_s << qint64(4);
    QTest::newRow("-2.5 to even") << u"-2.5"_s << qint64(-2);
    QTest::newRow("2.6") << u"2.6"_s << qint64(3);
    QTest::newRow("beyond 16 bits") << u"40000"_s << qint64(40000);
    QTest::newRow("beyond 32 bits") << u"5000000000"_s << qint64(5000000000);
    // Values beyond 64 bits stop at the nearest limit, since converting such a double directly to
    // an integer is undefined in C++.
    QTest::newRow("saturates") << u"1e30"_s << std::numeric_limits<qint64>::max();
    QTest::newRow("saturates low") << u"-1e30"_s << std::numeric_limits<qint64>::min();
    QTest::newRow("text") << u"Visible"_s << qint64(0);
}

void TestText::leadingCount()
{
    QFETCH(QString, input);
    QFETCH(qint64, expected);
    QCOMPARE(text::leadingCount(input), expected);
}

void TestText::entities_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << u"plain"_s << u"plain"_s;
    QTest::newRow("named") << u"Tom &amp; Jerry &lt;3 &gt; &quot;x&quot; &apos;y"_s
                           << u"Tom & Jerry <3 > \"x\" 'y"_s;
    QTest::newRow("nbsp") << u"a&nbsp;b"_s << u"a\u00a0b"_s;
    QTest::newRow("numeric 39") << u"Jerry&#39;s"_s << u"Jerry's"_s;
    // The x may be written in either case. In the expected text the escape takes four hex digits,
    // so the final A is a separate letter, the one that 41 stands for.
    QTest::newRow("hex") << u"&#x263A;&#X41;"_s << u"\u263AA"_s;
    // 128512 is 1F600 in hex, which lies above FFFF and so must be written as a pair of UTF-16
    // units.
    QTest::newRow("astral") << u"&#128512;"_s << u"\U0001F600"_s;
    // The text is decoded in a single pass: the ampersand that results does not join with the
    // "amp;" after it to form another reference.
    QTest::newRow("decoded once") << u"&amp;amp;"_s << u"&amp;"_s;
    QTest::newRow("unknown named stays") << u"&copy; &bogus;"_s << u"&copy; &bogus;"_s;
    QTest::newRow("capital name stays") << u"&AMP;"_s << u"&AMP;"_s;
    QTest::newRow("no semicolon") << u"a & b &amp"_s << u"a & b &amp"_s;
    QTest::newRow("empty numeric") << u"&#;&#x;"_s << u"&#;&#x;"_s;
    // One bad digit leaves the whole reference as it was; the valid digits before it are not
    // decoded on their own.
    QTest::newRow("bad digits") << u"&#12a;"_s << u"&#12a;"_s;
    QTest::newRow("zero") << u"&#0;"_s << u"\uFFFD"_s;
    QTest::newRow("surrogate") << u"&#xD800;"_s << u"\uFFFD"_s;
    // The number exceeds 32 bits, so it must be caught as out of range and not wrap round to some
    // valid character.
    QTest::newRow("out of range") << u"&#99999999999999;"_s << u"\uFFFD"_s;
    QTest::newRow("amp at end") << u"x&"_s << u"x&"_s;
}

void TestText::entities()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(text::decodeCharacterReferences(input), expected);
}

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
