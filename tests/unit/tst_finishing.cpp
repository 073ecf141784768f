// SPDX-License-Identifier: MIT
#include "scan/finishing.h"
#include "scan/statstable.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Appends a row with its counts as text and leaves the three ratio columns unset, so whatever they
// hold later came from finishTable or from the test itself. The title repeats the sequence number,
// which lets a test notice cells that slipped to another row.
void addRow(StatsTable &t, const QString &seq, const QString &saleable, const QString &sales,
    const QString &comments, const QString &favourtings, const QString &views)
{
    const qsizetype r = t.appendRow(seq);
    t.setCell(r, StatsTable::Title, u"Title "_s + seq);
    t.setCell(r, StatsTable::Saleable, saleable);
    t.setCell(r, StatsTable::Sales, sales);
    t.setCell(r, StatsTable::Comments, comments);
    t.setCell(r, StatsTable::Favourtings, favourtings);
    t.setCell(r, StatsTable::Views, views);
}

} // namespace

// Each test fills a table through addRow, runs finishTable and reads the cells back. The later
// ones also hold a copy from allRows(), to see that the pass and later edits stay on their own
// side.
class TestFinishing : public QObject
{
    Q_OBJECT
private slots:
    void ratios_data();
    void ratios();
    void privateFilter_data();
    void privateFilter();
    void emptyTable();
    void ratiosStayWhenACountChanges();
    void earlierCopyKeepsItsRows();
    void copyAndTableApart_data();
    void copyAndTableApart();
    void ratiosWrittenAfterThePass();
};

void TestFinishing::ratios_data()
{
    QTest::addColumn<QStringList>("counts"); // sales, comments, favourtings, views
    QTest::addColumn<QStringList>("expected");
    // Each count is divided by the views and rounded to two places: 3/150 is 2.00%, 1/150 is
    // 0.666...% and rounds up to 0.67%, 5/150 is 3.33%.
    QTest::newRow("edge cases of the ratios") << QStringList {u"0003"_s, u"0001"_s, u"0005"_s, u"0150"_s}
                                              << QStringList {u"2.00%"_s, u"0.67%"_s, u"3.33%"_s};
    QTest::newRow("one in three") << QStringList {u"0000"_s, u"0001"_s, u"0000"_s, u"0003"_s}
                                  << QStringList {u"0.00%"_s, u"33.33%"_s, u"0.00%"_s};
    // A ratio is not capped at 100: 5 favourites on 4 views give 125.00%.
    QTest::newRow("more favourites than views") << QStringList {u"0000"_s, u"0000"_s, u"0005"_s, u"0004"_s}
                                                << QStringList {u"0.00%"_s, u"0.00%"_s, u"125.00%"_s};
    // With no views there is nothing to divide by, and the ratios read 0.00% instead of failing or
    // staying empty.
    QTest::newRow("views 0") << QStringList {u"0002"_s, u"0001"_s, u"0001"_s, u"0000"_s}
                             << QStringList {u"0.00%"_s, u"0.00%"_s, u"0.00%"_s};
    // Views that do not start with a number give the same result as 0 views.
    QTest::newRow("views not a number") << QStringList {u"0002"_s, u"0001"_s, u"0001"_s, u"many"_s}
                                        << QStringList {u"0.00%"_s, u"0.00%"_s, u"0.00%"_s};
    // 40000 does not fit a signed 16-bit number and 80000 not even an unsigned one, so a narrow
    // type would spoil the 50.00%. One favourite on 80000 views is 0.00125% and rounds to 0.00%.
    QTest::newRow("beyond 16 bits") << QStringList {u"40000"_s, u"0000"_s, u"0001"_s, u"80000"_s}
                                    << QStringList {u"50.00%"_s, u"0.00%"_s, u"0.00%"_s};
    // The number is read up to the comma, so "1,000" counts as 1 view and one sale makes 100.00%.
    // Read as a thousand it would give 0.10%.
    QTest::newRow("grouped count left as text") << QStringList {u"0001"_s, u"0000"_s, u"0000"_s, u"1,000"_s}
                                                << QStringList {u"100.00%"_s, u"0.00%"_s, u"0.00%"_s};
}

void TestFinishing::ratios()
{
    QFETCH(QStringList, counts);
    QFETCH(QStringList, expected);
    StatsTable table;
    // Attached to the empty table, so the signals for added, changed and removed rows are all
    // checked along the way.
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::QtTest);
    addRow(table, u"00001"_s, u"Visible"_s, counts[0], counts[1], counts[2], counts[3]);
    // Private rows are to be removed here, but this row is "Visible" and has to stay, as the row
    // count confirms.
    finishTable(table, false);
    QCOMPARE(table.rows(), qsizetype(1));
    QCOMPARE(table.cell(0, StatsTable::SalesPercent), expected[0]);
    QCOMPARE(table.cell(0, StatsTable::CommentsPercent), expected[1]);
    QCOMPARE(table.cell(0, StatsTable::FavourtingsPercent), expected[2]);
    // The counts themselves are left as they were.
    QCOMPARE(table.cell(0, StatsTable::Views), counts[3]);
}

void TestFinishing::privateFilter_data()
{
    QTest::addColumn<QStringList>("saleable");
    QTest::addColumn<bool>("includePrivate");
    QTest::addColumn<QStringList>("keptSeq");

    // Rows 1, 3 and 5 start with "Not" or "NOT" and a space, and count as private whatever the
    // case of the letters. Rows 2 and 4 stay.
    const QStringList mixed = {u"Not Visible"_s, u"Visible"_s, u"Not available in any shape or size"_s,
        u"Available on 3 products"_s, u"NOT yet"_s};
    QTest::newRow("private removed") << mixed << false << QStringList {u"00002"_s, u"00004"_s};
    QTest::newRow("private kept") << mixed << true
                                  << QStringList {u"00001"_s, u"00002"_s, u"00003"_s, u"00004"_s, u"00005"_s};
    QTest::newRow("first and last removed") << QStringList {u"Not Visible"_s, u"Visible"_s, u"x"_s,
        u"not x"_s} << false << QStringList {u"00002"_s, u"00003"_s};
    // Two private rows in a row catch a loop that removes one and then steps over the row that
    // moved into its place.
    QTest::newRow("two neighbours removed") << QStringList {u"a"_s, u"Not a"_s, u"Not b"_s, u"b"_s} << false
                                            << QStringList {u"00001"_s, u"00004"_s};
    QTest::newRow("all removed") << QStringList {u"Not Visible"_s, u"not visible"_s} << false
                                 << QStringList {};
    // Texts that come close but stay: "Nothing" and "Note" merely begin with the same letters, "
    // Not Visible" starts with a space, and the bare "Not" has no space after it.
    QTest::newRow("kept shapes") << QStringList {u"Nothing here"_s, u" Not Visible"_s, u""_s, u"Not"_s,
        u"Note"_s} << false << QStringList {u"00001"_s, u"00002"_s, u"00003"_s, u"00004"_s, u"00005"_s};
}

void TestFinishing::privateFilter()
{
    QFETCH(QStringList, saleable);
    QFETCH(bool, includePrivate);
    QFETCH(QStringList, keptSeq);
    StatsTable table;
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (qsizetype i = 0; i < saleable.size(); ++i)
        addRow(table, QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0')), saleable[i], u"0001"_s,
            u"0002"_s, u"0003"_s, u"0004"_s);
    finishTable(table, includePrivate);
    QStringList seqs;
    for (qsizetype r = 0; r < table.rows(); ++r) {
        seqs << table.cell(r, StatsTable::Seq);
        // Every row that stays keeps its own cells, and has its ratios written.
        const qsizetype i = table.cell(r, StatsTable::Seq).toLongLong() - 1;
        // The kept sequence number leads back to the input: "00004" gives i = 3, wherever the row
        // stands now. Comparing with saleable[r] would go wrong as soon as an earlier row was
        // removed.
        QCOMPARE(table.cell(r, StatsTable::Title), u"Title "_s + table.cell(r, StatsTable::Seq));
        QCOMPARE(table.cell(r, StatsTable::Saleable), saleable[i]);
        // All rows carry the counts 1, 2 and 3 on 4 views, hence 25, 50 and 75 percent.
        QCOMPARE(table.cell(r, StatsTable::SalesPercent), u"25.00%"_s);
        QCOMPARE(table.cell(r, StatsTable::CommentsPercent), u"50.00%"_s);
        QCOMPARE(table.cell(r, StatsTable::FavourtingsPercent), u"75.00%"_s);
    }
    // Compares the whole list, so a missing row, an extra one or a changed order fails, which the
    // checks inside the loop could not notice.
    QCOMPARE(seqs, keptSeq);
}

void TestFinishing::emptyTable()
{
    StatsTable table;
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Finishing a table without rows is allowed and adds none.
    finishTable(table, false);
    QCOMPARE(table.rows(), qsizetype(0));
}

// The ratios are those the pass wrote: a count changed afterwards leaves them as they were.
void TestFinishing::ratiosStayWhenACountChanges()
{
    StatsTable t;
    addRow(t, u"00001"_s, u"Available on 1 product"_s, u"0003"_s, u"0001"_s, u"0005"_s, u"0150"_s);
    finishTable(t, true);
    // Worked out again, 3 sales on 300 views would be 1.00%. The 2.00% read below shows that the
    // ratio is a stored result and not computed on reading.
    t.setCell(0, StatsTable::Views, u"0300"_s);
    t.setCell(0, StatsTable::Sales, QString());
    QCOMPARE(t.cell(0, StatsTable::SalesPercent), u"2.00%"_s);
    QCOMPARE(t.cell(0, StatsTable::CommentsPercent), u"0.67%"_s);
    QCOMPARE(t.cell(0, StatsTable::FavourtingsPercent), u"3.33%"_s);
    QCOMPARE(t.cell(0, StatsTable::Views), u"0300"_s);
    QCOMPARE(t.cell(0, StatsTable::Sales), QString());
}

// Every work the scan read is taken before the pass; the pass leaves that copy as it was.
void TestFinishing::earlierCopyKeepsItsRows()
{
    StatsTable t;
    addRow(
        t, u"00001"_s, u"Not available in any shape or size"_s, u"0001"_s, u"0000"_s, u"0000"_s, u"0010"_s);
    addRow(t, u"00002"_s, u"Available on 1 product"_s, u"0002"_s, u"0000"_s, u"0000"_s, u"0010"_s);
    // Has to come before finishTable, which removes the private row from the table itself.
    const StatsTable::Rows before = t.allRows();
    finishTable(t, false);
    QCOMPARE(t.rows(), 1);
    // The second row has moved up to index 0, with 2 sales on 10 views. In the copy it is still at
    // index 1 and has no ratio.
    QCOMPARE(t.cell(0, StatsTable::SalesPercent), u"20.00%"_s);
    QCOMPARE(before.size(), 2);
    QCOMPARE(before.cell(0, StatsTable::Seq), u"00001"_s);
    QCOMPARE(before.cell(1, StatsTable::SalesPercent), QString());
}

// The copy every work read and the finished table share what the pass leaves alike; a change to one
// after the pass never shows in the other.
void TestFinishing::copyAndTableApart_data()
{
    // Crosses two conditions: whether the pass removes the private row, and whether the first row
    // already has a ratio that the pass must overwrite in the table but not in the copy.
    QTest::addColumn<bool>("includePrivate");
    QTest::addColumn<QString>("ratioBefore"); // the first row's "Sales%" as written before the pass
    QTest::addColumn<int>("tableRows");
    QTest::newRow("private kept") << true << QString() << 2;
    QTest::newRow("private removed") << false << QString() << 1;
    QTest::newRow("a ratio written before the pass, private kept") << true << u"9.99%"_s << 2;
    QTest::newRow("a ratio written before the pass, private removed") << false << u"9.99%"_s << 1;
}

void TestFinishing::copyAndTableApart()
{
    QFETCH(bool, includePrivate);
    QFETCH(QString, ratioBefore);
    QFETCH(int, tableRows);
    StatsTable t;
    addRow(t, u"00001"_s, u"Available on 1 product"_s, u"0002"_s, u"0000"_s, u"0001"_s, u"0010"_s);
    addRow(
        t, u"00002"_s, u"Not available in any shape or size"_s, u"0001"_s, u"0000"_s, u"0000"_s, u"0010"_s);
    t.setCell(0, StatsTable::SalesPercent, ratioBefore);
    t.squeeze();
    StatsTable::Rows before = t.allRows();
    // The rows as they were before the pass, taken out one by one, so that the copy can be
    // compared with them cell for cell afterwards.
    const QList<StatsTable::Row> rowsBefore {before.at(0), before.at(1)};
    finishTable(t, includePrivate);

    QCOMPARE(t.rows(), tableRows);
    // 2 sales on 10 views replace whatever ratio stood there before the pass, the 9.99% included.
    QCOMPARE(t.cell(0, StatsTable::SalesPercent), u"20.00%"_s);
    QCOMPARE(t.cell(0, StatsTable::FavourtingsPercent), u"10.00%"_s);
    QCOMPARE(before.size(), 2);
    QCOMPARE(before.at(0), rowsBefore.at(0));
    QCOMPARE(before.at(1), rowsBefore.at(1));
    QCOMPARE(before.cell(0, StatsTable::SalesPercent), ratioBefore);
    QCOMPARE(before.cell(1, StatsTable::CommentsPercent), QString());

    // First direction: a change to the table must not reach the copy. The ratio stays at 20.00%
    // too, though 2 sales on 20 views would now make 10.00%.
    t.setCell(0, StatsTable::Views, u"0020"_s);
    QCOMPARE(before.cell(0, StatsTable::Views), u"0010"_s);
    QCOMPARE(t.cell(0, StatsTable::SalesPercent), u"20.00%"_s);
    // Other direction: changes to the copy must not reach the table.
    before.setCell(0, StatsTable::Title, u"Renamed"_s);
    before.setCell(0, StatsTable::Sales, u"0005"_s);
    QCOMPARE(t.cell(0, StatsTable::Title), u"Title 00001"_s);
    QCOMPARE(t.cell(0, StatsTable::Sales), u"0002"_s);
    QCOMPARE(before.cell(0, StatsTable::SalesPercent), ratioBefore);
}

// After the pass a ratio written empty reads empty, a row added reads without ratios, and a second
// pass makes them all again.
void TestFinishing::ratiosWrittenAfterThePass()
{
    StatsTable t;
    addRow(t, u"00001"_s, u"Available on 1 product"_s, u"0001"_s, u"0002"_s, u"0003"_s, u"0004"_s);
    finishTable(t, true);
    // Cells written after the pass win over its results, an empty text as much as any other. The
    // favourites ratio is not touched and keeps its 75.00%.
    t.setCell(0, StatsTable::SalesPercent, QString());
    t.setCell(0, StatsTable::CommentsPercent, u"own text"_s);
    addRow(t, u"00002"_s, u"Available on 1 product"_s, u"0001"_s, u"0001"_s, u"0001"_s, u"0002"_s);
    QCOMPARE(t.cell(0, StatsTable::SalesPercent), QString());
    QCOMPARE(t.cell(0, StatsTable::CommentsPercent), u"own text"_s);
    QCOMPARE(t.cell(0, StatsTable::FavourtingsPercent), u"75.00%"_s);
    // The row was added after the pass, so its ratios stay empty although its counts would allow
    // them.
    for (const int c :
        {StatsTable::SalesPercent, StatsTable::CommentsPercent, StatsTable::FavourtingsPercent})
        QCOMPARE(t.cell(1, c), QString());

    // Taken between the two passes, so it should keep the emptied cell, the "own text" and the row
    // without ratios.
    const StatsTable::Rows copy = t.allRows();
    // The second pass starts from the counts and overwrites hand-written ratios: 1/4 and 2/4 for
    // the first row, 1/2 for the added one.
    finishTable(t, true);
    QCOMPARE(t.cell(0, StatsTable::SalesPercent), u"25.00%"_s);
    QCOMPARE(t.cell(0, StatsTable::CommentsPercent), u"50.00%"_s);
    QCOMPARE(t.cell(1, StatsTable::SalesPercent), u"50.00%"_s);
    QCOMPARE(copy.cell(0, StatsTable::SalesPercent), QString());
    QCOMPARE(copy.cell(0, StatsTable::CommentsPercent), u"own text"_s);
    QCOMPARE(copy.cell(1, StatsTable::FavourtingsPercent), QString());
}

// The table is an item model without widgets, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestFinishing)
#include "tst_finishing.moc"
