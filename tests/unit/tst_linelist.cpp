// SPDX-License-Identifier: MIT
#include "scan/linelist.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks a two-column list model that shows text lines: numbers from 1 in the first column, the
// line itself in the second. The data rows go from no line to 1200 lines, and rows() runs once for
// each of them. Where lines are set, a model tester attached beforehand turns a broken signal or
// index into a test failure.
class TestLineList : public QObject
{
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void headers();
    void replacedAsAWhole();
};

void TestLineList::rows_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("none") << QStringList {};
    QTest::newRow("one") << QStringList {u"<tbody>"_s};
    QTest::newRow("kept as cut") << QStringList {u"  <li>4 views </li> "_s, QString(), u"<b>&amp;</b>"_s};
    QStringList many;
    for (int i = 0; i < 1200; ++i)
        many << u"line %1"_s.arg(i);
    QTest::newRow("more than a thousand") << many;
}

void TestLineList::rows()
{
    QFETCH(QStringList, lines);
    LineList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.setLines(lines);
    QCOMPARE(list.rowCount(), int(lines.size()));
    QCOMPARE(list.columnCount(), 2);
    for (int r = 0; r < lines.size(); ++r) {
        // "Seq" counts from 1 without leading zeros; "Data" is the line untrimmed.
        QCOMPARE(list.index(r, 0).data().toString(), QString::number(r + 1));
        QCOMPARE(list.index(r, 1).data().toString(), lines.at(r));
    }
    // One past the last row: with no lines this is row 0, with 1200 lines it is row 1200, and both
    // must give an invalid value.
    QVERIFY(!list.index(int(lines.size()), 0).data().isValid());
    QVERIFY(!list.index(0, 1).data(Qt::DecorationRole).isValid());
    QCOMPARE(list.rowCount(list.index(0, 0)), 0);
}

void TestLineList::headers()
{
    LineList list;
    QCOMPARE(list.headerData(0, Qt::Horizontal).toString(), u"Seq"_s);
    QCOMPARE(list.headerData(1, Qt::Horizontal).toString(), u"Data"_s);
    QVERIFY(!list.headerData(2, Qt::Horizontal).isValid());
    QVERIFY(!list.headerData(0, Qt::Vertical).isValid());
}

void TestLineList::replacedAsAWhole()
{
    // Each page read empties the list and fills it again: one reset, no rows of the page before.
    LineList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.setLines({u"a"_s, u"b"_s, u"c"_s});
    // The spy is made after the first fill, so the one reset it counts comes from the second
    // setLines.
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    list.setLines({u"x"_s});
    QCOMPARE(resets.count(), 1);
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(list.lines(), QStringList {u"x"_s});
}

QTEST_GUILESS_MAIN(TestLineList)
#include "tst_linelist.moc"
