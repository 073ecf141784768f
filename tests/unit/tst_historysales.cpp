// SPDX-License-Identifier: MIT
#include "earnings/earningscsvwriter.h"
#include "earnings/earningsrows.h"
#include "earnings/lineidentity.h"
#include "earnings/salesreportreader.h"
#include "earnings/worklinker.h"
#include "history/historystore.h"
#include "history/sales/linesorter.h"
#include "session/salesimport.h"
#include "text/numberformat.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "filesizelimit.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace history;

// Imports sales report files into a history database on disk and checks what comes back: the
// counts per file, the merged lines, the earnings summed from them and the reasons given for
// refusals. The tests run the real store on a database in a temporary folder of their own, then
// read through the store's interface or look at its tables by SQL on the store's own connection.
// The expected lines mostly come from a second path, where the same files are merged in memory and
// sorted as the history sorts them. Some tests change the tables by hand, limit the file size or
// start from an older schema to see what survives.
Q_DECLARE_METATYPE(earnings::MergeCounts)

namespace {

// The expected CSV rows spell out addresses under this site, so a change here has to be carried
// over to them. The history of the second schema uses the same host without the port, which makes
// its works different ones from those built with this constant.
const QString kSite = u"http://127.0.0.1:8080"_s;

// TALLYWICK_FIXTURES has to be a plain string literal, since it is joined to "/sales/" before
// QStringLiteral takes the result.
QString fixture(const QString &name)
{
    return QStringLiteral(TALLYWICK_FIXTURES "/sales/") + name;
}

// A work as a listing page shows it.
struct Listed
{
    // Two works may have the same title, as the two called "Harbour at Dusk" do. It is the slug
    // that makes the address and so tells works apart.
    QString title;
    QString slug;
    qint64 views = 0;
};

QString itemOf(const QString &slug)
{
    return kSite + u"/works/"_s + slug + u"/edit"_s;
}

// Builds the rows a scan would have read, numbered from 1 in the order of the list. Two entries
// with one slug give two rows with the same address, which is how the tests make a scan that reads
// a work twice.
QList<StatsTable::Row> rowsOf(const QList<Listed> &works)
{
    QList<StatsTable::Row> rows;
    for (qsizetype i = 0; i < works.size(); ++i) {
        StatsTable::Row r;
        r[StatsTable::Seq] = text::zeroPadded(i + 1, 5);
        r[StatsTable::Title] = works.at(i).title;
        r[StatsTable::Page] = u"001"_s;
        r[StatsTable::Item] = itemOf(works.at(i).slug);
        r[StatsTable::Saleable] = u"Available on 3 products"_s;
        // The listing's own sales column stays at zero here, so units seen in the earnings can
        // only come from imported reports.
        r[StatsTable::Sales] = u"0000"_s;
        r[StatsTable::Comments] = u"0000"_s;
        r[StatsTable::Favourtings] = u"0000"_s;
        r[StatsTable::Views] = text::zeroPadded(works.at(i).views, 4);
        rows.append(r);
    }
    return rows;
}

// Noon UTC on the given day after 1 May 2024, so at(0) is 1 May and at(5) is 6 May. Fixed times
// keep the order of the scans independent of the clock and the time zone.
QDateTime at(int day)
{
    return QDateTime(QDate(2024, 5, 1).addDays(day), QTime(12, 0), Qt::UTC);
}

// Counts the rows of a table on the store's own connection, past the store's interface. A query
// that fails gives -1, which differs from every count the tests expect, so a missing table does
// not pass for an empty one.
qint64 countOf(const HistoryStore &store, const QString &table)
{
    QSqlQuery q(QSqlDatabase::database(store.connectionName()));
    // The table names are the test's own constants.
    if (!q.exec(u"SELECT count(*) FROM "_s + table) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

// A line as the sums and the tab read it; where it stood in its file is left out.
QString shown(const earnings::SalesLine &l)
{
    // The order of these fields is relied on elsewhere: changedByAnotherHand splits the text at
    // the bars and takes field 4 as the order number, 5 as the product and 10 as the quantity. A
    // date that is not there, such as a ship date of N/A, becomes an empty field.
    return QStringList {l.orderDate.toString(Qt::ISODate), l.shipDate.toString(Qt::ISODate), l.workText,
        l.work, QString::number(l.orderNumber), l.product, l.fulfilmentCountry, l.destinationCountry,
        l.destinationState, l.status, QString::number(l.quantity), QString::number(l.retailPrice),
        QString::number(l.manufacturingPrice), QString::number(l.artistMargin), l.currency}
        .join(u'|');
}

QStringList shown(const QList<earnings::SalesLine> &lines)
{
    QStringList out;
    for (const earnings::SalesLine &l : lines)
        out.append(shown(l));
    return out;
}

// The same reports put together in memory, in the order the history gives its lines back.
QStringList ledgerOf(const QStringList &files)
{
    earnings::SalesLedger ledger;
    for (const QString &f : files) {
        // A fixture's name, or a file a test wrote.
        const earnings::SalesReport r
            = earnings::readSalesReportFile(QFileInfo(f).isAbsolute() ? f : fixture(f));
        if (r.ok)
            ledger.addReport(r.lines);
    }
    QList<qsizetype> order(ledger.lines().size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const earnings::SalesLine &x = ledger.lines().at(a);
        const earnings::SalesLine &y = ledger.lines().at(b);
        if (x.orderDate != y.orderDate)
            return x.orderDate < y.orderDate;
        return ledger.identities().at(a).key() < ledger.identities().at(b).key();
    });
    QStringList out;
    for (const qsizetype i : std::as_const(order))
        out.append(shown(ledger.lines().at(i)));
    return out;
}

// A report of one order's lines, each "status" or "status@ship date" ("N/A" without one), all
// ordered on 3 Dec 23.
QString writeReport(const QTemporaryDir &dir, const QString &name, const QStringList &lines)
{
    QByteArray content = "Order Date,Ship Date,Work,Order #,Product,Fulfilment Country,Destination Country,"
                         "Destination State,Status,Quantity,Retail Price (USD),Manufacturing Price (USD),"
                         "Artist Margin (USD)\n";
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList parts = lines.at(i).split(u'@');
        content += " 3 Dec 23," + (parts.size() > 1 ? parts.at(1).toUtf8() : QByteArray("N/A"))
            + ",The Owl,2001,Sticker " + QByteArray::number(i + 1) + ",United States,Germany,none,"
            + parts.at(0).toUtf8() + ",1,5.00,2.50,1.00\n";
    }
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return {};
    return path;
}

// Gives the bytes the writer would put in a file, so that quoting, line ends and the order of rows
// are compared as well as the figures.
QByteArray csvOf(const QList<earnings::EarningsRow> &rows)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    earnings::EarningsCsvWriter writer;
    writer.write(rows, &buffer);
    return buffer.data();
}

} // namespace

class TestHistorySales : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void importCounts_data();
    void importCounts();
    void overlappingReportsDoNotDoubleUnits();
    void statusMovesOnlyForward_data();
    void statusMovesOnlyForward();
    void shipDateKnownStaysKnown();
    void shippedBeforeOrderedIsTold();
    void refusedFileKeepsNothing_data();
    void refusedFileKeepsNothing();
    void ledgerTakesLinesInOneTransaction_data();
    void ledgerTakesLinesInOneTransaction();
    void textsReadBackAsWritten();
    void sorterGivesTheTablesOrder_data();
    void sorterGivesTheTablesOrder();
    void packedAsTheTableReads_data();
    void packedAsTheTableReads();
    void damagedLineIsNotRead();
    void earningsSumsGiveTheLinesRows_data();
    void earningsSumsGiveTheLinesRows();
    void changedByAnotherHand_data();
    void changedByAnotherHand();
    void migrationFromSecondSchema();
    void worksOfTheLatestReadings();
    void workGoneLongAgo();
    void fullDiskKeepsEarlierReports();
    void historyOff();

private:
    // Owns the folder that holds the database and the files a test makes. The folder and its
    // contents are removed when the pointer is given a new one or the test object goes.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Needs the folder made by init(). Some tests open several stores on this one path to see what
    // is really on disk.
    QString dbPath() const { return m_dir->filePath(u"history.sqlite"_s); }
};

void TestHistorySales::init()
{
    // The new folder is made before the old one is let go, and the old one is deleted with its
    // database at that moment. Stores are local to the test functions, so they are closed by then.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestHistorySales::importCounts_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QList<earnings::MergeCounts>>("counts"); // per file; all zero for a refused one
    QTest::addColumn<QStringList>("messages");

    using C = earnings::MergeCounts;
    const QString half = u"sales-2023-07-to-12.csv"_s;
    const QString quarter = u"sales-2023-10-to-12.csv"_s;
    const QString refused = u"refused-at-line-3.csv"_s;
    QTest::newRow("one report")
        << QStringList {half} << QList<C> {{7, 0, 0}}
        << QStringList {u"sales-2023-07-to-12.csv: 7 lines: 7 new, 0 already known, 0 updated"_s};
    // The cancelled line stands as it was; two lines have a new status (one a ship date too).
    QTest::newRow("overlapping")
        << QStringList {half, quarter} << QList<C> {{7, 0, 0}, {1, 1, 2}}
        << QStringList {u"sales-2023-07-to-12.csv: 7 lines: 7 new, 0 already known, 0 updated"_s,
               u"sales-2023-10-to-12.csv: 4 lines: 1 new, 1 already known, 2 updated"_s};
    // The earlier report sets no status back: the two lines it says less of stay as the later said.
    QTest::newRow("the later first")
        << QStringList {quarter, half} << QList<C> {{4, 0, 0}, {4, 3, 0, 2}}
        << QStringList {u"sales-2023-10-to-12.csv: 4 lines: 4 new, 0 already known, 0 updated"_s,
               u"sales-2023-07-to-12.csv: 7 lines: 4 new, 3 already known, 0 updated, 2 kept the newer "
               "status"_s};
    QTest::newRow("the same file twice")
        << QStringList {half, half} << QList<C> {{7, 0, 0}, {0, 7, 0}}
        << QStringList {u"sales-2023-07-to-12.csv: 7 lines: 7 new, 0 already known, 0 updated"_s,
               u"sales-2023-07-to-12.csv: 7 lines: 0 new, 7 already known, 0 updated"_s};
    QTest::newRow("a refused file between two")
        << QStringList {half, refused, quarter} << QList<C> {{7, 0, 0}, {}, {1, 1, 2}}
        << QStringList {u"sales-2023-07-to-12.csv: 7 lines: 7 new, 0 already known, 0 updated"_s,
               u"refused-at-line-3.csv: not imported, nothing of it was "
               "kept: line 3: the Order Date \"31 Feb 23\" is not a day "
               "of the calendar"_s,
               u"sales-2023-10-to-12.csv: 4 lines: 1 new, 1 already known, 2 updated"_s};
    QTest::newRow("another currency")
        << QStringList {half, u"sales-aud.csv"_s} << QList<C> {{7, 0, 0}, {1, 0, 0}}
        << QStringList {u"sales-2023-07-to-12.csv: 7 lines: 7 new, 0 already known, 0 updated"_s,
               u"sales-aud.csv: 1 line: 1 new, 0 already known, 0 updated"_s};
}

void TestHistorySales::importCounts()
{
    QFETCH(QStringList, files);
    QFETCH(QList<earnings::MergeCounts>, counts);
    QFETCH(QStringList, messages);
    HistoryStore store(dbPath());
    QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
    QStringList paths;
    for (const QString &f : files)
        paths.append(fixture(f));
    const QList<SalesImportResult> results = session::importSalesReports(store, paths);
    QCOMPARE(results.size(), files.size());
    for (qsizetype i = 0; i < results.size(); ++i) {
        QCOMPARE(results.at(i).path, paths.at(i));
        QCOMPARE(results.at(i).counts, counts.at(i));
        QCOMPARE(results.at(i).message(), messages.at(i));
        QCOMPARE(results.at(i).ok, files.at(i) != u"refused-at-line-3.csv"_s);
    }
    // The history holds what the reports put together in memory hold: every identity once, as the
    // report taken last gave it.
    const Read<EarningsData> data = store.earningsData();
    QVERIFY2(data.ok, qPrintable(data.errorString));
    QCOMPARE(shown(data.value.lines), ledgerOf(files));
    QVERIFY(data.value.works.isEmpty());
    QVERIFY(data.value.inLatestScan.isEmpty());

    // The lines outlive the store.
    HistoryStore again(dbPath());
    QCOMPARE(shown(again.earningsData().value.lines), ledgerOf(files));
}

void TestHistorySales::overlappingReportsDoNotDoubleUnits()
{
    HistoryStore store(dbPath());
    const QList<Listed> works = {
        {u"Tom & Jerry's Day Out"_s, u"1-tom"_s, 500},
        {u"\"Maid of Heaven\"-Sir John Everett Millais"_s, u"2-maid"_s, 0},
        {u"Harbour at Dusk"_s, u"3-harbour"_s, 10},
        {u"Harbour at Dusk"_s, u"4-harbour-again"_s, 20},
        {u"The Owl"_s, u"5-owl"_s, 3},
    };
    QVERIFY(store.saveScan(Category::Art, at(0), rowsOf(works), false).ok);
    const auto sums = [&store] {
        const Read<EarningsData> data = store.earningsData();
        const QList<earnings::Link> links = earnings::linkLines(data.value.lines, data.value.works);
        return csvOf(earnings::earningsRows(data.value.lines, links, data.value.works, earnings::Period()));
    };
    QVERIFY(session::importSalesReport(store, fixture(u"sales-2023-07-to-12.csv"_s)).ok);
    // "on hold" and "to be paid" count as sold; only the cancelled line counts nowhere.
    const QByteArray header = "\"Title\",\"Item\",\"Match\",\"Currency\",\"Units\",\"Earnings\",\"Retail\","
                              "\"Last sold\",\"Views\",\"Earnings per 1000 views\"\r\n";
    const QByteArray tom
        = "\"Tom & Jerry's Day Out\",\"http://127.0.0.1:8080/works/1-tom/edit\",\"work\",\"USD\","
          "\"5\",\"7.38\",\"36.96\",\"2023-08-03\",\"500\",\"14.76\"\r\n";
    const QByteArray maid = "\"\"\"Maid of Heaven\"\"-Sir John Everett Millais\","
                            "\"http://127.0.0.1:8080/works/2-maid/edit\",\"work\",\"USD\",\"4\",\"7.80\","
                            "\"39.00\",\"2023-11-14\",\"0\",\"\"\r\n";
    const QByteArray unknown = "\"Unknown Old Work\",\"\",\"no "
                               "work\",\"USD\",\"1\",\"3.00\",\"15.00\",\"2023-12-01\",\"\",\"\"\r\n";
    QCOMPARE(sums(), header + maid + tom + unknown);
    // The overlapping quarter: statuses change, one line is new, no unit is counted twice.
    QVERIFY(session::importSalesReport(store, fixture(u"sales-2023-10-to-12.csv"_s)).ok);
    const QByteArray owl = "\"The Owl\",\"http://127.0.0.1:8080/works/5-owl/edit\",\"work\",\"USD\",\"1\","
                           "\"4.50\",\"22.50\",\"2023-12-30\",\"3\",\"1500.00\"\r\n";
    QCOMPARE(sums(), header + maid + tom + owl + unknown);
    const Read<EarningsData> data = store.earningsData();
    QCOMPARE(data.value.lines.size(), 8);
    const auto line1004 = std::find_if(data.value.lines.begin(), data.value.lines.end(),
        [](const earnings::SalesLine &l) { return l.orderNumber == 1004; });
    QVERIFY(line1004 != data.value.lines.end());
    QCOMPARE(line1004->status, u"paid"_s);
    // The earlier half-year report again, last: it sets no status back, the units stay.
    QCOMPARE(session::importSalesReport(store, fixture(u"sales-2023-07-to-12.csv"_s)).counts,
        (earnings::MergeCounts {0, 7, 0, 2}));
    QCOMPARE(sums(), header + maid + tom + owl + unknown);
    QCOMPARE(countOf(store, u"sales_lines"_s), 8);
}

void TestHistorySales::statusMovesOnlyForward_data()
{
    QTest::addColumn<QString>("first"); // the status of the report taken in first
    QTest::addColumn<QString>("second"); // ... and of the one taken in after it
    QTest::addColumn<QString>("kept"); // the line's status after both
    QTest::addColumn<earnings::MergeCounts>("counts"); // of the second import

    // A line's life, step by step; "on hold" is a status the program does not know, which stands
    // with pending. Every pair, in both orders, and each status after itself.
    const QStringList life = {u"pending"_s, u"to be paid"_s, u"paid"_s, u"cancelled"_s};
    const earnings::MergeCounts same {0, 1, 0};
    const earnings::MergeCounts forward {0, 0, 1};
    const earnings::MergeCounts notBack {0, 1, 0, 1};
    for (qsizetype a = 0; a < life.size(); ++a) {
        QTest::addRow("%s, then %s", qPrintable(life.at(a)), qPrintable(life.at(a)))
            << life.at(a) << life.at(a) << life.at(a) << same;
        for (qsizetype b = a + 1; b < life.size(); ++b) {
            QTest::addRow("%s, then %s", qPrintable(life.at(a)), qPrintable(life.at(b)))
                << life.at(a) << life.at(b) << life.at(b) << forward;
            QTest::addRow("%s, then %s", qPrintable(life.at(b)), qPrintable(life.at(a)))
                << life.at(b) << life.at(a) << life.at(b) << notBack;
        }
    }
    const QString unknown = u"on hold"_s;
    QTest::newRow("on hold, then on hold") << unknown << unknown << unknown << same;
    QTest::newRow("pending, then on hold") << u"pending"_s << unknown << unknown << forward;
    QTest::newRow("on hold, then pending") << unknown << u"pending"_s << u"pending"_s << forward;
    for (const QString &later : {u"to be paid"_s, u"paid"_s, u"cancelled"_s}) {
        QTest::addRow("on hold, then %s", qPrintable(later)) << unknown << later << later << forward;
        QTest::addRow("%s, then on hold", qPrintable(later)) << later << unknown << later << notBack;
    }
    // As a spreadsheet may have written it: the same step.
    QTest::newRow("Paid, then to be paid") << u"Paid"_s << u"to be paid"_s << u"Paid"_s << notBack;
    QTest::newRow("cancelled, then  Cancelled ")
        << u"cancelled"_s << u" Cancelled "_s << u" Cancelled "_s << forward;
}

void TestHistorySales::statusMovesOnlyForward()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, kept);
    QFETCH(earnings::MergeCounts, counts);
    HistoryStore store(dbPath());
    QVERIFY(session::importSalesReport(store, writeReport(*m_dir, u"first.csv"_s, {first})).ok);
    const SalesImportResult r
        = session::importSalesReport(store, writeReport(*m_dir, u"second.csv"_s, {second}));
    QVERIFY2(r.ok, qPrintable(r.message()));
    QCOMPARE(r.counts, counts);
    const Read<EarningsData> data = store.earningsData();
    QVERIFY2(data.ok, qPrintable(data.errorString));
    QCOMPARE(data.value.lines.size(), 1);
    QCOMPARE(data.value.lines.constFirst().status, kept);
    // The history holds what the same reports put together in memory hold.
    earnings::SalesLedger ledger;
    for (const QString &name : {u"first.csv"_s, u"second.csv"_s})
        ledger.addReport(earnings::readSalesReportFile(m_dir->filePath(name)).lines);
    QCOMPARE(shown(data.value.lines), shown(ledger.lines()));
}

void TestHistorySales::shipDateKnownStaysKnown()
{
    HistoryStore store(dbPath());
    // Line 1 shipped, then a report without its ship date; line 2's ship date comes later.
    QVERIFY(session::importSalesReport(
        store, writeReport(*m_dir, u"shipped.csv"_s, {u"to be paid@ 5 Dec 23"_s, u"pending"_s}))
                .ok);
    const SalesImportResult r = session::importSalesReport(
        store, writeReport(*m_dir, u"older.csv"_s, {u"pending"_s, u"to be paid@ 6 Dec 23"_s}));
    QCOMPARE(r.counts, (earnings::MergeCounts {0, 1, 1, 1}));
    QCOMPARE(
        r.message(), u"older.csv: 2 lines: 0 new, 1 already known, 1 updated, 1 kept the newer status"_s);
    const Read<EarningsData> data = store.earningsData();
    QCOMPARE(data.value.lines.size(), 2);
    QCOMPARE(data.value.lines.at(0).status, u"to be paid"_s);
    QCOMPARE(data.value.lines.at(0).shipDate, QDate(2023, 12, 5));
    QCOMPARE(data.value.lines.at(1).status, u"to be paid"_s);
    QCOMPARE(data.value.lines.at(1).shipDate, QDate(2023, 12, 6));
}

void TestHistorySales::shippedBeforeOrderedIsTold()
{
    HistoryStore store(dbPath());
    const SalesImportResult one = session::importSalesReport(store,
        writeReport(*m_dir, u"one.csv"_s, {u"paid@ 1 Dec 23"_s, u"paid@ 3 Dec 23"_s, u"paid@ 4 Dec 23"_s}));
    QCOMPARE(one.counts.shippedBeforeOrdered, 1);
    QCOMPARE(one.message(),
        u"one.csv: 3 lines: 3 new, 0 already known, 0 updated, 1 shipped before it was ordered"_s);
    const SalesImportResult two = session::importSalesReport(
        store, writeReport(*m_dir, u"two.csv"_s, {u"paid@ 1 Dec 23"_s, u"paid@30 Nov 23"_s}));
    QCOMPARE(two.message(),
        u"two.csv: 2 lines: 0 new, 1 already known, 1 updated, 2 shipped before they were ordered"_s);
    // Kept as the report says it.
    const Read<EarningsData> data = store.earningsData();
    QCOMPARE(data.value.lines.size(), 3);
    QCOMPARE(data.value.lines.at(1).shipDate, QDate(2023, 11, 30));
}

void TestHistorySales::refusedFileKeepsNothing_data()
{
    QTest::addColumn<QString>("name"); // made in the test folder
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qsizetype>("errorLine");
    QTest::addColumn<QString>("errorString");

    QFile f(fixture(u"refused-at-line-3.csv"_s));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray refused = f.readAll();
    const QByteArray header = refused.left(refused.indexOf('\n') + 1);
    QTest::newRow("a date at line 3")
        << u"r.csv"_s << refused << qsizetype(3)
        << u"line 3: the Order Date \"31 Feb 23\" is not a day of the calendar"_s;
    // The fault after a full batch of good lines: those are not kept either.
    QByteArray late = header;
    for (int i = 0; i < 130; ++i)
        late += " 3 Aug 23,N/A,New Work " + QByteArray::number(i) + ",9" + QByteArray::number(i)
            + ",Sticker,United States,Australia,none,paid,1,2.00,1.00,0.50\n";
    late += " 3 Aug 23,N/A,Late,1,Sticker,United States,Australia,none,paid,one,2.00,1.00,0.50\n";
    QTest::newRow("a quantity after many lines") << u"late.csv"_s << late << qsizetype(132)
                                                 << u"line 132: the Quantity \"one\" is not a whole number"_s;
    QTest::newRow("not a sales report")
        << u"notes.csv"_s << QByteArray("shopping list\r\n") << qsizetype(1)
        << u"line 1: this is not the header line of a sales report: it has 1 field where a sales report has "
           "13, beginning \"Order Date,Ship Date,Work\""_s;
    QTest::newRow("a folder") << u"folder"_s << QByteArray() << qsizetype(0)
                              << u"it is a folder; give the name of a sales report file in it"_s;
    QTest::newRow("a FIFO")
        << u"fifo"_s << QByteArray() << qsizetype(0)
        << u"it is not a regular file (a FIFO, a device or a socket); save the report as a "
           "file and import that"_s;
    QTest::newRow("no such file") << u"missing.csv"_s << QByteArray() << qsizetype(0)
                                  << u"the file cannot be opened (No such file or directory)"_s;
}

void TestHistorySales::refusedFileKeepsNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(qsizetype, errorLine);
    QFETCH(QString, errorString);
    const QString path = m_dir->filePath(name);
    if (name == u"folder"_s) {
        QVERIFY(QDir().mkpath(path));
    } else if (name == u"fifo"_s) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (name != u"missing.csv"_s) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    HistoryStore store(dbPath());
    QVERIFY(session::importSalesReport(store, fixture(u"sales-2023-07-to-12.csv"_s)).ok);
    const QStringList before = shown(store.earningsData().value.lines);
    const SalesImportResult r = session::importSalesReport(store, path);
    QVERIFY(!r.ok);
    QCOMPARE(r.errorLine, errorLine);
    QCOMPARE(r.errorString, errorString);
    QCOMPARE(r.counts, earnings::MergeCounts());
    QCOMPARE(r.message(), name + u": not imported, nothing of it was kept: "_s + errorString);
    // The earlier import stands as it was, and the refused file left no report behind.
    QCOMPARE(shown(store.earningsData().value.lines), before);
    QCOMPARE(countOf(store, u"sales_reports"_s), 1);
    // The history takes the next report as if nothing had happened.
    QCOMPARE(session::importSalesReport(store, fixture(u"sales-2023-10-to-12.csv"_s)).counts,
        (earnings::MergeCounts {1, 1, 2}));
}

void TestHistorySales::ledgerTakesLinesInOneTransaction_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("committed") << u"commit"_s;
    QTest::newRow("refused after its lines") << u"refuse"_s;
    QTest::newRow("let go unfinished") << u"drop"_s;
}

void TestHistorySales::ledgerTakesLinesInOneTransaction()
{
    QFETCH(QString, end);
    // The lines as a reader gives them, handed over in batches that do not divide them evenly.
    QFile file(fixture(u"sales-2023-07-to-12.csv"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    earnings::SalesReportReader reader(file);
    QList<earnings::SalesLine> lines;
    earnings::SalesLine line;
    while (reader.readNext(line))
        lines.append(line);
    QVERIFY(!reader.failed());
    QVERIFY(lines.size() > 3);

    HistoryStore store(dbPath());
    std::unique_ptr<SalesImport> import = store.beginSalesImport(file.fileName());
    QVERIFY(import->isOn());
    for (qsizetype at = 0; at < lines.size(); at += 3)
        QVERIFY(import->add(lines.mid(at, 3)));
    if (end == u"commit"_s) {
        const SalesImportResult r = import->commit(reader.currency());
        QVERIFY2(r.ok, qPrintable(r.errorString));
        QCOMPARE(r.counts, (earnings::MergeCounts {lines.size(), 0, 0}));
    } else if (end == u"refuse"_s) {
        const SalesImportResult r = import->refuse(7, u"the reader's reason"_s);
        QVERIFY(!r.ok);
        QCOMPARE(r.errorLine, qsizetype(7));
        QCOMPARE(r.errorString, u"line 7: the reader's reason"_s);
    }
    // Committed or refused, it takes nothing more; let go, it rolls back.
    QCOMPARE(import->isOn(), end == u"drop"_s);
    import.reset();
    const bool kept = end == u"commit"_s;
    QCOMPARE(countOf(store, u"sales_reports"_s), kept ? 1 : 0);
    QCOMPARE(store.earningsData().value.lines.size(), kept ? lines.size() : 0);
    // Whatever became of it, the next report goes in whole.
    QVERIFY(session::importSalesReport(store, fixture(u"sales-2023-10-to-12.csv"_s)).ok);
}

void TestHistorySales::textsReadBackAsWritten()
{
    // Quotes, a backslash, a tab, a line break inside a quoted field, a character past U+FFFF, an
    // empty field and a title that is only an escape: every text comes back as the report wrote it.
    const QByteArray report
        = "Order Date,Ship Date,Work,Order #,Product,Fulfilment Country,Destination Country,Destination "
          "State,Status,Quantity,Retail Price (GBP),Manufacturing Price (GBP),Artist Margin (GBP)\r\n"
          " 1 Mar 24,N/A,\"Back\\slash \"\"quoted\"\" \ttab\",7,\"Two\nlines\",,\xF0\x9F\xA6\x8A fox,none,"
          "on hold,1,1.00,0.50,-0.25\r\n"
          " 2 Mar 24, 3 Mar "
          "24,&amp;,8,Sticker,/,\\u0041,\"[1,\"\"x\"\"]\",paid,99999,123456789.99,0.00,0.01\r\n";
    const QString path = m_dir->filePath(u"odd.csv"_s);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(report);
    f.close();
    const earnings::SalesReport read = earnings::readSalesReportFile(path);
    QVERIFY2(read.ok, qPrintable(read.message()));
    HistoryStore store(dbPath());
    QVERIFY(session::importSalesReport(store, path).ok);
    const Read<EarningsData> data = store.earningsData();
    QVERIFY2(data.ok, qPrintable(data.errorString));
    QCOMPARE(shown(data.value.lines), shown(read.lines));
    QCOMPARE(data.value.lines.at(1).work, u"&"_s);
    QCOMPARE(data.value.lines.at(0).lineNumber, 2);
}

void TestHistorySales::sorterGivesTheTablesOrder_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<qsizetype>("bound"); // bytes held in memory
    QTest::addColumn<bool>("onDisk");
    const qsizetype large = sales::LineSorter::kDefaultBound;
    QTest::newRow("in order, in memory") << u"in order"_s << large << false;
    QTest::newRow("reversed, in memory") << u"reversed"_s << large << false;
    QTest::newRow("shuffled, in memory") << u"shuffled"_s << large << false;
    QTest::newRow("in order, in runs") << u"in order"_s << qsizetype(700) << true;
    QTest::newRow("shuffled, in runs") << u"shuffled"_s << qsizetype(700) << true;
    // Every line a run of its own: the lines of one day and key keep the order of the file.
    QTest::newRow("shuffled, a line a run") << u"shuffled"_s << qsizetype(1) << true;
}

void TestHistorySales::sorterGivesTheTablesOrder()
{
    QFETCH(QString, order);
    QFETCH(qsizetype, bound);
    QFETCH(bool, onDisk);
    // Few days and keys, so many lines share both; the line number says where a line stood in the
    // file. Keys of other lengths that start alike, as the six fields' keys do.
    constexpr int kCount = 200;
    const QByteArray keys[] = {"7|b", "7|a", "7|ab", "10|a", "7|"};
    const auto dayOf = [](int i) { return qint64(2460000 + (i * 7) % 5); };
    const auto keyOf = [&keys](int i) { return keys[(i * 3) % 5]; };
    QList<int> file(kCount);
    std::iota(file.begin(), file.end(), 0);
    if (order == u"reversed"_s)
        std::reverse(file.begin(), file.end());
    else if (order == u"shuffled"_s)
        std::transform(file.begin(), file.end(), file.begin(), [](int i) { return (i * 67) % kCount; });
    sales::LineSorter sorter(bound);
    QList<int> expected;
    for (qsizetype at = 0; at < file.size(); ++at) {
        sales::PackedLine line;
        line.orderDay = dayOf(file.at(at));
        line.lineNumber = at;
        line.shipped = at % 2 == 0;
        line.shipDay = line.orderDay + 3;
        line.texts[0] = file.at(at);
        QVERIFY(sorter.add(keyOf(file.at(at)), line));
        expected.append(int(at));
    }
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        const qint64 dayA = dayOf(file.at(a)), dayB = dayOf(file.at(b));
        return dayA != dayB ? dayA < dayB : keyOf(file.at(a)) < keyOf(file.at(b));
    });
    QVERIFY(sorter.sort());
    QCOMPARE(sorter.runsOnDisk() > 0, onDisk);
    QList<int> got;
    QByteArray key;
    sales::PackedLine line;
    while (sorter.next(key, line)) {
        const int at = int(line.lineNumber);
        QCOMPARE(key, keyOf(file.at(at)));
        QCOMPARE(line.orderDay, dayOf(file.at(at)));
        QCOMPARE(line.texts[0], qint64(file.at(at)));
        QCOMPARE(line.shipped, at % 2 == 0);
        QCOMPARE(line.shipDay, line.shipped ? line.orderDay + 3 : 0);
        got.append(at);
    }
    QVERIFY2(!sorter.failed(), qPrintable(sorter.errorString()));
    QCOMPARE(got, expected);
}

void TestHistorySales::packedAsTheTableReads_data()
{
    QTest::addColumn<int>("repeats"); // lines of the second report that share their six fields
    QTest::addColumn<bool>("overFirst"); // the second report goes into a history holding the first
    QTest::newRow("a fresh history") << 3 << false;
    QTest::newRow("twelve lines of one identity") << 12 << false;
    QTest::newRow("twelve over an earlier report") << 12 << true;
}

void TestHistorySales::packedAsTheTableReads()
{
    QFETCH(int, repeats);
    QFETCH(bool, overFirst);
    // Repeats past nine order as text in the table ("#10" before "#2"): the packed form keeps to it.
    // Every line of one order, day, work, product, quantity and price: told apart by repeat counts.
    QByteArray content = "Order Date,Ship Date,Work,Order #,Product,Fulfilment Country,Destination Country,"
                         "Destination State,Status,Quantity,Retail Price (USD),Manufacturing Price (USD),"
                         "Artist Margin (USD)\n";
    for (int i = 0; i < repeats; ++i) {
        content += " 3 Dec 23," + QByteArray(i % 2 == 0 ? " 5 Dec 23" : "N/A")
            + ",The Owl,2001,Sticker,United States,Germany,none," + (i % 2 == 0 ? "paid" : "pending")
            + ",1,5.00,2.50," + QByteArray::number(i + 1) + ".00\n";
    }
    const QString path = m_dir->filePath(u"repeats.csv"_s);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), content.size());
    }
    HistoryStore store(dbPath());
    QStringList files;
    if (overFirst) {
        QVERIFY(session::importSalesReport(store, fixture(u"sales-2023-10-to-12.csv"_s)).ok);
        files.append(u"sales-2023-10-to-12.csv"_s);
    }
    const SalesImportResult r = session::importSalesReport(store, path);
    QVERIFY2(r.ok, qPrintable(r.errorString));
    QCOMPARE(r.counts.newLines, qsizetype(repeats));
    QCOMPARE(countOf(store, u"sales_packed_state"_s), 1);
    const Read<EarningsData> packed = store.earningsData();
    QVERIFY2(packed.ok, qPrintable(packed.errorString));
    files.append(path);
    QCOMPARE(shown(packed.value.lines), ledgerOf(files));
    // The table read alone gives the same lines in the same order.
    QSqlQuery q(QSqlDatabase::database(store.connectionName()));
    QVERIFY(q.exec(u"DELETE FROM sales_packed_state"_s));
    q.finish();
    const Read<EarningsData> table = store.earningsData();
    QVERIFY2(table.ok, qPrintable(table.errorString));
    QCOMPARE(shown(table.value.lines), shown(packed.value.lines));
}

void TestHistorySales::earningsSumsGiveTheLinesRows_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("change"); // made to the history before the read; empty for none
    QTest::addColumn<bool>("summed"); // fewer lines than the history holds come back
    const QStringList both {u"sales-2023-07-to-12.csv"_s, u"sales-2023-10-to-12.csv"_s, u"sales-aud.csv"_s};
    QTest::newRow("every line") << both << QDate() << QDate() << QString() << true;
    QTest::newRow("a period") << both << QDate(2023, 10, 1) << QDate(2023, 11, 30) << QString() << true;
    QTest::newRow("a period without lines")
        << both << QDate(2020, 1, 1) << QDate(2020, 2, 1) << QString() << true;
    // Without their packed form the lines themselves come back, and give the same rows.
    QTest::newRow("the packed form gone")
        << both << QDate() << QDate() << u"DELETE FROM sales_packed_state"_s << false;
    QTest::newRow("a margin past 64 bits in all")
        << both << QDate() << QDate() << u"UPDATE sales_lines SET artist_margin = 9223372036854775807"_s
        << false;
}

void TestHistorySales::earningsSumsGiveTheLinesRows()
{
    QFETCH(QStringList, files);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, change);
    QFETCH(bool, summed);
    HistoryStore store(dbPath());
    // Two works of one title, one escaped in the reports, one sold under no work's title.
    const QList<Listed> works = {
        {u"Tom & Jerry's Day Out"_s, u"1-tom"_s, 500},
        {u"\"Maid of Heaven\"-Sir John Everett Millais"_s, u"2-maid"_s, 0},
        {u"Harbour at Dusk"_s, u"3-harbour"_s, 10},
        {u"Harbour at Dusk"_s, u"4-harbour-again"_s, 20},
    };
    QVERIFY(store.saveScan(Category::Art, at(0), rowsOf(works), false).ok);
    for (const QString &f : std::as_const(files))
        QVERIFY(session::importSalesReport(store, fixture(f)).ok);
    if (!change.isEmpty()) {
        QSqlQuery q(QSqlDatabase::database(store.connectionName()));
        QVERIFY2(q.exec(change), qPrintable(q.lastError().text()));
        q.finish();
        // A change of the lines by another hand leaves the packed form behind; the next report
        // packs every line again, margins past 64 bits in all too.
        if (change.startsWith(u"UPDATE"_s)) {
            QCOMPARE(countOf(store, u"sales_packed_state"_s), 0);
            QVERIFY(session::importSalesReport(store, fixture(u"sales-aud.csv"_s)).ok);
            QCOMPARE(countOf(store, u"sales_packed_state"_s), 1);
        }
    }
    const Read<EarningsData> lines = store.earningsData();
    QVERIFY2(lines.ok, qPrintable(lines.errorString));
    const Read<EarningsData> sums = store.earningsSums(from, to);
    QVERIFY2(sums.ok, qPrintable(sums.errorString));
    QCOMPARE(sums.value.works.size(), lines.value.works.size());
    QCOMPARE(sums.value.inLatestScan, lines.value.inLatestScan);
    QCOMPARE(sums.value.lines.size() < lines.value.lines.size(), summed);
    const earnings::Period period {from, to};
    const auto rowsOfData = [&period](const EarningsData &data) {
        return earnings::earningsRows(
            data.lines, earnings::linkLines(data.lines, data.works), data.works, period);
    };
    const QList<earnings::EarningsRow> expected = rowsOfData(lines.value);
    QCOMPARE(csvOf(rowsOfData(sums.value)), csvOf(expected));
    QCOMPARE(expected.isEmpty(), from.year() == 2020);
}

void TestHistorySales::damagedLineIsNotRead()
{
    HistoryStore store(dbPath());
    QVERIFY(session::importSalesReport(store, fixture(u"sales-2023-07-to-12.csv"_s)).ok);
    QSqlQuery q(QSqlDatabase::database(store.connectionName()));
    QVERIFY(q.exec(u"UPDATE sales_lines SET quantity = 'many' WHERE order_number = 1002"_s));
    const Read<EarningsData> data = store.earningsData();
    QVERIFY(!data.ok);
    QVERIFY(data.value.lines.isEmpty());
    QVERIFY2(data.errorString.contains(u"is damaged (a sales line does not read back as written)"_s),
        qPrintable(data.errorString));
}

// Each row changes the database by one SQL statement and says how the lines should then read. A
// field of -2 stands for an added line: a copy of order 1002 that carries the number 1099. With
// order number 0 the lines are expected unchanged, and the field and value are not used.
void TestHistorySales::changedByAnotherHand_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<qint64>("orderNumber"); // the line the change shows in; 0 for none
    QTest::addColumn<int>("field"); // the field of shown() it changes; -1: the line is gone
    QTest::addColumn<QString>("value");

    // Field 10 of shown() is the quantity.
    QTest::newRow("a quantity") << u"UPDATE sales_lines SET quantity = 9 WHERE order_number = 1002"_s
                                << qint64(1002) << 10 << u"9"_s;
    QTest::newRow("a line deleted") << u"DELETE FROM sales_lines WHERE order_number = 1002"_s << qint64(1002)
                                    << -1 << QString();
    // Another order on the same day, its identity written as the history writes one.
    QTest::newRow("a line added")
        << u"INSERT INTO sales_lines SELECT order_day, '1099' || substr(identity, 5), report_id, "
           "line_number, ship_day, work_text_id, 1099, product_id, fulfilment_country_id, "
           "destination_country_id, destination_state_id, status_id, quantity, retail_price, "
           "manufacturing_price, artist_margin, currency_id FROM sales_lines WHERE order_number = 1002"_s
        << qint64(1099) << -2 << QString();
    // The product stands in sales_texts and the line refers to it by id, so the line changes
    // although its own row is not touched. The expected list changes only one line, so no other
    // line may have this product.
    QTest::newRow("a text") << u"UPDATE sales_texts SET text = 'Art Print!' WHERE text = 'Art Print'"_s
                            << qint64(1002) << 5 << u"Art Print!"_s;
    // The lines are as they were: only their packed form is at fault.
    QTest::newRow("packed lines damaged")
        << u"UPDATE sales_packed SET data = x'ff'"_s << qint64(0) << 0 << QString();
    // The range with the lowest start goes, while the others and the total in sales_packed_state
    // stay. The total then no longer agrees with the ranges.
    QTest::newRow("a packed range gone")
        << u"DELETE FROM sales_packed WHERE range_start = (SELECT min(range_start) FROM sales_packed)"_s
        << qint64(0) << 0 << QString();
    // The opposite case: the ranges are whole, and only the recorded total is one too high.
    QTest::newRow("the packed count")
        << u"UPDATE sales_packed_state SET lines = lines + 1"_s << qint64(0) << 0 << QString();
    QTest::newRow("packed texts damaged")
        << u"UPDATE sales_texts_packed SET data = x'0102'"_s << qint64(0) << 0 << QString();
}

void TestHistorySales::changedByAnotherHand()
{
    QFETCH(QString, change);
    QFETCH(qint64, orderNumber);
    QFETCH(int, field);
    QFETCH(QString, value);
    // The lines as the reports give them, changed as the hand changed the table.
    const auto expected = [&](const QStringList &files) {
        QStringList lines = ledgerOf(files);
        const QString number = QString::number(orderNumber);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QStringList fields = lines.at(i).split(u'|');
            if (orderNumber == 0 || fields.at(4) != (field == -2 ? u"1002"_s : number))
                continue;
            if (field == -1) {
                lines.removeAt(i);
            } else if (field == -2) {
                fields[4] = number;
                lines.insert(i + 1, fields.join(u'|'));
            } else {
                fields[field] = value;
                lines[i] = fields.join(u'|');
            }
            break;
        }
        return lines;
    };
    const QString half = u"sales-2023-07-to-12.csv"_s;
    HistoryStore store(dbPath());
    QVERIFY(session::importSalesReport(store, fixture(half)).ok);
    QCOMPARE(countOf(store, u"sales_packed_state"_s), 1);
    QSqlQuery q(QSqlDatabase::database(store.connectionName()));
    QVERIFY2(q.exec(change), qPrintable(q.lastError().text()));
    q.finish();
    Read<EarningsData> data = store.earningsData();
    QVERIFY2(data.ok, qPrintable(data.errorString));
    QCOMPARE(shown(data.value.lines), expected({half}));
    // The next report packs the lines again, as they now stand.
    const QString quarter = u"sales-2023-10-to-12.csv"_s;
    QVERIFY(session::importSalesReport(store, fixture(quarter)).ok);
    QCOMPARE(countOf(store, u"sales_packed_state"_s), 1);
    // Whole again: the ranges hold every line the table holds, so the next read is the packed one.
    QVERIFY(q.exec(u"SELECT (SELECT sum(lines) FROM sales_packed), (SELECT lines FROM sales_packed_state), "
                   "(SELECT count(*) FROM sales_lines)"_s)
        && q.next());
    QCOMPARE(q.value(0).toLongLong(), q.value(2).toLongLong());
    QCOMPARE(q.value(1).toLongLong(), q.value(2).toLongLong());
    q.finish();
    data = store.earningsData();
    QVERIFY2(data.ok, qPrintable(data.errorString));
    QCOMPARE(shown(data.value.lines), expected({half, quarter}));
    HistoryStore again(dbPath());
    QCOMPARE(shown(again.earningsData().value.lines), expected({half, quarter}));
}

void TestHistorySales::migrationFromSecondSchema()
{
    const QString v2 = QFINDTESTDATA(TALLYWICK_FIXTURES "/history/schema-v2.sqlite");
    QVERIFY(!v2.isEmpty());
    QVERIFY(QFile::copy(v2, dbPath()));
    QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::WriteOwner);
    {
        HistoryStore store(dbPath());
        QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
        QSqlQuery q(QSqlDatabase::database(store.connectionName()));
        QVERIFY(q.exec(u"PRAGMA user_version"_s) && q.next());
        QCOMPARE(q.value(0).toInt(), HistoryStore::kSchemaVersion);
        q.finish();
        // Its scans, its import and their readings are kept.
        const QList<ScanInfo> art = store.scans(Category::Art).value;
        QCOMPARE(art.size(), 2);
        QCOMPARE(art.at(0).importedFrom, u"art-2024-03-01.csv"_s);
        QCOMPARE(art.at(1).views(true), 130);
        QCOMPARE(store.scans(Category::Writing).value.size(), 1);
        QCOMPARE(store.readings(art.at(1).id).value.size(), 2);
        QCOMPARE(countOf(store, u"sales_lines"_s), 0);
        // The new tables take reports.
        QCOMPARE(session::importSalesReport(store, fixture(u"sales-2023-07-to-12.csv"_s)).counts,
            (earnings::MergeCounts {7, 0, 0}));
    }
    // Opening it again does not migrate twice, and keeps the lines.
    HistoryStore again(dbPath());
    QVERIFY2(again.isOpen(), qPrintable(again.errorString()));
    QCOMPARE(again.earningsData().value.lines.size(), 7);
    QCOMPARE(again.scans(Category::Art).value.size(), 2);
}

void TestHistorySales::worksOfTheLatestReadings()
{
    // The second schema's history: Art scanned on March 1 (Fox, Owl, Kite?ref=1) and March 3 (Fox
    // Renamed, Tide), Writing on March 2 (Poem).
    QVERIFY(QFile::copy(QFINDTESTDATA(TALLYWICK_FIXTURES "/history/schema-v2.sqlite"), dbPath()));
    QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::WriteOwner);
    HistoryStore store(dbPath());
    QVERIFY(store.isOpen());
    // Writes each work as address, title, item, views and a mark. The mark is "latest" when the
    // work's position is in inLatestScan, which holds positions in the list of works, not ids.
    const auto worksOf = [&store] {
        const Read<EarningsData> data = store.earningsData();
        QStringList out;
        for (qsizetype i = 0; i < data.value.works.size(); ++i) {
            const earnings::Work &w = data.value.works.at(i);
            out.append(QStringList {w.address, w.title, w.item, QString::number(w.views),
                data.value.inLatestScan.contains(i) ? u"latest"_s : QString()}
                           .join(u'|'));
        }
        return out;
    };
    const QString site = u"http://127.0.0.1/works/"_s;
    // Kite was read with ?ref=1: the address drops the query and the item keeps it. Owl and Kite
    // are missing from Art's second scan, so they keep their last readings without the mark. Poem
    // has the mark although its scan is older than Art's, as the latest scan is taken for each
    // category.
    QCOMPARE(worksOf(),
        (QStringList {site + u"1-fox/edit|Fox Renamed|"_s + site + u"1-fox/edit|120|latest"_s,
            site + u"2-owl/edit|Owl|"_s + site + u"2-owl/edit|5|"_s,
            site + u"3-kite/edit|Kite|"_s + site + u"3-kite/edit?ref=1|10|"_s,
            site + u"4-tide/edit|Tide|"_s + site + u"4-tide/edit|10|latest"_s,
            site + u"5-poem/edit|Poem|"_s + site + u"5-poem/edit|40|latest"_s}));

    // A later scan of another category that reads Owl (twice) and Kite: their latest readings are its
    // own (the first of the two), and Art's latest scan still counts for Fox and Tide.
    auto rows
        = rowsOf({{u"Owl on a Shirt"_s, u"x"_s, 7}, {u"Owl again"_s, u"x"_s, 8}, {u"Kite"_s, u"y"_s, 9}});
    // rowsOf() builds addresses with the port 8080, so these are replaced to hit the works of the
    // old history. The two Owl rows differ only in the query and so are readings of one work.
    rows[0][StatsTable::Item] = u"http://127.0.0.1/works/2-owl/edit?shirt=1"_s;
    rows[1][StatsTable::Item] = u"http://127.0.0.1/works/2-owl/edit"_s;
    rows[2][StatsTable::Item] = u"http://127.0.0.1/works/3-kite/edit"_s;
    QVERIFY(
        store.saveScan(Category::Clothing, QDateTime(QDate(2024, 3, 4), QTime(9, 0), Qt::UTC), rows, false)
            .ok);
    QCOMPARE(worksOf(),
        (QStringList {site + u"1-fox/edit|Fox Renamed|"_s + site + u"1-fox/edit|120|latest"_s,
            site + u"2-owl/edit|Owl on a Shirt|"_s + site + u"2-owl/edit?shirt=1|7|latest"_s,
            site + u"3-kite/edit|Kite|"_s + site + u"3-kite/edit|9|latest"_s,
            site + u"4-tide/edit|Tide|"_s + site + u"4-tide/edit|10|latest"_s,
            site + u"5-poem/edit|Poem|"_s + site + u"5-poem/edit|40|latest"_s}));

    // The next Art scan leaves Tide out: it is no longer in the latest scan of any category.
    QVERIFY(store
                .saveScan(Category::Art, QDateTime(QDate(2024, 3, 5), QTime(9, 0), Qt::UTC),
                    rowsOf({{u"Fox"_s, u"z"_s, 130}}), false)
                .ok);
    const QStringList last = worksOf();
    // The row called Fox has an address on port 8080, so it is a sixth work and not a reading of
    // 1-fox. A work is known by its address, not by its title.
    QCOMPARE(last.size(), 6);
    QCOMPARE(last.at(3), site + u"4-tide/edit|Tide|"_s + site + u"4-tide/edit|10|"_s);
    QCOMPARE(last.at(5), itemOf(u"z"_s) + u"|Fox|"_s + itemOf(u"z"_s) + u"|130|latest"_s);
}

// Guards against a search for the latest readings that looks only at recent scans or at a limited
// number of rows.
void TestHistorySales::workGoneLongAgo()
{
    // A work read twice by the first scan and by no scan since, behind many readings of others: its
    // reading is found all the same, and it is the first of the two.
    HistoryStore store(dbPath());
    QList<Listed> others;
    for (int i = 0; i < 600; ++i)
        others.append({u"Work %1"_s.arg(i), QString::number(i), i});
    QVERIFY(store
                .saveScan(Category::Writing, at(0),
                    rowsOf(QList<Listed> {{u"Gone"_s, u"gone"_s, 5}, {u"Gone read again"_s, u"gone"_s, 6}}
                        + others),
                    false)
                .ok);
    // Odd days are Art and even days are Writing, so the latest scans are those of day 5 and day
    // 4. Neither contains the work called Gone. Only the first of the others changes its views, to
    // 500 on the last day.
    for (int day = 1; day <= 5; ++day) {
        others[0].views = day * 100;
        QVERIFY(
            store.saveScan(day % 2 ? Category::Art : Category::Writing, at(day), rowsOf(others), false).ok);
    }
    const Read<EarningsData> data = store.earningsData();
    QVERIFY2(data.ok, qPrintable(data.errorString));
    // 600 others and one more: the two readings of Gone share an address and count as one work.
    QCOMPARE(data.value.works.size(), 601);
    QCOMPARE(data.value.works.at(0).address, itemOf(u"gone"_s));
    QCOMPARE(data.value.works.at(0).title, u"Gone"_s);
    QCOMPARE(data.value.works.at(0).views, 5);
    // 5 * 100, the views from the scan of day 5. An older reading would show 400 or less.
    QCOMPARE(data.value.works.at(1).views, 500);
    // Gone is in no latest scan; the others are in both.
    QCOMPARE(data.value.inLatestScan.size(), 600);
    QCOMPARE(data.value.inLatestScan.constFirst(), 1);
}

void TestHistorySales::fullDiskKeepsEarlierReports()
{
    // A report too large for the room left: it is refused with the history's reason, and the
    // history is as it was.
    const QString big = m_dir->filePath(u"big.csv"_s);
    {
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(
            "Order Date,Ship Date,Work,Order #,Product,Fulfilment Country,Destination Country,Destination "
            "State,Status,Quantity,Retail Price (USD),Manufacturing Price (USD),Artist Margin (USD)\n");
        for (int i = 0; i < 20000; ++i)
            f.write(" 3 Aug 23,N/A,A long title of work number " + QByteArray::number(i)
                + ",5,Sticker,United States,Australia,none,paid,1,2.00,1.00,0.50\n");
    }
    {
        HistoryStore store(dbPath());
        QVERIFY(session::importSalesReport(store, fixture(u"sales-2023-07-to-12.csv"_s)).ok);
        const qint64 room
            = std::max(QFileInfo(dbPath() + u"-wal"_s).size(), QFileInfo(dbPath()).size()) + 8192;
        FileSizeLimit limit {rlim_t(room)};
        if (!limit.active())
            QSKIP("The file size limit cannot be set here");
        const SalesImportResult r = session::importSalesReport(store, big);
        QVERIFY(!r.ok);
        QCOMPARE(r.errorLine, 0);
        QVERIFY2(r.errorString.contains(dbPath()), qPrintable(r.errorString));
        QVERIFY2(r.message().startsWith(u"big.csv: not imported, nothing of it was kept: "_s),
            qPrintable(r.message()));
        QCOMPARE(store.earningsData().value.lines.size(), 7);
    }
    HistoryStore store(dbPath());
    QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
    QSqlQuery q(QSqlDatabase::database(store.connectionName()));
    QVERIFY(q.exec(u"PRAGMA integrity_check"_s) && q.next());
    QCOMPARE(q.value(0).toString(), u"ok"_s);
    q.finish();
    QCOMPARE(countOf(store, u"sales_lines"_s), 7);
    QCOMPARE(countOf(store, u"sales_reports"_s), 1);
    // With room again, the report goes in.
    QCOMPARE(session::importSalesReport(store, big).counts, (earnings::MergeCounts {20000, 0, 0}));
}

void TestHistorySales::historyOff()
{
    // A folder where the history file should be: the store is off, and says why on every call.
    QVERIFY(QDir().mkpath(dbPath()));
    HistoryStore store(dbPath());
    QVERIFY(!store.isOpen());
    const QList<SalesImportResult> results
        = session::importSalesReports(store, {fixture(u"sales-aud.csv"_s)});
    QCOMPARE(results.size(), 1);
    QVERIFY(!results.at(0).ok);
    QCOMPARE(results.at(0).errorString, store.errorString());
    const Read<EarningsData> data = store.earningsData();
    QVERIFY(!data.ok);
    QCOMPARE(data.errorString, store.errorString());
}

// The guiless main gives the tests a QCoreApplication, so they run without a display. The class
// has Q_OBJECT in a source file and not in a header, which is why the moc output is included after
// it.
QTEST_GUILESS_MAIN(TestHistorySales)
#include "tst_historysales.moc"
