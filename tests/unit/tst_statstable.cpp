// SPDX-License-Identifier: MIT
#include "scan/statstable.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Rows given as (Seq, Title, Sales%, Views); the other cells stay empty.
void fill(StatsTable &t, const QList<QStringList> &rows)
{
    // Each inner list must hold four texts, since r[0] to r[3] are read without a length check.
    // appendRow returns the index of the new row, and the three setCell calls need it because the
    // table may already hold rows: the tests call fill again on a table that is filled or sorted.
    for (const QStringList &r : rows) {
        const qsizetype i = t.appendRow(r[0]);
        t.setCell(i, StatsTable::Title, r[1]);
        t.setCell(i, StatsTable::SalesPercent, r[2]);
        t.setCell(i, StatsTable::Views, r[3]);
    }
}

// Reads the Seq column from top to bottom, so a test can state a whole row order as one list. This
// works as a fingerprint because the rows that the sorting tests put in carry distinct Seq texts.
QStringList seqs(const StatsTable &t)
{
    QStringList out;
    for (qsizetype r = 0; r < t.rows(); ++r)
        out << t.cell(r, StatsTable::Seq);
    return out;
}

// The values are picked so that plain text order would give the wrong answer: as text "10000"
// comes before "9999", "12.50%" before "9.00%" and "apple 10" before "apple 9". The last row has
// no Sales% at all, to show how an empty cell sorts. No two rows tie in a column that the tests
// sort by, so a descending sort is the exact reverse of an ascending one.
const QList<QStringList> kRows = {
    {u"00001"_s, u"banana"_s, u"9.00%"_s, u"9999"_s},
    {u"00002"_s, u"Apple"_s, u"12.50%"_s, u"10000"_s},
    {u"00003"_s, u"apple 10"_s, u"0.50%"_s, u"0250"_s},
    {u"00004"_s, u"apple 9"_s, QString(), u"0000"_s},
};

} // namespace

// Drives StatsTable both through its own calls (appendRow, setCell, SortByColumn, allRows) and as
// a Qt item model. Slots ending in _data supply the rows that QTest feeds one by one to the slot
// of the same name. Each test builds its own table, so no state passes from one to the next. The
// expectations share one theme: a cell gives back the exact text written to it, whatever form it
// is kept in and wherever a sort moves its row.
class TestStatsTable : public QObject
{
    Q_OBJECT
private slots:
    void columns();
    void cellsOutsideAreEmpty();
    void sorting_data();
    void sorting();
    void directionToggles();
    void stableForEqualKeys();
    void sortKeepsPersistentIndexes();
    void appendAfterSortGoesLast();
    void emptyTableClick();
    void cellsReadBackAsWritten_data();
    void cellsReadBackAsWritten();
    void rewrittenCellsKeepTheirRow();
    void countsAsKept_data();
    void countsAsKept();
    void countsFollowTheirRow();
    void addressesOfManySites();
    void titleAndAddressWrittenInTurn_data();
    void titleAndAddressWrittenInTurn();
    void titleTooltipIsPlain_data();
    void titleTooltipIsPlain();
};

void TestStatsTable::columns()
{
    StatsTable t;
    // The tester listens to the model's signals and checks its consistency as the model changes,
    // reporting as test failures. It has to exist before the rows change, or it would miss those
    // changes.
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QStringList headers = {u"Seq"_s, u"Title"_s, u"Page"_s, u"Item"_s, u"Saleable"_s, u"Sales"_s,
        u"Sales%"_s, u"Comments"_s, u"Comments%"_s, u"Favourtings"_s, u"Favourtings%"_s, u"Views"_s};
    const QList<int> widths = {500, 3000, 500, 500, 3000, 1000, 1000, 1000, 1500, 1000, 1500, 1000};
    QCOMPARE(t.columnCount(), 12);
    for (int c = 0; c < 12; ++c) {
        QCOMPARE(t.headerData(c, Qt::Horizontal).toString(), headers[c]);
        QCOMPARE(StatsTable::columnWidthTwips(c), widths[c]);
    }
    // Nothing is compared after this point. One insertion, one removal and a clear are run so that
    // the tester attached above can check the signals of each.
    fill(t, {{u"00001"_s, u"A"_s, QString(), u"0001"_s}});
    t.removeRowAt(0);
    t.clear();
}

void TestStatsTable::cellsOutsideAreEmpty()
{
    StatsTable t;
    fill(t, {{u"00001"_s, u"A"_s, QString(), u"0001"_s}});
    QCOMPARE(t.cell(0, StatsTable::Comments), QString());
    // The table has one row and twelve columns, so row 5, column 12 (one past the last) and row -1
    // all lie outside. Reading there must give an empty text and not fail.
    QCOMPARE(t.cell(5, StatsTable::Title), QString());
    QCOMPARE(t.cell(0, 12), QString());
    QCOMPARE(t.cell(-1, 0), QString());
    // Writing or removing outside the table is ignored: row 9 is not created on demand, and the
    // one real row is still there afterwards.
    t.setCell(9, 1, u"ignored"_s);
    t.removeRowAt(9);
    QCOMPARE(t.rows(), qsizetype(1));
}

void TestStatsTable::sorting_data()
{
    // The expected list gives the Seq texts in ascending order; the test derives the descending
    // order by reversing it.
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("ascendingSeq");

    // Counts and ratios by value: 12.50% after 9.00%, 10000 after 9999, an empty cell counts 0.
    QTest::newRow("views") << int(StatsTable::Views)
                           << QStringList {u"00004"_s, u"00003"_s, u"00001"_s, u"00002"_s};
    QTest::newRow("sales%") << int(StatsTable::SalesPercent)
                            << QStringList {u"00004"_s, u"00003"_s, u"00001"_s, u"00002"_s};
    // Text by the user's collation: letter case aside, digits by value ("apple 9" before "apple 10").
    QTest::newRow("title") << int(StatsTable::Title)
                           << QStringList {u"00002"_s, u"00004"_s, u"00003"_s, u"00001"_s};
    QTest::newRow("seq") << int(StatsTable::Seq)
                         << QStringList {u"00001"_s, u"00002"_s, u"00003"_s, u"00004"_s};
}

void TestStatsTable::sorting()
{
    QFETCH(int, column);
    QFETCH(QStringList, ascendingSeq);
    StatsTable t;
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
    fill(t, kRows);
    QSignalSpy spy(&t, &StatsTable::sortedBy);
    // SortByColumn reverses the current direction before it sorts, so starting from Descending
    // makes the first click ascending.
    t.setSortOrder(StatsTable::Descending); // as a scan leaves it
    t.SortByColumn(column);
    QCOMPARE(t.SortOrder(), int(StatsTable::Ascending));
    QCOMPARE(t.SortKey(), column);
    QVERIFY(t.Sorted());
    QCOMPARE(seqs(t), ascendingSeq);
    QCOMPARE(spy.count(), 1);
    // The signal is emitted once per click, and its second argument carries the direction just
    // applied, not the one before the click.
    QCOMPARE(spy.at(0).at(1).value<Qt::SortOrder>(), Qt::AscendingOrder);

    t.SortByColumn(column);
    // A plain reversal is a valid expectation because the keys in kRows are all different. With
    // ties it would fail, since rows with equal keys keep their order when the direction turns.
    std::reverse(ascendingSeq.begin(), ascendingSeq.end());
    QCOMPARE(seqs(t), ascendingSeq);
}

void TestStatsTable::directionToggles()
{
    // One direction for the whole table: every click reverses it, whichever column is clicked.
    StatsTable t;
    fill(t, kRows);
    t.setSortOrder(StatsTable::Descending);
    t.SortByColumn(StatsTable::Views);
    QCOMPARE(seqs(t), (QStringList {u"00004"_s, u"00003"_s, u"00001"_s, u"00002"_s}));
    t.SortByColumn(StatsTable::Views);
    QCOMPARE(seqs(t), (QStringList {u"00002"_s, u"00001"_s, u"00003"_s, u"00004"_s}));
    // A new column does not start over at ascending. The clicks run Views up, Views down, Title
    // up, Seq down, so this click is ascending because the one before was descending.
    t.SortByColumn(StatsTable::Title);
    QCOMPARE(t.SortOrder(), int(StatsTable::Ascending));
    QCOMPARE(seqs(t), (QStringList {u"00002"_s, u"00004"_s, u"00003"_s, u"00001"_s}));
    t.SortByColumn(StatsTable::Seq);
    QCOMPARE(seqs(t), (QStringList {u"00004"_s, u"00003"_s, u"00002"_s, u"00001"_s}));
}

void TestStatsTable::stableForEqualKeys()
{
    StatsTable t;
    // Views holds two pairs of ties, 0005 in rows 1 and 3 and 0001 in rows 2 and 4, while the
    // titles differ in letter case alone.
    fill(t,
        {
            {u"00001"_s, u"x"_s, u"1.00%"_s, u"0005"_s},
            {u"00002"_s, u"X"_s, u"2.00%"_s, u"0001"_s},
            {u"00003"_s, u"x"_s, u"3.00%"_s, u"0005"_s},
            {u"00004"_s, u"x"_s, u"4.00%"_s, u"0001"_s},
        });
    t.SortByColumn(StatsTable::Views); // ascending
    QCOMPARE(seqs(t), (QStringList {u"00002"_s, u"00004"_s, u"00001"_s, u"00003"_s}));
    t.SortByColumn(StatsTable::Views); // descending: equal keys keep their order from the last sort
    // The groups change places but the rows inside them do not: 2, 4, 1, 3 becomes 1, 3, 2, 4.
    // Sorting upwards and then reversing the list would give 3, 1, 4, 2 instead.
    QCOMPARE(seqs(t), (QStringList {u"00001"_s, u"00003"_s, u"00002"_s, u"00004"_s}));
    t.SortByColumn(StatsTable::Title); // all equal but for case: nothing moves
    QCOMPARE(seqs(t), (QStringList {u"00001"_s, u"00003"_s, u"00002"_s, u"00004"_s}));
}

void TestStatsTable::sortKeepsPersistentIndexes()
{
    // A selected row stays selected on the same work after a sort.
    StatsTable t;
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
    fill(t, kRows);
    // Taken before the sort, while "banana" is in row 0. By title the order becomes Apple, apple
    // 9, apple 10, banana, so the model must move this index to row 3 along with its data.
    const QPersistentModelIndex banana = t.index(0, StatsTable::Title);
    t.SortByColumn(StatsTable::Title);
    QCOMPARE(banana.row(), 3);
    QCOMPARE(banana.data().toString(), u"banana"_s);
}

void TestStatsTable::appendAfterSortGoesLast()
{
    StatsTable t;
    fill(t, kRows);
    t.SortByColumn(StatsTable::Views);
    // With Views 0000 this row would belong near the top of the ascending order. It has to stay
    // last, because adding a row does not sort the table again.
    fill(t, {{u"00005"_s, u"aaa"_s, QString(), u"0000"_s}});
    QCOMPARE(t.cell(t.rows() - 1, StatsTable::Seq), u"00005"_s);
}

void TestStatsTable::titleTooltipIsPlain_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown"); // what the tooltip shows as text
    QTest::newRow("markup") << u"<b>Bold</b> & <img src=x>"_s << u"<b>Bold</b> & <img src=x>"_s;
    QTest::newRow("plain") << u"Sun & Sea"_s << u"Sun & Sea"_s;
    // This title already contains a character reference. It must be escaped once more, so that the
    // tooltip shows the five characters of the reference and not a bare ampersand.
    QTest::newRow("reference") << u"a &amp; b"_s << u"a &amp; b"_s;
}

void TestStatsTable::titleTooltipIsPlain()
{
    QFETCH(QString, title);
    QFETCH(QString, shown);
    StatsTable t;
    t.setCell(t.appendRow(u"00001"_s), StatsTable::Title, title);
    const QString tip = t.data(t.index(0, StatsTable::Title), Qt::ToolTipRole).toString();
    // Rich text whose only content is the escaped title: it reads back as the title itself.
    QVERIFY(tip.startsWith(u"<qt>"_s) && tip.endsWith(u"</qt>"_s));
    // Cuts off the four characters of the opening tag and the five of the closing one, nine in
    // all.
    QString inner = tip.mid(4, tip.size() - 9);
    QVERIFY(!inner.contains(u'<'));
    // The ampersand must be restored last. Done first, an escaped "&amp;lt;" would turn into
    // "&lt;" and then into "<", and a title that holds a reference as text would not read back.
    inner.replace(u"&lt;"_s, u"<"_s)
        .replace(u"&gt;"_s, u">"_s)
        .replace(u"&quot;"_s, u"\""_s)
        .replace(u"&amp;"_s, u"&"_s);
    QCOMPARE(inner, shown);
    // The tooltip belongs to the title; a Views cell answers the role with an invalid variant.
    QVERIFY(!t.data(t.index(0, StatsTable::Views), Qt::ToolTipRole).isValid());
}

void TestStatsTable::emptyTableClick()
{
    StatsTable t;
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
    t.SortByColumn(StatsTable::Title);
    QCOMPARE(t.rows(), qsizetype(0));
    // The click is remembered even though there was nothing to sort.
    QCOMPARE(t.SortKey(), int(StatsTable::Title));
    t.SortByColumn(99); // no such column: nothing changes
    QCOMPARE(t.SortKey(), int(StatsTable::Title));
}

void TestStatsTable::cellsReadBackAsWritten_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    // 70001 characters, with the one letter outside ASCII at the very end, so a shortened or
    // wrongly widened text shows in the comparison.
    const QString longTitle = QString(70000, u'x') + u"\u00e9"_s;
    // The count cases surround the rule that countsAsKept tests, by which up to nine plain digits
    // are kept as a number. "0003", "0000" and "0" must still come back with their own number of
    // digits, while ten digits, a comma, a sign, a space or a digit outside ASCII must come back
    // as text. The address cases vary the scheme, the part between and the last step in the same
    // way.
    const struct
    {
        const char *name;
        int column;
        QString text;
    } cases[] = {
        {"count zero-padded", StatsTable::Views, u"0003"_s},
        {"count of zeros", StatsTable::Sales, u"0000"_s},
        {"count one zero", StatsTable::Sales, u"0"_s},
        {"count absent", StatsTable::Comments, QString()},
        {"count of nine digits", StatsTable::Views, u"000000000"_s},
        {"count of ten digits", StatsTable::Views, u"1234567890"_s},
        {"count grouped", StatsTable::Views, u"1,000"_s},
        {"count negative", StatsTable::Favourtings, u"-5"_s},
        {"count with a space", StatsTable::Favourtings, u" 12"_s},
        {"count in other digits", StatsTable::Favourtings, u"\u0663"_s},
        {"sequence", StatsTable::Seq, u"00042"_s},
        {"page", StatsTable::Page, u"007"_s},
        {"ratio", StatsTable::SalesPercent, u"0.00%"_s},
        {"ratio text", StatsTable::CommentsPercent, u"inf%"_s},
        {"title in Latin-1", StatsTable::Title, u"Caf\u00e9 \u00bd"_s},
        {"title beyond Latin-1", StatsTable::Title, u"Snow \u96ea \U0001F600"_s},
        {"title too long for a block", StatsTable::Title, longTitle},
        {"address", StatsTable::Item, u"http://127.0.0.1/works/1/edit?a=1&b=2"_s},
        {"address of a work's edit page", StatsTable::Item, u"http://127.0.0.1:8080/works/1001-tom/edit"_s},
        {"address without a last step", StatsTable::Item, u"http://127.0.0.1:8080/works/1001-tom"_s},
        {"address with nothing between", StatsTable::Item, u"http://127.0.0.1:8080/works//edit"_s},
        {"address beyond Latin-1", StatsTable::Item, u"http://127.0.0.1/works/1-\u96ea \U0001F600/edit"_s},
        {"address of a site alone", StatsTable::Item, u"http://127.0.0.1:8080/"_s},
        {"address without a scheme", StatsTable::Item, u"works/1001-tom/edit"_s},
        {"address too long for a block", StatsTable::Item,
            u"http://127.0.0.1/works/"_s + longTitle + u"/edit"_s},
        {"availability", StatsTable::Saleable, u"Available on 3 products"_s},
    };
    for (const auto &c : cases)
        QTest::newRow(c.name) << c.column << c.text;
}

void TestStatsTable::cellsReadBackAsWritten()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    StatsTable t;
    // A row on either side, so a cell that leaks into its neighbours shows.
    fill(t, kRows);
    // Four rows stand before and four after, so this is row 4 of nine. The neighbours checked
    // below are the last row of the first batch and the first row of the second.
    const qsizetype r = t.appendRow(u"00005"_s);
    fill(t, kRows);
    t.setCell(r, column, text);
    // The same cell is read along four routes: directly, through the model's data, out of a whole
    // row, and as a view. They must agree on the text, whichever form holds it.
    QCOMPARE(t.cell(r, column), text);
    QCOMPARE(t.data(t.index(int(r), column)).toString(), text);
    QCOMPARE(t.allRows().at(r).at(size_t(column)), text);
    QString scratch;
    QCOMPARE(t.allRows().cellView(r, column, scratch).toString(), text);
    QCOMPARE(t.cell(r - 1, StatsTable::Title), kRows.last().at(1));
    QCOMPARE(t.cell(r + 1, StatsTable::Seq), kRows.first().at(0));
    // Sorted, the row goes last (its sequence is the highest) and its cell with it.
    t.sort(StatsTable::Seq, Qt::DescendingOrder);
    // Sorting down first takes the row to the top, and sorting up takes it to the bottom, so it
    // really moves twice before its cell is read again.
    t.sort(StatsTable::Seq, Qt::AscendingOrder);
    QCOMPARE(t.cell(t.rows() - 1, column), text);
}

// A cell written again takes its new text, in whichever form, and its row's other cells stay.
void TestStatsTable::rewrittenCellsKeepTheirRow()
{
    StatsTable t;
    fill(t, kRows);
    // The order makes the Views cell change form at each step: a number with leading zeros, a text
    // because of the comma, empty, then a number again. The title gets the same texts, so the two
    // columns can be told apart only by where they are kept.
    const QStringList texts = {u"0012"_s, u"1,200"_s, QString(), u"7"_s};
    for (const QString &text : texts) {
        t.setCell(1, StatsTable::Views, text);
        t.setCell(1, StatsTable::Title, text);
        QCOMPARE(t.cell(1, StatsTable::Views), text);
        QCOMPARE(t.cell(1, StatsTable::Title), text);
        QCOMPARE(t.cell(1, StatsTable::SalesPercent), kRows.at(1).at(2));
        QCOMPARE(t.cell(1, StatsTable::Seq), kRows.at(1).at(0));
    }
    // The rows handed in as texts come out as the same texts.
    StatsTable copy;
    QList<StatsTable::Row> rows;
    for (const StatsTable::Row &row : t.allRows())
        rows.append(row);
    // The copy is built from plain texts, the original by repeated rewriting. Equality must depend
    // on what the cells say and not on the path that led there.
    copy.replaceRows(rows);
    QCOMPARE(copy.allRows(), t.allRows());
}

void TestStatsTable::countsAsKept_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("count"); // -1: no number kept, the caller reads the text
    // Two things decide the result: the column must be a count column, and the text must be one to
    // nine ASCII digits. So "12" counts as 12 under Sales but gives nothing under Title, and
    // 999999999 is kept while 1234567890 is not.
    const struct
    {
        const char *name;
        int column;
        QString text;
        qint64 count;
    } cases[] = {
        {"sales", StatsTable::Sales, u"12"_s, 12},
        {"comments zero-padded", StatsTable::Comments, u"0003"_s, 3},
        {"favourtings of zeros", StatsTable::Favourtings, u"0000"_s, 0},
        {"views of nine digits", StatsTable::Views, u"999999999"_s, 999999999},
        {"views of ten digits, kept as text", StatsTable::Views, u"1234567890"_s, -1},
        {"grouped", StatsTable::Views, u"1,000"_s, -1},
        {"negative", StatsTable::Favourtings, u"-5"_s, -1},
        {"with a space", StatsTable::Sales, u" 12"_s, -1},
        {"in other digits", StatsTable::Comments, u"\u0663"_s, -1},
        {"empty", StatsTable::Sales, QString(), -1},
        {"sequence is no count", StatsTable::Seq, u"00042"_s, -1},
        {"page is no count", StatsTable::Page, u"007"_s, -1},
        {"ratio is no count", StatsTable::SalesPercent, u"12.00%"_s, -1},
        {"title is no count", StatsTable::Title, u"12"_s, -1},
    };
    for (const auto &c : cases)
        QTest::newRow(c.name) << c.column << c.text << c.count;
}

void TestStatsTable::countsAsKept()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(qint64, count);
    StatsTable t;
    fill(t, kRows);
    const qsizetype r = t.appendRow(u"00005"_s);
    fill(t, kRows);
    t.setCell(r, column, text);
    const std::optional<qint64> kept = t.allRows().count(r, column);
    // A kept zero and a missing count are different answers: "0000" has the value 0, an empty cell
    // has none.
    QCOMPARE(kept.has_value(), count >= 0);
    if (kept)
        QCOMPARE(*kept, count);
    // The same rows handed in whole.
    StatsTable::Row row = t.allRows().at(r);
    // Rows built from a list of texts must classify the cell just as setCell did; otherwise a
    // table's counts would depend on how its rows arrived.
    const StatsTable::Rows rows(QList<StatsTable::Row> {row});
    QCOMPARE(rows.count(0, column), kept);
    // Its neighbours keep theirs.
    QCOMPARE(t.allRows().count(r - 1, StatsTable::Views), std::optional<qint64>(0));
    QCOMPARE(t.allRows().count(r + 1, StatsTable::Views), std::optional<qint64>(9999));
}

// A count rewritten follows its new text, through a sort and the finishing pass.
void TestStatsTable::countsFollowTheirRow()
{
    StatsTable t;
    fill(t, kRows);
    const auto views = [&](qsizetype r) { return t.allRows().count(r, StatsTable::Views); };
    QCOMPARE(views(2), std::optional<qint64>(250));
    // A comma turns the cell into text, so the earlier 250 must vanish and not linger behind the
    // new text. The writes that follow go back to a number, to empty, and to a number once more.
    t.setCell(2, StatsTable::Views, u"1,250"_s);
    QCOMPARE(views(2), std::nullopt);
    t.setCell(2, StatsTable::Views, u"0260"_s);
    QCOMPARE(views(2), std::optional<qint64>(260));
    t.setCell(2, StatsTable::Views, QString());
    QCOMPARE(views(2), std::nullopt);
    t.setCell(2, StatsTable::Views, u"270"_s);

    // The order now follows 10000, 9999, 270, 0. The rewritten row happens to stay at index 2,
    // between 9999 and 0.
    t.sort(StatsTable::Views, Qt::DescendingOrder);
    QCOMPARE(seqs(t), (QStringList {u"00002"_s, u"00001"_s, u"00003"_s, u"00004"_s}));
    QCOMPARE(views(0), std::optional<qint64>(10000));
    QCOMPARE(views(2), std::optional<qint64>(270));
    QCOMPARE(views(3), std::optional<qint64>(0));

    t.editRows([](StatsTable::Rows &rows) { rows.finish(true, [](QStringView) { return false; }); });
    QCOMPARE(views(2), std::optional<qint64>(270));
    // Sales was not written in this test, and the pass must leave it without a count and not turn
    // it into 0.
    QCOMPARE(t.allRows().count(2, StatsTable::Sales), std::nullopt);
}

// Addresses of more sites than the table keeps frames for, and each address written again in another
// shape: every one reads back as written, as a cell, a row and a view.
void TestStatsTable::addressesOfManySites()
{
    StatsTable t;
    QStringList written;
    for (int i = 0; i < 1200; ++i) {
        const qsizetype r = t.appendRow(QString::number(i + 1));
        // i / 2 % 300 gives 300 sites, each used by four rows: i = 0, 1, 600 and 601 all land on
        // site 0. Even rows end in "edit" and odd ones in "view", so neighbouring rows share a
        // site but differ in their last step, and each site comes back long after it was first
        // seen.
        const QString address = u"http://site%1.example/works/%2-title/%3"_s.arg(i / 2 % 300)
                                    .arg(i)
                                    .arg(i % 2 == 0 ? u"edit"_s : u"view"_s);
        t.setCell(r, StatsTable::Item, address);
        written << address;
    }
    const QStringList again = {u"http://127.0.0.1/works/7-seven/edit"_s, u"seven"_s, QString(),
        u"http://127.0.0.1/works/7-\u96ea/edit"_s, u"http://other.example/things/7/view"_s};
    // Rewrites rows 0, 100, 200, 300 and 400, and keeps the expected list in step, so the loop
    // below also shows that the rows between were not disturbed.
    for (qsizetype k = 0; k < again.size(); ++k) {
        t.setCell(k * 100, StatsTable::Item, again.at(k));
        written[k * 100] = again.at(k);
    }
    QString scratch;
    for (qsizetype r = 0; r < t.rows(); ++r) {
        QCOMPARE(t.cell(r, StatsTable::Item), written.at(r));
        QCOMPARE(t.allRows().at(r).at(StatsTable::Item), written.at(r));
        QCOMPARE(t.allRows().cellView(r, StatsTable::Item, scratch).toString(), written.at(r));
    }
    t.sort(StatsTable::Item, Qt::AscendingOrder);
    QStringList sorted;
    for (qsizetype r = 0; r < t.rows(); ++r)
        sorted << t.cell(r, StatsTable::Item);
    QStringList expected = written;
    expected.sort();
    // Compared as sets, because the table's order for addresses need not be that of
    // QStringList::sort. A set hides duplicates, so the sizes are compared as well.
    QCOMPARE(
        QSet<QString>(sorted.cbegin(), sorted.cend()), QSet<QString>(expected.cbegin(), expected.cend()));
    QCOMPARE(sorted.size(), expected.size());
}

// A row's title and address, written in turn in every shape and length: each reads back as written
// after the other changes, in rows handed in whole and in rows written cell by cell.
void TestStatsTable::titleAndAddressWrittenInTurn_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("addresses");
    // Either text is shorter than the 70000 characters used as too long, but a title and an
    // address of this length make 80000 together. The wide one has 20001 UTF-16 units, which is
    // 40002 bytes, so two of them come to about the same size in bytes.
    const QString half = QString(40000, u'h');
    const QString wideHalf = QString(20001, u'\u96ea');
    QTest::newRow("Latin-1 and a site's address") << QStringList {u"Caf\u00e9"_s,
        u"Tea"_s} << QStringList {u"http://h/works/1-a/edit"_s, u"http://h/works/22-bb/edit"_s};
    QTest::newRow("UTF-16 of odd lengths") << QStringList {u"\u96ea"_s, u"a\u96ea\u96eb"_s, u"odd"_s}
                                           << QStringList {u"http://h/works/1-\u96ea/edit"_s, u"x\u96ea"_s,
                                                  u"http://h/works/\u96ea\u96eb/edit"_s};
    QTest::newRow("empty in turn") << QStringList {QString(), u"T"_s, QString()}
                                   << QStringList {u"http://h/works/\u96ea/edit"_s, QString(), u"a"_s};
    QTest::newRow("too long for a block") << QStringList {QString(70000, u'x'), u"short"_s,
        half} << QStringList {u"http://h/works/1/edit"_s, QString(70000, u'y'), half};
    QTest::newRow("half a block each, UTF-16") << QStringList {
        wideHalf, u"t"_s, wideHalf} << QStringList {wideHalf, wideHalf, u"http://h/works/9/edit"_s};
}

void TestStatsTable::titleAndAddressWrittenInTurn()
{
    QFETCH(QStringList, titles);
    QFETCH(QStringList, addresses);
    StatsTable t;
    fill(t, kRows);
    // Starts empty, as fill leaves the Item cell, so the first title is written while the row has
    // no address.
    QString item; // the address of row 1 as last written
    for (qsizetype k = 0; k < titles.size(); ++k) {
        StatsTable::Row whole;
        whole[StatsTable::Seq] = u"0009"_s;
        whole[StatsTable::Title] = titles.at(k);
        whole[StatsTable::Item] = addresses.at(k);
        // The row handed in whole goes to the end, while row 1 is rewritten cell by cell below.
        // Both ways of writing thus alternate in one table.
        t.appendRows({whole});
        const qsizetype r = t.rows() - 1;
        QCOMPARE(t.cell(r, StatsTable::Title), titles.at(k));
        QCOMPARE(t.cell(r, StatsTable::Item), addresses.at(k));
        for (qsizetype j = 0; j < titles.size(); ++j) {
            t.setCell(1, StatsTable::Title, titles.at(j));
            QCOMPARE(t.cell(1, StatsTable::Title), titles.at(j));
            QCOMPARE(t.cell(1, StatsTable::Item), item);
            // Adding k shifts the pairing on each outer pass. With three titles and three
            // addresses, each title meets each address, not just the one listed beside it.
            item = addresses.at((j + k) % addresses.size());
            t.setCell(1, StatsTable::Item, item);
            // Changing the address must leave the title just written as it was; the check before
            // the write covered the opposite direction.
            QCOMPARE(t.cell(1, StatsTable::Title), titles.at(j));
            QCOMPARE(t.cell(1, StatsTable::Item), item);
            QString scratch;
            QCOMPARE(t.allRows().cellView(1, StatsTable::Title, scratch).toString(), titles.at(j));
            QCOMPARE(t.allRows().cellView(1, StatsTable::Item, scratch).toString(), item);
            QCOMPARE(t.cell(1, StatsTable::Views), kRows.at(1).at(3));
        }
    }
    // The rows around keep theirs, and every appended row still reads as it was handed in.
    QCOMPARE(t.cell(0, StatsTable::Title), kRows.at(0).at(1));
    QCOMPARE(t.cell(2, StatsTable::Title), kRows.at(2).at(1));
    // The appended rows follow the four of kRows, so row 4 + k holds pair k. They are read again
    // only now, after all the rewriting of row 1.
    for (qsizetype k = 0; k < titles.size(); ++k) {
        QCOMPARE(t.cell(kRows.size() + k, StatsTable::Title), titles.at(k));
        QCOMPARE(t.cell(kRows.size() + k, StatsTable::Item), addresses.at(k));
    }
}

QTEST_GUILESS_MAIN(TestStatsTable)
#include "tst_statstable.moc"
