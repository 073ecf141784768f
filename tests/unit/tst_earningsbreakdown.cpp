// SPDX-License-Identifier: MIT
// What the Earnings tab shows beside the rows per work: periods, currencies, the sums per month,
// product and country, the top product of a row, a row's lines and the works that never sold.
#include "earnings/earningsbreakdown.h"
#include "earnings/earningsrows.h"
#include "earnings/worklinker.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace earnings;

Q_DECLARE_METATYPE(earnings::PeriodChoice)

namespace {

SalesLine sale(const QString &work, const QString &day, Cents margin, const QString &product = u"Sticker"_s,
    const QString &status = u"paid"_s, const QString &currency = u"USD"_s, qint64 quantity = 1)
{
    SalesLine l;
    l.work = work;
    l.workText = work;
    l.orderNumber = 100;
    l.orderDate = QDate::fromString(day, Qt::ISODate);
    l.product = product;
    l.destinationCountry = u"Australia"_s;
    l.status = status;
    l.quantity = quantity;
    l.artistMargin = margin;
    l.retailPrice = margin * 4;
    l.currency = currency;
    return l;
}

Work work(const QString &title, int n, qint64 views)
{
    const QString address = u"http://127.0.0.1:1/works/%1"_s.arg(n);
    return {address, title, address + u"/edit"_s, views};
}

const QList<Work> kWorks = {work(u"Owl"_s, 1, 300), work(u"Fox"_s, 2, 50), work(u"Harbour"_s, 3, 900),
    work(u"Harbour"_s, 4, 10), work(u"Moon"_s, 5, 900)};

// Owl sells stickers and a cancelled mug; Fox sells in two currencies; "Harbour" is two works; "Lost"
// is none.
QList<SalesLine> fixture()
{
    return {
        sale(u"Owl"_s, u"2024-01-10"_s, 150, u"Sticker"_s),
        sale(u"Owl"_s, u"2024-03-02"_s, 150, u"Sticker"_s),
        sale(u"Owl"_s, u"2024-03-20"_s, 900, u"Mug"_s, u"cancelled"_s),
        sale(u"Owl "_s, u"2024-03-21"_s, 200, u"Poster"_s),
        sale(u"Fox"_s, u"2024-02-01"_s, 500, u"Poster"_s, u"pending"_s, u"AUD"_s),
        sale(u"Fox"_s, u"2023-12-31"_s, 75, u"Sticker"_s),
        sale(u"Harbour"_s, u"2024-02-14"_s, 40, u"Sticker"_s),
        sale(u"Lost"_s, u"2024-02-15"_s, 60, u"Sticker"_s, u"to be paid"_s),
        sale(u"Lost"_s, u"2024-02-16"_s, 60, u"Sticker"_s, u"cancelled"_s),
    };
}

const EarningsRow *rowFor(const QList<EarningsRow> &rows, const QString &title, const QString &currency)
{
    for (const EarningsRow &r : rows) {
        if (r.title == title && r.currency == currency)
            return &r;
    }
    return nullptr;
}

} // namespace

class TestEarningsBreakdown : public QObject
{
    Q_OBJECT
private slots:
    void period_data();
    void period();
    void currencies();
    void perMonth();
    void perProductAndCountry();
    void topProductOfEachRow();
    void linesOfARow_data();
    void linesOfARow();
    void worksThatNeverSold();
    void worksSharingTitlesWithLines_data();
    void worksSharingTitlesWithLines();
    void summaryOfAPeriod_data();
    void summaryOfAPeriod();
};

void TestEarningsBreakdown::period_data()
{
    QTest::addColumn<PeriodChoice>("choice");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QDate>("expectedFrom");
    QTest::addColumn<QDate>("expectedTo");
    const QDate d(2024, 1, 15);
    QTest::newRow("all") << PeriodChoice::All << d << QDate() << QDate() << QDate() << QDate();
    QTest::newRow("last 30 days over the new year")
        << PeriodChoice::Last30Days << d << QDate() << QDate() << QDate(2023, 12, 17) << d;
    QTest::newRow("this year") << PeriodChoice::ThisYear << d << QDate() << QDate() << QDate(2024, 1, 1)
                               << QDate(2024, 12, 31);
    QTest::newRow("last year") << PeriodChoice::LastYear << d << QDate() << QDate() << QDate(2023, 1, 1)
                               << QDate(2023, 12, 31);
    QTest::newRow("dates") << PeriodChoice::Dates << d << QDate(2023, 5, 1) << QDate(2023, 6, 1)
                           << QDate(2023, 5, 1) << QDate(2023, 6, 1);
    QTest::newRow("dates the wrong way round") << PeriodChoice::Dates << d << QDate(2023, 6, 1)
                                               << QDate(2023, 5, 1) << QDate(2023, 5, 1) << QDate(2023, 6, 1);
    QTest::newRow("dates with an open end")
        << PeriodChoice::Dates << d << QDate(2023, 6, 1) << QDate() << QDate(2023, 6, 1) << QDate();
}

void TestEarningsBreakdown::period()
{
    QFETCH(PeriodChoice, choice);
    QFETCH(QDate, today);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QDate, expectedFrom);
    QFETCH(QDate, expectedTo);
    const Period p = periodOf(choice, today, from, to);
    QCOMPARE(p.from, expectedFrom);
    QCOMPARE(p.to, expectedTo);
    // Both ends are in the period.
    if (expectedFrom.isValid()) {
        QVERIFY(p.contains(expectedFrom));
        QVERIFY(!p.contains(expectedFrom.addDays(-1)));
    }
    if (expectedTo.isValid()) {
        QVERIFY(p.contains(expectedTo));
        QVERIFY(!p.contains(expectedTo.addDays(1)));
    }
}

void TestEarningsBreakdown::currencies()
{
    QList<SalesLine> lines = fixture();
    // Cancelled lines do not make a currency the artist's own.
    for (int i = 0; i < 5; ++i)
        lines.append(sale(u"Fox"_s, u"2024-01-01"_s, 1, u"Mug"_s, u"cancelled"_s, u"EUR"_s));
    lines.append(sale(u"Fox"_s, u"2024-01-01"_s, 1, u"Mug"_s, u"paid"_s, u"AUD"_s));
    QCOMPARE(currenciesOf(lines), QStringList({u"USD"_s, u"AUD"_s, u"EUR"_s}));
    QCOMPARE(currenciesOf({}), QStringList());
}

void TestEarningsBreakdown::perMonth()
{
    const QList<MonthTotal> months = earningsPerMonth(fixture(), {}, u"USD"_s);
    // December to March, February without a USD sale of a work but with two others; the cancelled mug
    // and the AUD poster count nowhere.
    QCOMPARE(months.size(), 4);
    QCOMPARE(months.at(0).month, QDate(2023, 12, 1));
    QCOMPARE(months.at(0).earnings, 75);
    QCOMPARE(months.at(1).month, QDate(2024, 1, 1));
    QCOMPARE(months.at(1).earnings, 150);
    QCOMPARE(months.at(2).earnings, 100);
    QCOMPARE(months.at(2).units, 2);
    QCOMPARE(months.at(3).month, QDate(2024, 3, 1));
    QCOMPARE(months.at(3).earnings, 350);

    // A month without any sale between two with sales is there with nothing.
    const QList<SalesLine> gap = {sale(u"Owl"_s, u"2024-01-31"_s, 1), sale(u"Owl"_s, u"2024-04-01"_s, 2)};
    const QList<MonthTotal> withGap = earningsPerMonth(gap, {}, u"USD"_s);
    QCOMPARE(withGap.size(), 4);
    QCOMPARE(withGap.at(1).month, QDate(2024, 2, 1));
    QCOMPARE(withGap.at(1).earnings, 0);
    QCOMPARE(withGap.at(2).units, 0);

    // The period cuts by order date.
    const QList<MonthTotal> march
        = earningsPerMonth(fixture(), {QDate(2024, 3, 1), QDate(2024, 3, 20)}, u"USD"_s);
    QCOMPARE(march.size(), 1);
    QCOMPARE(march.at(0).earnings, 150);
    QVERIFY(earningsPerMonth(fixture(), {}, u"GBP"_s).isEmpty());
}

void TestEarningsBreakdown::perProductAndCountry()
{
    QList<SalesLine> lines = fixture();
    lines[3].destinationCountry = u"Japan"_s;
    const QList<GroupTotal> products = earningsPerProduct(lines, {}, u"USD"_s);
    QCOMPARE(products.size(), 2);
    QCOMPARE(products.at(0).name, u"Sticker"_s);
    QCOMPARE(products.at(0).units, 5);
    QCOMPARE(products.at(0).earnings, 150 + 150 + 75 + 40 + 60);
    QCOMPARE(products.at(0).retail, 4 * products.at(0).earnings);
    QCOMPARE(products.at(1).name, u"Poster"_s);
    QCOMPARE(products.at(1).earnings, 200);

    const QList<GroupTotal> countries = earningsPerCountry(lines, {}, u"USD"_s);
    QCOMPARE(countries.size(), 2);
    QCOMPARE(countries.at(0).name, u"Australia"_s);
    QCOMPARE(countries.at(1).name, u"Japan"_s);
    QCOMPARE(countries.at(1).units, 1);

    // Equal earnings: more units first, then the name.
    const QList<SalesLine> ties
        = {sale(u"Owl"_s, u"2024-01-01"_s, 100, u"b"_s), sale(u"Owl"_s, u"2024-01-01"_s, 100, u"a"_s),
            sale(u"Owl"_s, u"2024-01-01"_s, 50, u"c"_s), sale(u"Owl"_s, u"2024-01-01"_s, 50, u"c"_s)};
    QStringList names;
    for (const GroupTotal &t : earningsPerProduct(ties, {}, u"USD"_s))
        names << t.name;
    QCOMPARE(names, QStringList({u"c"_s, u"a"_s, u"b"_s}));
}

void TestEarningsBreakdown::topProductOfEachRow()
{
    QList<SalesLine> lines = fixture();
    // A second poster for the Owl: stickers 300, posters 300 but in fewer units... then more units win.
    lines.append(sale(u"Owl"_s, u"2024-03-22"_s, 100, u"Poster"_s));
    const QList<Link> links = linkLines(lines, kWorks);
    const QList<EarningsRow> rows = earningsRows(lines, links, kWorks, {});
    const QStringList top = topProducts(rows, lines, links, {});
    QCOMPARE(top.size(), rows.size());
    const auto topOf = [&](const QString &title, const QString &currency) {
        for (qsizetype r = 0; r < rows.size(); ++r) {
            if (rows.at(r).title == title && rows.at(r).currency == currency)
                return top.at(r);
        }
        return u"(no row)"_s;
    };
    // Stickers 300 in two units, posters 300 in two: the name breaks the tie; the cancelled mug (900)
    // is no top product.
    QCOMPARE(topOf(u"Owl"_s, u"USD"_s), u"Poster"_s);
    QCOMPARE(topOf(u"Fox"_s, u"AUD"_s), u"Poster"_s);
    QCOMPARE(topOf(u"Fox"_s, u"USD"_s), u"Sticker"_s);
    QCOMPARE(topOf(u"Harbour"_s, u"USD"_s), u"Sticker"_s);
    QCOMPARE(topOf(u"Lost"_s, u"USD"_s), u"Sticker"_s);
    // Outside the period, a row of another period has no top product.
    QCOMPARE(topProducts(rows, lines, links, {QDate(2020, 1, 1), QDate(2020, 1, 2)}),
        QStringList(rows.size(), QString()));
}

void TestEarningsBreakdown::linesOfARow_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QList<qsizetype>>("expected"); // positions in fixture(), newest first
    // The cancelled mug is one of the Owl's lines; "Owl " is the Owl's too.
    QTest::newRow("a work") << u"Owl"_s << u"USD"_s << QList<qsizetype> {3, 2, 1, 0};
    QTest::newRow("a work in one currency") << u"Fox"_s << u"AUD"_s << QList<qsizetype> {4};
    QTest::newRow("several works") << u"Harbour"_s << u"USD"_s << QList<qsizetype> {6};
    QTest::newRow("no work, cancelled line too") << u"Lost"_s << u"USD"_s << QList<qsizetype> {8, 7};
}

void TestEarningsBreakdown::linesOfARow()
{
    QFETCH(QString, title);
    QFETCH(QString, currency);
    QFETCH(QList<qsizetype>, expected);
    const QList<SalesLine> lines = fixture();
    const QList<Link> links = linkLines(lines, kWorks);
    const QList<EarningsRow> rows = earningsRows(lines, links, kWorks, {});
    const EarningsRow *row = rowFor(rows, title, currency);
    QVERIFY(row);
    QCOMPARE(linesOf(*row, lines, links, {}), expected);
    // The period holds the lines ordered in it only.
    const Period march {QDate(2024, 3, 1), {}};
    QList<qsizetype> inMarch;
    for (qsizetype i : std::as_const(expected)) {
        if (march.contains(lines.at(i).orderDate))
            inMarch << i;
    }
    QCOMPARE(linesOf(*row, lines, links, march), inMarch);
}

void TestEarningsBreakdown::worksThatNeverSold()
{
    QList<SalesLine> lines = fixture();
    // The Moon's only line is cancelled: it never sold.
    lines.append(sale(u"Moon"_s, u"2024-01-05"_s, 10, u"Mug"_s, u"cancelled"_s));
    const QList<Link> links = linkLines(lines, kWorks);
    // Both Harbours, whose title sold as "several works" (either may have sold: neither is listed), the
    // Moon, the Fox, a position given twice and one outside the works.
    const QList<qsizetype> candidates = {1, 2, 3, 4, 4, 0, 99, -1};
    QCOMPARE(neverSold(candidates, kWorks, lines, links, {}), QList<qsizetype>({4}));
    // In March the Fox did not sell either, nor did the title the Harbours share; the Owl did.
    const Period march {QDate(2024, 3, 1), QDate(2024, 3, 31)};
    QCOMPARE(neverSold(candidates, kWorks, lines, links, march), QList<qsizetype>({2, 4, 1, 3}));
    // Only the candidates: the works the latest scans read.
    QCOMPARE(neverSold({1}, kWorks, lines, links, {}), QList<qsizetype>());
}

void TestEarningsBreakdown::worksSharingTitlesWithLines_data()
{
    QTest::addColumn<QStringList>("titles"); // of the works, one address each
    QTest::addColumn<QStringList>("sold"); // the Work texts of the lines, each ordered 2024-02-14
    QTest::addColumn<QString>("status");
    QTest::addColumn<QList<qsizetype>>("expected");
    QTest::newRow("two works, one title sold")
        << QStringList {u"Kite"_s, u"Kite"_s, u"Tide"_s} << QStringList {u"Kite"_s} << u"shipped"_s
        << QList<qsizetype> {0, 1};
    QTest::newRow("a shared title that did not sell")
        << QStringList {u"Kite"_s, u"Kite"_s, u"Tide"_s} << QStringList {u"Tide"_s} << u"shipped"_s
        << QList<qsizetype> {};
    QTest::newRow("only a cancelled line") << QStringList {u"Kite"_s, u"Kite"_s} << QStringList {u"Kite"_s}
                                           << u"cancelled"_s << QList<qsizetype> {};
    // No work has "kite  " exactly: the linker's second look, case and spaces folded, finds both.
    QTest::newRow("shared when folded") << QStringList {u"Kite"_s, u"KITE"_s, u"Tide"_s}
                                        << QStringList {u"kite"_s} << u"shipped"_s << QList<qsizetype> {0, 1};
    // "Kite" is one work's exactly: its line is that work's, and the folded twin never sold.
    QTest::newRow("exactly one work's title") << QStringList {u"Kite"_s, u"KITE"_s} << QStringList {u"Kite"_s}
                                              << u"shipped"_s << QList<qsizetype> {};
}

void TestEarningsBreakdown::worksSharingTitlesWithLines()
{
    QFETCH(QStringList, titles);
    QFETCH(QStringList, sold);
    QFETCH(QString, status);
    QFETCH(QList<qsizetype>, expected);
    QList<Work> works;
    for (qsizetype i = 0; i < titles.size(); ++i)
        works.append(work(titles.at(i), int(i + 1), 100));
    QList<SalesLine> lines;
    for (const QString &title : std::as_const(sold))
        lines.append(sale(title, u"2024-02-14"_s, 40, u"Sticker"_s, status));
    const QList<Link> links = linkLines(lines, works);
    QCOMPARE(sharingTitlesWithLines(works, lines, links, {}), expected);
    // Outside the period the line counts for none of them.
    QCOMPARE(sharingTitlesWithLines(works, lines, links, {QDate(2024, 3, 1), {}}), QList<qsizetype>());
    // And what is left out of "never sold" is exactly those works.
    QList<qsizetype> all;
    for (qsizetype w = 0; w < works.size(); ++w)
        all.append(w);
    for (qsizetype w : neverSold(all, works, lines, links, {}))
        QVERIFY(!expected.contains(w));
}

void TestEarningsBreakdown::summaryOfAPeriod_data()
{
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<qint64>("units");
    QTest::addColumn<Cents>("earnings");
    QTest::addColumn<int>("rows");
    // Owl 150 + 150 + 200 ("Owl " is Owl), Fox 75, Harbour 40 to "several works", Lost 60: the cancelled
    // mug and the cancelled "Lost" count nowhere.
    QTest::newRow("every US dollar line") << u"USD"_s << QDate() << QDate() << qint64(6) << Cents(675) << 4;
    QTest::newRow("another currency") << u"AUD"_s << QDate() << QDate() << qint64(1) << Cents(500) << 1;
    QTest::newRow("March") << u"USD"_s << QDate(2024, 3, 1) << QDate(2024, 3, 31) << qint64(2) << Cents(350)
                           << 1;
    QTest::newRow("a period without a sale")
        << u"USD"_s << QDate(2022, 1, 1) << QDate(2022, 12, 31) << qint64(0) << Cents(0) << 0;
}

void TestEarningsBreakdown::summaryOfAPeriod()
{
    QFETCH(QString, currency);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const QList<SalesLine> lines = fixture();
    const QList<Link> links = linkLines(lines, kWorks);
    const PeriodSummary s = summarize(lines, links, kWorks, Period {from, to}, currency);
    QTEST(s.units, "units");
    QTEST(s.earnings, "earnings");
    QTEST(int(s.rows.size()), "rows");
    for (const EarningsRow &r : s.rows)
        QCOMPARE(r.currency, currency);
    // What the history holds, whatever the period and currency.
    QCOMPARE(s.lines, lines.size());
    QCOMPARE(s.firstOrder, QDate(2023, 12, 31));
    QCOMPARE(s.lastOrder, QDate(2024, 3, 21));
}

QTEST_GUILESS_MAIN(TestEarningsBreakdown)

#include "tst_earningsbreakdown.moc"
