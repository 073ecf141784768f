// SPDX-License-Identifier: MIT
// How the history keeps scans: a reading only where a work changed, a list of places per scan, the
// move of files of the older form into it, and every scan read back as it was saved.
#include "history/historystore.h"
#include "history/scans/savesteps.h"
#include "history/scans/worklist.h"
#include "history/store/filemove.h"
#include "oldhistory.h"
#include "text/numberformat.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace Qt::StringLiterals;
using namespace history;

namespace {

// Root of the made-up work addresses. row() builds the Item cells from it, and
// latestReadingPerWork() cuts it off again by its length to keep the expected texts short.
const QString kSite = u"http://127.0.0.1:8080"_s;

// Counts days from 1 May 2024, so at(4) is noon on 5 May. The time is UTC, so that neighbouring
// days are 86,400,000 ms apart whatever the time zone of the machine.
QDateTime at(int day, int hour = 12)
{
    return QDateTime(QDate(2024, 5, 1).addDays(day), QTime(hour, 0), Qt::UTC);
}

// Pads the numbers to a fixed width: row(1, "Fox", "1", pub, 1, 10) holds Seq "00001", Sales
// "0001", Views "0010" and an Item ending in /works/1/edit. Comments and favourites are the same
// in each row, so a test that needs others overwrites the cell afterwards. Columns not set here
// stay null.
StatsTable::Row row(qsizetype seq, const QString &title, const QString &id, const QString &saleable,
    qint64 sales, qint64 views, const QString &page = u"001"_s)
{
    StatsTable::Row r;
    r[StatsTable::Seq] = text::zeroPadded(seq, 5);
    r[StatsTable::Title] = title;
    r[StatsTable::Page] = page;
    r[StatsTable::Item] = kSite + u"/works/"_s + id + u"/edit"_s;
    r[StatsTable::Saleable] = saleable;
    r[StatsTable::Sales] = text::zeroPadded(sales, 4);
    r[StatsTable::Comments] = u"0001"_s;
    r[StatsTable::Favourtings] = u"0002"_s;
    r[StatsTable::Views] = text::zeroPadded(views, 4);
    return r;
}

// What the history gives back of a row: the cells it keeps, a cell nobody wrote as the empty text.
StatsTable::Row kept(const StatsTable::Row &r)
{
    // Columns outside the list below stay null here, and cells() writes null and empty alike, so a
    // scan read back must have nothing in them.
    StatsTable::Row out;
    for (int c :
        {StatsTable::Seq, StatsTable::Title, StatsTable::Page, StatsTable::Item, StatsTable::Saleable,
            StatsTable::Sales, StatsTable::Comments, StatsTable::Favourtings, StatsTable::Views})
        out[c] = r[c].isNull() ? u""_s : r[c];
    return out;
}

// Turns each row into one line of text, so that QCOMPARE on two lists can show the row that
// differs. Null and empty cells come out the same, which lets a saved null match the empty text
// read back.
QStringList cells(const QList<StatsTable::Row> &rows)
{
    QStringList out;
    for (const StatsTable::Row &r : rows) {
        QStringList c;
        for (const QString &cell : r)
            c.append(cell.isNull() ? u""_s : cell);
        out.append(c.join(u'|'));
    }
    return out;
}

// A work as a comparison sees it, made from the row that was saved.
WorkReading readingOf(const StatsTable::Row &r)
{
    // Uses the same helpers for addresses, availability and counts as the code under test, so a
    // comparison against this checks what was stored and not how a cell is parsed.
    WorkReading w;
    w.address = workAddress(r[StatsTable::Item]);
    w.title = r[StatsTable::Title];
    w.saleable = r[StatsTable::Saleable];
    w.isPrivate = isPrivateAvailability(r[StatsTable::Saleable]);
    w.sales = text::leadingCount(r[StatsTable::Sales]);
    w.comments = text::leadingCount(r[StatsTable::Comments]);
    w.favourites = text::leadingCount(r[StatsTable::Favourtings]);
    w.views = text::leadingCount(r[StatsTable::Views]);
    return w;
}

// Writes each reading as one line, so that lists of readings can be compared and a difference read
// in the test's output. Order counts: the same readings in another order do not match.
QStringList described(const QList<WorkReading> &readings)
{
    QStringList out;
    for (const WorkReading &w : readings)
        out.append(u"%1|%2|%3|%4|%5|%6|%7|%8"_s.arg(w.address, w.title, w.saleable)
                       .arg(w.isPrivate)
                       .arg(w.sales)
                       .arg(w.comments)
                       .arg(w.favourites)
                       .arg(w.views));
    return out;
}

// Keeps a missing number apart from zero: no value gives "-", while a difference of 0 gives "0".
QString optionalText(const std::optional<qint64> &v)
{
    return v ? QString::number(*v) : u"-"_s;
}

// Does the same for the rows of a comparison. Views per day are cut to four decimals, so that tiny
// rounding differences in the double do not fail a test, and the state goes in as its number.
QStringList described(const QList<ChangeRow> &rows)
{
    QStringList out;
    for (const ChangeRow &r : rows)
        out.append(u"%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11|%12"_s.arg(r.address, r.title)
                       .arg(r.sales)
                       .arg(r.comments)
                       .arg(r.favourites)
                       .arg(r.views)
                       .arg(optionalText(r.salesDelta), optionalText(r.commentsDelta),
                           optionalText(r.favouritesDelta), optionalText(r.viewsDelta))
                       .arg(r.viewsPerDay ? QString::number(*r.viewsPerDay, 'f', 4) : u"-"_s)
                       .arg(int(r.state)));
    return out;
}

// Asks over the store's own connection, so the store must be open and on this thread. A failed
// query gives -1, which no expected count equals, so it cannot pass for an empty table.
qint64 countOf(const HistoryStore &store, const QString &table)
{
    QSqlQuery q(QSqlDatabase::database(store.connectionName()));
    // The table names are the test's own constants.
    if (!q.exec(u"SELECT count(*) FROM "_s + table) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

// Makes an SQL text literal by doubling the quotes: Owl 'night' becomes 'Owl ''night'''. A null
// text becomes the empty literal and not NULL.
QString quoted(const QString &s)
{
    QString out = s;
    out.replace(u'\'', u"''"_s);
    return u"'"_s + out + u"'"_s;
}

// One scan as schema 2 held it: its row in `scans` and a reading per row read.
struct OldScan
{
    // The category as the file spells it, such as "art". It goes into the SQL without quoted(), so
    // it must hold no quote.
    QString category;
    QDateTime takenAt;
    bool includePrivate = false;
    QList<StatsTable::Row> rows;
};

// Writes the statements that fill an empty schema 2 file. Scan ids are the place in the list plus
// one, and the tests rely on that: scans.at(3) is scan 4. Works get ids in the order they are
// first met, and every category numbers its scans from 1.
QStringList schemaTwoInserts(const QList<OldScan> &scans)
{
    QStringList sql;
    QHash<QString, int> works;
    QHash<QString, int> numbers;
    for (qsizetype s = 0; s < scans.size(); ++s) {
        const OldScan &scan = scans.at(s);
        // Three totals for public works, then three for private ones: rows, views, sales. They
        // count rows and not works, so the second scan of oldScans(), which has Fox twice, puts 3,
        // 53 and 5 in one group: views 10 + 31 + 12, sales 1 + 3 + 1.
        qint64 totals[6] = {};
        for (const StatsTable::Row &r : scan.rows) {
            const WorkReading w = readingOf(r);
            const int k = w.isPrivate ? 3 : 0;
            totals[k] += 1;
            totals[k + 1] += w.views;
            totals[k + 2] += w.sales;
        }
        // A category not met before starts at 0 in the hash and is raised before use. The "art"
        // scans of oldScans() thus get numbers 1 to 5, which is why the next one saved after the
        // migration must be number 6.
        sql.append(u"INSERT INTO scans VALUES (%1, '%2', %3, %4, %5, %6, %7, %8, %9, %10, %11)"_s.arg(s + 1)
                       .arg(scan.category)
                       .arg(++numbers[scan.category])
                       .arg(scan.takenAt.toMSecsSinceEpoch())
                       .arg(int(scan.includePrivate))
                       .arg(totals[0])
                       .arg(totals[1])
                       .arg(totals[2])
                       .arg(totals[3])
                       .arg(totals[4])
                       .arg(totals[5]));
        for (qsizetype p = 0; p < scan.rows.size(); ++p) {
            const StatsTable::Row &r = scan.rows.at(p);
            const WorkReading w = readingOf(r);
            if (!works.contains(w.address)) {
                // The size is taken before the insert, so the first work gets id 1. After the
                // insert the size equals the new id, which the statement below uses.
                works.insert(w.address, int(works.size()) + 1);
                sql.append(u"INSERT INTO works VALUES (%1, %2)"_s.arg(works.size()).arg(quoted(w.address)));
            }
            // Each count goes in as a number and as the text of its cell, since "0010" or "1,234"
            // cannot be rebuilt from the number alone. The texts must hold no percent sign
            // followed by a digit, or a later arg() would fill it in. Positions within a scan
            // start at 0.
            sql.append(
                u"INSERT INTO readings VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12, %13, "
                "%14, %15, %16, %17)"_s.arg(s + 1)
                    .arg(p)
                    .arg(works.value(w.address))
                    .arg(quoted(r[StatsTable::Seq]), quoted(r[StatsTable::Title]),
                        quoted(r[StatsTable::Page]), quoted(r[StatsTable::Item]),
                        quoted(r[StatsTable::Saleable]))
                    .arg(int(w.isPrivate))
                    .arg(w.sales)
                    .arg(quoted(r[StatsTable::Sales]))
                    .arg(w.comments)
                    .arg(quoted(r[StatsTable::Comments]))
                    .arg(w.favourites)
                    .arg(quoted(r[StatsTable::Favourtings]))
                    .arg(w.views)
                    .arg(quoted(r[StatsTable::Views])));
        }
    }
    return sql;
}

// Several scans of two categories: unchanged, changed, renamed, gone and back, read twice, private,
// cells of every form, and two scans at one time.
QList<OldScan> oldScans()
{
    const QString pub = u"Available on 3 products"_s;
    const QString hidden = u"Not Visible"_s;
    // The tests count on this exact list: 3 + 3 + 1 + 3 + 3 + 0 + 1 = 14 rows in seven scans, with
    // ids 1 to 7 by place. A scan added, removed or moved changes the 14, the ids 2, 4 and 7 and
    // the scan number 6 expected further down.
    QList<OldScan> s;
    s.append({u"art"_s, at(0), true,
        {row(1, u"Fox"_s, u"1"_s, pub, 1, 10), row(2, u"Owl 'night'"_s, u"2"_s, hidden, 0, 5),
            row(3, u"Kite"_s, u"3"_s, pub, 2, 30, u"002"_s)}});
    // Here Owl is missing, Kite has changed, and Fox is listed twice with different views, 10 and
    // 12, so both rows must survive on their own.
    s.append({u"art"_s, at(1), false,
        {row(1, u"Fox"_s, u"1"_s, pub, 1, 10), row(2, u"Kite"_s, u"3"_s, pub, 3, 31, u"002"_s),
            row(3, u"Fox"_s, u"1"_s, pub, 1, 12, u"003"_s)}});
    s.append({u"writing"_s, at(1), false, {row(1, u"Poem"_s, u"9"_s, pub, 0, 1)}});
    // Fox has a new title at the same address, Owl is back with another availability, Kite is gone
    // and work 4 is new with an empty page cell.
    OldScan third {u"art"_s, at(2), true,
        {row(7, u"Fox at Dusk"_s, u"1"_s, pub, 1, 10), row(8, u"Owl 'night'"_s, u"2"_s, pub, 0, 6),
            row(9, u"Caf\u00e9, \"new\""_s, u"4"_s, pub, 0, 0, u""_s)}};
    // Cells that padding a number would not give back: a count with a comma, a Seq that is no
    // number and, on the next line, an address with a query. They have to return as the same text.
    third.rows[2][StatsTable::Views] = u"1,234"_s;
    third.rows[2][StatsTable::Seq] = u"x"_s;
    third.rows[1][StatsTable::Item] += u"?from=list"_s;
    s.append(third);
    // Has the same time and the same rows as the scan before it, so the time alone does not tell
    // the two apart.
    s.append({u"art"_s, at(2), true, third.rows});
    // A scan with no rows at all still has to be moved and read back as a scan, with an empty
    // list.
    s.append({u"art"_s, at(3), false, {}});
    s.append({u"writing"_s, at(4), false, {row(1, u"Poem"_s, u"9"_s, pub, 0, 1)}});
    return s;
}

} // namespace

// Qt Test runs the private slots as tests, taking the rows of a test from the slot of the same
// name ending in _data. Each test builds its own file, so none depends on what another left
// behind.
class TestHistoryStorage : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void workListRoundTrip_data();
    void workListRoundTrip();
    void damagedWorkListDoesNotDecode();

    void nothingChangedAddsNoReading();
    void scanSavedBeforeALaterOne();
    void readingTheFileDoesNotHoldFails();
    void oneMissingRowAmongManyFails_data();
    void oneMissingRowAmongManyFails();
    void latestReadingPerWork();
    void textsReadBackAsSaved_data();
    void textsReadBackAsSaved();
    void fingerprintDigestIsSha256_data();
    void fingerprintDigestIsSha256();

    void migrationFromSchemaTwo();
    void moveTruncatesItsLog();
    void cutMoveIsClearedAway();
    void nearlyFullDisk_data();
    void nearlyFullDisk();
    void failedMigrationKeepsTheFileAndItsCopy();
    void oneMoveAtATime();

    void randomDays_data();
    void randomDays();

private:
    // Replaced by init() before each test and each data row. The old directory is deleted with its
    // object, along with the history, its log, locks and copies, so a test must have closed its
    // stores by the time it returns.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Gives only the name; the file exists once a store or runOn() has made it. The names of the
    // log, the lock and the copy are this path with an ending added.
    QString dbPath() const { return m_dir->filePath(u"history.sqlite"_s); }
};

// A failed check here makes Qt Test skip the test itself, so the tests may use m_dir without
// looking at it.
void TestHistoryStorage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestHistoryStorage::workListRoundTrip_data()
{
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<QStringList>("seqs");
    QTest::addColumn<QStringList>("pages");

    QTest::newRow("none") << QList<qint64> {} << QStringList {} << QStringList {};
    QTest::newRow("a scan as read") << QList<qint64> {1, 2, 3, 4}
                                    << QStringList {u"00001"_s, u"00002"_s, u"00003"_s, u"00004"_s}
                                    << QStringList {u"001"_s, u"001"_s, u"002"_s, u"002"_s};
    // The first id does not fit in 32 bits, and the steps between ids are negative, zero and
    // positive, so the encoder cannot count on ids that grow.
    QTest::newRow("ids going back and far") << QList<qint64> {900000000000, 5, 5, 1, 70000}
                                            << QStringList {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}
                                            << QStringList {u"1"_s, u"1"_s, u"1"_s, u"1"_s, u"1"_s};
    // The pages are all the number 3 written in different widths, and the Seq cells jump, repeat
    // and go back. The number alone is not enough: "03" must not come back as "3" or "003".
    QTest::newRow("gaps, widths and the same number twice")
        << QList<qint64> {1, 2, 3, 4, 5, 6}
        << QStringList {u"00007"_s, u"00009"_s, u"99"_s, u"100"_s, u"100"_s, u"0"_s}
        << QStringList {u"003"_s, u"03"_s, u"3"_s, u"3"_s, u"0003"_s, u"003"_s};
    // Texts that a lenient number parser could change, such as " 1", beside one of 19 digits and a
    // lone surrogate, which is not valid UTF-16 and would be lost on a way through UTF-8.
    QTest::newRow("texts that are no numbers")
        << QList<qint64> {3, 2, 1, 4} << QStringList {u""_s, u"x"_s, u" 1"_s, u"1234567890123456789"_s}
        << QStringList {u""_s, u""_s, u"Caf\u00e9"_s, QString(QChar(0xD800)) + u"a"_s};
}

void TestHistoryStorage::workListRoundTrip()
{
    QFETCH(QList<qint64>, ids);
    QFETCH(QStringList, seqs);
    QFETCH(QStringList, pages);
    layout::WorkListEncoder encoder;
    for (qsizetype i = 0; i < ids.size(); ++i)
        encoder.add(ids.at(i), seqs.at(i), pages.at(i));
    const QByteArray blob = encoder.finish();
    const std::optional<layout::WorkList> list = layout::decodeWorkList(blob);
    QVERIFY(list);
    QCOMPARE(list->readingIds, ids);
    QCOMPARE(list->seqs, seqs);
    QCOMPARE(list->pages, pages);
    // The ids can also be read without the texts, and have to agree with the full decoding.
    QCOMPARE(layout::readingIdsOf(blob), std::optional<QList<qint64>>(ids));
    if (!ids.isEmpty()) {
        // The wanted ids are handed over in sorted order; a single id is sorted by itself. The
        // last id of the list is the one looked for, so the search has to pass over the others.
        QList<qint64> sorted = {ids.constLast()};
        QCOMPARE(layout::firstShownOf(blob, sorted), std::optional<qint64>(ids.constLast()));
    }
    // No wanted id in a list that can be read gives 0, also for the list of no rows. No value at
    // all is kept for a list that cannot be read, as damagedWorkListDoesNotDecode() checks.
    QCOMPARE(layout::firstShownOf(blob, {-7}), std::optional<qint64>(0));
}

void TestHistoryStorage::damagedWorkListDoesNotDecode()
{
    // Every seventh page is a padded number and the others are text, so the list holds both forms
    // and changes between them many times. That gives the cuts below many different places to
    // fall.
    layout::WorkListEncoder encoder;
    for (int i = 0; i < 300; ++i)
        encoder.add(
            i * 3 + 1, text::zeroPadded(i + 1, 5), i % 7 ? u"Caf\u00e9"_s : text::zeroPadded(i / 25, 3));
    const QByteArray blob = encoder.finish();
    QVERIFY(layout::decodeWorkList(blob));
    // Cut anywhere, or with bytes after it, a list is not taken for a shorter or another one.
    for (qsizetype n = 0; n < blob.size(); ++n)
        QVERIFY2(!layout::decodeWorkList(blob.left(n)), qPrintable(QString::number(n)));
    // One zero byte too many is enough to refuse the list, so the decoder has to check that it
    // used up the whole blob.
    QVERIFY(!layout::decodeWorkList(QByteArray(blob + '\0')));
    QByteArray otherFormat = blob;
    // The first byte tells the format. With an unknown one all three readers must give no value,
    // even though the rest of the bytes are unchanged.
    otherFormat[0] = 9;
    QVERIFY(!layout::decodeWorkList(otherFormat));
    QVERIFY(!layout::readingIdsOf(otherFormat));
    QVERIFY(!layout::firstShownOf(otherFormat, {1}));
}

void TestHistoryStorage::nothingChangedAddsNoReading()
{
    HistoryStore store(dbPath());
    QList<StatsTable::Row> rows;
    for (int i = 0; i < 200; ++i)
        rows.append(row(i + 1, u"Work %1"_s.arg(i), QString::number(i), u"Visible"_s, i % 3, i * 10,
            text::zeroPadded(i / 25 + 1, 3)));
    QVERIFY(store.saveScan(Category::Art, at(0), rows, false).ok);
    QCOMPARE(countOf(store, u"readings"_s), 200);
    const SaveResult same = store.saveScan(Category::Art, at(1), rows, false);
    QVERIFY(same.ok);
    QCOMPARE(countOf(store, u"readings"_s), 200);
    // Both scans show the same readings at the same Seq and page, so they share one list as well.
    QCOMPARE(countOf(store, u"work_lists"_s), 1);
    // A work that changed is written again; one that moved up a place is not.
    QList<StatsTable::Row> next = rows;
    // Changed before the first row is taken out, so this is still the sixth work, whose views go
    // from "0050" to "9999".
    next[5][StatsTable::Views] = u"9999"_s;
    next.removeAt(0);
    for (qsizetype i = 0; i < next.size(); ++i)
        next[i][StatsTable::Seq] = text::zeroPadded(i + 1, 5);
    const SaveResult changed = store.saveScan(Category::Art, at(2), next, false);
    QVERIFY(changed.ok);
    // One more than before, for the work with new views. The other 198 works only have a new Seq,
    // which is kept in the scan's list and not in the reading.
    QCOMPARE(countOf(store, u"readings"_s), 201);
    QCOMPARE(cells(store.scanRows(changed.scan.id).value), cells(next));
    QCOMPARE(cells(store.scanRows(same.scan.id).value), cells(rows));
    // Another category does not share readings with this one.
    QVERIFY(store.saveScan(Category::Clothing, at(2), rows, false).ok);
    // The 201 readings of Art plus 200 new ones, although the rows are the same as those of the
    // first Art scan.
    QCOMPARE(countOf(store, u"readings"_s), 401);
}

void TestHistoryStorage::scanSavedBeforeALaterOne()
{
    HistoryStore store(dbPath());
    const QString pub = u"Visible"_s;
    const QList<StatsTable::Row> a = {row(1, u"A"_s, u"1"_s, pub, 1, 10), row(2, u"B"_s, u"2"_s, pub, 0, 3)};
    const QList<StatsTable::Row> b = {row(1, u"A"_s, u"1"_s, pub, 2, 20), row(2, u"B"_s, u"2"_s, pub, 0, 3)};
    // The results are checked together further down, once all three scans are saved.
    const SaveResult first = store.saveScan(Category::Art, at(0), a, false);
    const SaveResult last = store.saveScan(Category::Art, at(2), a, false);
    QCOMPARE(countOf(store, u"readings"_s), 2);
    // An export of a day between them: the later scan now differs from the one before it in A.
    const SaveResult between = store.saveScan(Category::Art, at(1), b, false);
    QVERIFY(first.ok && last.ok && between.ok);
    // The scan between adds a reading for A with 20 views and shares B. The last scan then needs a
    // reading of its own for A with 10 views, as the one before it now says 20: 2 + 1 + 1 = 4.
    QCOMPARE(countOf(store, u"readings"_s), 4);
    QCOMPARE(cells(store.scanRows(first.scan.id).value), cells(a));
    QCOMPARE(cells(store.scanRows(between.scan.id).value), cells(b));
    QCOMPARE(cells(store.scanRows(last.scan.id).value), cells(a));
    const Comparison c = store.compareWithPrevious(last.scan.id, false);
    QVERIFY(c.ok);
    QCOMPARE(c.earlier.id, between.scan.id);
    // The last scan is compared with the one dated before it, not the one saved before it: 10 - 20
    // = -10. Against the first scan the difference would be 0.
    QCOMPARE(c.rows.constFirst().viewsDelta, std::optional<qint64>(-10));
    const QList<WorkPoint> series = store.workSeries(Category::Art, kSite + u"/works/1/edit"_s, false).value;
    QCOMPARE(series.size(), 3);
    // The series follows the dates of the scans, so the one saved last stands in the middle.
    QCOMPARE(series.at(0).views, 10);
    QCOMPARE(series.at(1).views, 20);
    QCOMPARE(series.at(2).views, 10);
}

void TestHistoryStorage::readingTheFileDoesNotHoldFails()
{
    qint64 first = 0, second = 0;
    {
        // The block closes this store before the rows are deleted over another connection, and the
        // store opened afterwards has to take everything from the file.
        HistoryStore store(dbPath());
        QList<StatsTable::Row> rows = {row(1, u"A"_s, u"1"_s, u"Visible"_s, 1, 10)};
        first = store.saveScan(Category::Art, at(0), rows, false).scan.id;
        second = store.saveScan(Category::Art, at(1), rows, false).scan.id;
    }
    QVERIFY(oldhistory::runOn(dbPath(), {u"DELETE FROM readings"_s}));
    HistoryStore store(dbPath());
    QVERIFY(store.isOpen());
    // The scan and its list are still there, but the readings the list names are not. An empty
    // list with ok set would look like a scan that found nothing.
    const Read<QList<WorkReading>> read = store.readings(second);
    QVERIFY(!read.ok);
    QVERIFY2(read.errorString.contains(u"is damaged"_s), qPrintable(read.errorString));
    QVERIFY(!store.scanRows(first).ok);
    // Never "every work is gone".
    QVERIFY(!store.compare(first, second, false).ok);
}

void TestHistoryStorage::oneMissingRowAmongManyFails_data()
{
    // The statements rely on a new file, where the 300 readings and the 300 works get the ids 1 to
    // 300.
    QTest::addColumn<QString>("statement");
    // Rows in the middle of a long run of ids, and at either end of it.
    QTest::newRow("a reading") << u"DELETE FROM readings WHERE id = 150"_s;
    QTest::newRow("the first reading") << u"DELETE FROM readings WHERE id = 1"_s;
    QTest::newRow("the last reading") << u"DELETE FROM readings WHERE id = 300"_s;
    QTest::newRow("a work") << u"DELETE FROM works WHERE id = 150"_s;
    QTest::newRow("the last work") << u"DELETE FROM works WHERE id = 300"_s;
    // The reading is there but points to a work that is not, so a join of the two tables would
    // quietly drop it. It has to count as damage too.
    QTest::newRow("a reading of no work") << u"UPDATE readings SET work_id = 0 WHERE id = 150"_s;
}

// Many readings are read together; one missing among them is damage, not a work gone.
void TestHistoryStorage::oneMissingRowAmongManyFails()
{
    QFETCH(QString, statement);
    qint64 first = 0, second = 0;
    {
        HistoryStore store(dbPath());
        QList<StatsTable::Row> rows;
        for (int i = 0; i < 300; ++i)
            rows.append(row(i + 1, u"Work %1"_s.arg(i), QString::number(i), u"Visible"_s, i % 3, i));
        first = store.saveScan(Category::Art, at(0), rows, false).scan.id;
        second = store.saveScan(Category::Art, at(1), rows, false).scan.id;
        QCOMPARE(countOf(store, u"readings"_s), 300);
    }
    // SQLite checks foreign keys per connection, so the check is switched off in the same run as
    // the statement; with it on, deleting a work that readings still point to could be refused.
    QVERIFY(oldhistory::runOn(dbPath(), {u"PRAGMA foreign_keys = OFF"_s, statement}));
    HistoryStore store(dbPath());
    QVERIFY(store.isOpen());
    const Read<QList<WorkReading>> read = store.readings(second);
    QVERIFY(!read.ok);
    QVERIFY2(read.errorString.contains(u"is damaged"_s), qPrintable(read.errorString));
    QVERIFY(!store.scanRows(first).ok);
    QVERIFY(!store.compare(first, second, false).ok);
    // Both scans show the same 300 readings, so one damaged row concerns the latest readings too,
    // and the whole answer fails instead of coming back one work short.
    QVERIFY(!store.latestReadingPerWork().ok);
}

void TestHistoryStorage::latestReadingPerWork()
{
    HistoryStore store(dbPath());
    const QString pub = u"Visible"_s;
    store.saveScan(Category::Art, at(0),
        {row(1, u"Fox"_s, u"1"_s, pub, 0, 10), row(2, u"Gone"_s, u"2"_s, pub, 0, 7)}, false);
    store.saveScan(Category::Clothing, at(1), {row(1, u"Fox shirt"_s, u"1"_s, pub, 0, 11)}, false);
    // Work 1 is listed twice in this scan. The first row stands for it, so 12 views are expected
    // and not 99.
    store.saveScan(Category::Art, at(2),
        {row(1, u"Fox"_s, u"1"_s, pub, 0, 12), row(2, u"Fox again"_s, u"1"_s, pub, 0, 99),
            row(3, u"Kite"_s, u"3"_s, pub, 0, 3)},
        false);
    const Read<QList<LatestReading>> read = store.latestReadingPerWork();
    QVERIFY2(read.ok, qPrintable(read.errorString));
    QStringList got;
    for (const LatestReading &r : read.value)
        got.append(u"%1|%2|%3|%4|%5"_s.arg(r.address.mid(kSite.size()), r.title)
                       .arg(r.views)
                       .arg(categoryCaption(r.category))
                       .arg(r.inLatestScan));
    // Work 1 is taken from the newest scan that has it, over all categories, so the Clothing scan
    // of the day before loses to Art. Work 2 keeps its 7 views from the first scan but is marked
    // 0, as the latest Art scan no longer has it.
    QCOMPARE(got,
        (QStringList {u"/works/1/edit|Fox|12|Art|1"_s, u"/works/2/edit|Gone|7|Art|0"_s,
            u"/works/3/edit|Kite|3|Art|1"_s}));
    QCOMPARE(read.value.constFirst().item, kSite + u"/works/1/edit"_s);
}

void TestHistoryStorage::textsReadBackAsSaved_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("ascii") << u"The Golden Harbour"_s;
    QTest::newRow("latin") << u"Caf\u00e9 au lait"_s;
    // One character outside the basic plane, held as two UTF-16 units that must not be separated.
    QTest::newRow("pair") << u"Fox \U0001F98A"_s;
    QTest::newRow("cjk") << u"\u6D77\u306E\u591C"_s;
    // A text of three characters. Code that takes the nul for the end would give back "a".
    QTest::newRow("nul inside") << u"a"_s + QChar(u'\0') + u"b"_s;
    QTest::newRow("hangul") << u"\uD55C\uAE00"_s;
}

// Whatever a page gave, each read of the history gives back, and the same texts again are the same
// reading.
void TestHistoryStorage::textsReadBackAsSaved()
{
    QFETCH(QString, title);
    HistoryStore store(dbPath());
    // The text is used both as title and as availability, so one row sends it through two columns.
    QList<StatsTable::Row> rows
        = {row(1, title, u"1"_s, title, 0, 5), row(2, u"Plain"_s, u"2"_s, u"Visible"_s, 1, 6)};
    const SaveResult first = store.saveScan(Category::Art, at(0), rows, false);
    QVERIFY2(first.ok, qPrintable(first.errorString));
    const SaveResult second = store.saveScan(Category::Art, at(1), rows, false);
    QVERIFY2(second.ok, qPrintable(second.errorString));
    // Still the two readings of the first save: the texts of the second have to be recognised as
    // the same, or each odd text would add a reading with every scan.
    QCOMPARE(countOf(store, u"readings"_s), 2);
    QCOMPARE(cells(store.scanRows(second.scan.id).value), cells(rows));
    const Read<QList<WorkReading>> read = store.readings(second.scan.id);
    QVERIFY(read.ok);
    QCOMPARE(read.value.constFirst().title, title);
    QCOMPARE(read.value.constFirst().saleable, title);
    const Read<QList<LatestReading>> latest = store.latestReadingPerWork();
    QVERIFY(latest.ok);
    QCOMPARE(latest.value.constFirst().title, title);
    // Private works are included, so the row is there whatever the odd availability text is taken
    // for.
    const Comparison c = store.compare(first.scan.id, second.scan.id, true);
    QVERIFY(c.ok);
    QCOMPARE(c.rows.constFirst().title, title);
}

void TestHistoryStorage::fingerprintDigestIsSha256_data()
{
    // SHA-256 works on blocks of 64 bytes and ends the data with one byte and an eight-byte
    // length. 55 + 9 = 64 still fits in one block, 56 needs a second; 119 + 9 = 128 fits in two,
    // 120 needs a third.
    QTest::addColumn<int>("size");
    // Around the ends of a block and of the room for the length in the last one.
    for (const int size : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000})
        QTest::addRow("%d bytes", size) << size;
}

void TestHistoryStorage::fingerprintDigestIsSha256()
{
    QFETCH(int, size);
    QByteArray data(size, Qt::Uninitialized);
    // Each byte is set before use, so the uninitialised array is never read as it was. The value
    // depends on the index in two ways, so that blocks read twice or in the wrong order change the
    // digest.
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 131 + 7) ^ (i >> 3));
    QCOMPARE(save::sha256(data).toHex(), QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

void TestHistoryStorage::moveTruncatesItsLog()
{
    QString error;
    QVERIFY2(oldhistory::makeSchemaTwo(dbPath(), 20, 50, &error), qPrintable(error));
    // The store stays open while the log is looked at. SQLite removes the log when the last
    // connection closes, so after that the check would show nothing about the move.
    HistoryStore store(dbPath());
    QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
    // The move wrote every page through the log; at its end the log is empty, or gone.
    const QFileInfo log(dbPath() + u"-wal"_s);
    QVERIFY2(!log.exists() || log.size() == 0, qPrintable(QString::number(log.size())));
    QVERIFY(!QFile::exists(dbPath() + u".before-migration"_s));
}

void TestHistoryStorage::cutMoveIsClearedAway()
{
    {
        // Makes a file that is already in the present form. The next store then has nothing to
        // move, and must clear away the leavings all the same.
        HistoryStore current(dbPath());
        QVERIFY(current.isOpen());
    }
    // A program killed while it moved the file: its lock names a program that is gone.
    QProcess gone;
    gone.start(u"sleep"_s, {u"0.1"_s});
    QVERIFY(gone.waitForStarted());
    // Read while the process runs, because QProcess gives 0 once it has ended. A real process that
    // has come and gone gives an id that was in use and is now free.
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished());
    const QString lock = dbPath() + u".moving"_s;
    const QString part = dbPath() + u".before-migration.%1-tallywick-history-3.part"_s.arg(pid);
    // The lock is written in the lines QLockFile uses: process id, program, host and machine. Host
    // and machine are those of this computer, so that the id can be looked up and found to be
    // gone.
    const QList<QPair<QString, QByteArray>> left = {
        {lock,
            QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n'
                + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n'},
        {part, "half a copy"},
        {part + u"-journal"_s, "its journal"},
    };
    for (const auto &[name, content] : left) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    {
        HistoryStore store(dbPath());
        QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
    }
    for (const auto &[name, content] : left)
        QVERIFY2(!QFile::exists(name), qPrintable(name));

    // A lock a running program holds is left alone, and so is what it is making.
    QLockFile other(lock);
    QVERIFY(other.lock());
    {
        QFile f(part);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    {
        // Opening must work while another program holds the lock, since this file needs no move.
        HistoryStore store(dbPath());
        QVERIFY(store.isOpen());
    }
    QVERIFY(QFile::exists(part));
    QVERIFY(QFile::exists(lock));
}

void TestHistoryStorage::nearlyFullDisk_data()
{
    QTest::addColumn<qint64>("free");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("told");

    // One MB in bytes, 1,048,576. It is 64 bits wide because 50000 of them do not fit in 32.
    const qint64 mb = qint64(1) << 20;
    QTest::newRow("room") << 50000 * mb << 100000 * mb << false;
    QTest::newRow("5% free of a large disk") << 5000 * mb << 100000 * mb << false;
    // Either limit is enough for a note. 4999 of 100000 MB is under 5% though far above 100 MB,
    // and 99 of 1000 MB is 9.9% but under 100 MB. Exactly 5% and exactly 100 MB bring no note.
    QTest::newRow("under 5% free") << 4999 * mb << 100000 * mb << true;
    QTest::newRow("100 MB free of a small disk") << 100 * mb << 1000 * mb << false;
    QTest::newRow("under 100 MB free") << 99 * mb << 1000 * mb << true;
    QTest::newRow("nothing free") << qint64(0) << 1000 * mb << true;
    // A disk whose size is not known is given as -1 and must not be taken for a full one.
    QTest::newRow("unknown disk") << qint64(-1) << qint64(-1) << false;
}

void TestHistoryStorage::nearlyFullDisk()
{
    QFETCH(qint64, free);
    QFETCH(qint64, total);
    QFETCH(bool, told);
    // The sizes are handed in, so no disk has to be filled for this, and the path is only used in
    // the text.
    const QString note = nearlyFullNote(u"/h/history.sqlite"_s, free, total);
    QCOMPARE(!note.isEmpty(), told);
    if (told) {
        // The note gives whole MB: shifting by 20 turns the bytes back into the numbers of the
        // data rows, such as 4999 of 100000.
        QCOMPARE(note,
            u"The history file /h/history.sqlite was brought to schema %1, and its disk is nearly full: "
            "%2 MB free of %3 MB. Free some room on it before the next scans."_s
                .arg(HistoryStore::kSchemaVersion)
                .arg(free >> 20)
                .arg(total >> 20));
    }
}

void TestHistoryStorage::migrationFromSchemaTwo()
{
    const QList<OldScan> scans = oldScans();
    QString error;
    QVERIFY2(oldhistory::runOn(dbPath(), oldhistory::schemaTwo() + schemaTwoInserts(scans), &error),
        qPrintable(error));
    // An import, so the check of files already imported still finds it.
    QVERIFY(oldhistory::runOn(
        dbPath(), {u"INSERT INTO imports VALUES (7, 'abc', 'writing-2024-05-05.csv', 0)"_s}));

    HistoryStore store(dbPath());
    QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
    QSqlQuery q(QSqlDatabase::database(store.connectionName()));
    QVERIFY(q.exec(u"PRAGMA user_version"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), HistoryStore::kSchemaVersion);
    // Ends the query, so that it does not stay open as a reader while the next one runs on the
    // same connection.
    q.finish();
    QVERIFY(q.exec(u"PRAGMA integrity_check"_s) && q.next());
    QCOMPARE(q.value(0).toString(), u"ok"_s);
    q.finish();
    // The copy went once the migration was on the disk.
    QVERIFY(!QFile::exists(dbPath() + u".before-migration"_s));
    // Fewer readings than rows: the unchanged ones are shown again, not written again.
    QVERIFY(countOf(store, u"readings"_s) < 14);

    // The move has to keep the scan ids, so each old scan is looked up by its place plus one, as
    // schemaTwoInserts() numbered it.
    for (qsizetype s = 0; s < scans.size(); ++s) {
        const qint64 id = s + 1;
        QList<StatsTable::Row> expected;
        QList<WorkReading> readings;
        for (const StatsTable::Row &r : scans.at(s).rows) {
            expected.append(kept(r));
            readings.append(readingOf(r));
        }
        const Read<QList<StatsTable::Row>> rows = store.scanRows(id);
        QVERIFY2(rows.ok, qPrintable(rows.errorString));
        QCOMPARE(cells(rows.value), cells(expected));
        QCOMPARE(described(store.readings(id).value), described(readings));
        QCOMPARE(store.scan(id).value->takenAt, scans.at(s).takenAt);
    }
    // Scan 7 is the second "writing" scan, taken at at(4), the 5 May 2024 in the name of the
    // imported file.
    QCOMPARE(store.scan(7).value->importedFrom, u"writing-2024-05-05.csv"_s);
    const Comparison c = store.compare(2, 4, true);
    QVERIFY(c.ok);
    // The expected rows are worked out from the old rows without the file. Scan 2 was taken
    // without private works and scan 4 with them, hence false and true in the scope, and the two
    // lie one day apart.
    QCOMPARE(described(c.rows),
        described(compareReadings({readingOf(scans.at(1).rows.at(0)), readingOf(scans.at(1).rows.at(1)),
                                      readingOf(scans.at(1).rows.at(2))},
            {readingOf(scans.at(3).rows.at(0)), readingOf(scans.at(3).rows.at(1)),
                readingOf(scans.at(3).rows.at(2))},
            at(2).toMSecsSinceEpoch() - at(1).toMSecsSinceEpoch(), CompareScope {true, false, true})));
    // One point each from scans 1, 2, 4 and 5. Scan 2 lists the work twice but gives one point,
    // and scan 6 has no rows.
    QCOMPARE(store.workSeries(Category::Art, kSite + u"/works/1/edit"_s, true).value.size(), 4);

    // It takes new scans, and a scan's own export is known as already in the history.
    const SaveResult saved = store.saveScan(Category::Art, at(5), scans.at(0).rows, true);
    QVERIFY2(saved.ok, qPrintable(saved.errorString));
    QCOMPARE(saved.scan.number, 6);
    QCOMPARE(cells(store.scanRows(saved.scan.id).value), cells(scans.at(0).rows));
}

void TestHistoryStorage::failedMigrationKeepsTheFileAndItsCopy()
{
    const QList<OldScan> scans = oldScans();
    // A table in the way of the new form: the migration cannot finish.
    QVERIFY(oldhistory::runOn(dbPath(),
        oldhistory::schemaTwo() + schemaTwoInserts(scans) + QStringList {u"CREATE TABLE work_lists (x)"_s}));
    const QString copy = dbPath() + u".before-migration"_s;
    QString message;
    {
        // The block closes the store before the file and its copy are opened below.
        HistoryStore store(dbPath());
        QVERIFY(!store.isOpen());
        message = store.errorString();
        // Asking a store that did not open must fail, so that a caller does not take it for a
        // history without scans.
        QVERIFY(!store.scans(Category::Art).ok);
    }
    QVERIFY2(message.contains(u"could not be brought to schema"_s), qPrintable(message));
    QVERIFY2(message.contains(u"The file is kept as it is"_s), qPrintable(message));
    QVERIFY2(message.contains(copy), qPrintable(message));
    // The file is as it was, and so is its copy.
    for (const QString &path : {dbPath(), copy}) {
        // Both files are opened directly, since a HistoryStore would try to move them again.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"reader"_s);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(u"PRAGMA user_version"_s) && q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        q.finish();
        QVERIFY(q.exec(u"SELECT count(*) FROM readings"_s) && q.next());
        // All 14 rows of oldScans(), so none of the half-done move was kept.
        QCOMPARE(q.value(0).toInt(), 14);
        q.finish();
        QVERIFY(q.exec(u"SELECT count(*) FROM scans"_s) && q.next());
        QCOMPARE(q.value(0).toInt(), scans.size());
        q.finish();
        db.close();
        // The handle has to let go of the connection before it is removed, otherwise Qt warns that
        // it is still in use. The name must be free again for the second of the two files.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"reader"_s);
    }
    // Once the way is clear it migrates, and the copy goes.
    QVERIFY(oldhistory::runOn(dbPath(), {u"DROP TABLE work_lists"_s}));
    HistoryStore store(dbPath());
    QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
    // The scan with the odd cells is checked, as a second attempt after a failed one must lose no
    // more than a first.
    QCOMPARE(cells(store.scanRows(4).value), cells(scans.at(3).rows));
    QVERIFY(!QFile::exists(copy));
}

// Two programs opening one older file: the second waits while the first moves it, makes no copy of
// its own, and then finds the file moved. What a move cut off while copying left beside it goes.
void TestHistoryStorage::oneMoveAtATime()
{
    const QList<OldScan> scans = oldScans();
    QVERIFY(oldhistory::runOn(dbPath(), oldhistory::schemaTwo() + schemaTwoInserts(scans)));
    const QString copy = dbPath() + u".before-migration"_s;
    const QString leftover = copy + u".4242-tallywick-history-7.part"_s;
    {
        // The block closes the file, so its content is on the disk before the other thread looks
        // at the directory.
        QFile part(leftover);
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write("half a copy");
    }
    QLockFile other(dbPath() + u".moving"_s);
    QVERIFY(other.lock());
    // Written by the other thread while this one reads it, so it is atomic. The error text is a
    // plain string and is read only after wait() has returned.
    QAtomicInteger<int> done = 0;
    QString error;
    // A store belongs to the thread it was opened on, and is closed there.
    std::unique_ptr<QThread> second(QThread::create([&] {
        {
            HistoryStore store(dbPath());
            if (!store.isOpen())
                error = store.errorString();
        }
        // Set after the inner block, so 1 means the store was opened and closed again.
        done = 1;
    }));
    second->start();
    // Gives the other thread time to reach the lock. It then has to be waiting still, without a
    // copy of its own, and the leftover must be untouched, as it could belong to the holder of the
    // lock.
    QTest::qWait(300);
    QCOMPARE(done.loadRelaxed(), 0);
    QVERIFY(!QFile::exists(copy));
    QVERIFY(QFile::exists(leftover));
    other.unlock();
    // Once the lock is free the other thread moves the file, so the copy, the leftover and the
    // lock itself must all be gone when it ends.
    QVERIFY(second->wait(30000));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!QFile::exists(leftover));
    QVERIFY(!QFile::exists(copy));
    QVERIFY(!QFile::exists(dbPath() + u".moving"_s));
    HistoryStore store(dbPath());
    QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
    QCOMPARE(cells(store.scanRows(4).value), cells(scans.at(3).rows));
}

void TestHistoryStorage::randomDays_data()
{
    QTest::addColumn<quint32>("seed");
    // Fixed seeds, named in the data row, so that a failing series can be run again exactly.
    for (const quint32 seed : {1U, 7U, 42U, 2024U, 65537U, 900001U})
        QTest::newRow(qPrintable(u"seed %1"_s.arg(seed))) << seed;
}

// Random day series: works appear, go, come back, change counts, titles, addresses and privacy, are
// read twice; scans of two categories, some dated before scans saved earlier. Every scan reads back as
// saved, and the comparisons, totals and series are those made from the saved rows.
void TestHistoryStorage::randomDays()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    // True for the draws below the limit: chance(10) for 0 to 9 out of 0 to 99. All draws come
    // from one generator, so a call added or moved changes everything after it for the same seed.
    const auto chance = [&](int percent) { return int(random.bounded(100)) < percent; };

    struct Saved
    {
        // What the test itself remembers of a scan. Everything expected later is made from this.
        qint64 id;
        Category category;
        QDateTime takenAt;
        QList<StatsTable::Row> rows;
    };
    QList<Saved> saved;
    struct Work
    {
        // The state of a work lasts from day to day. Only the id stays fixed; the texts, the
        // counts and whether it is listed may change.
        QString id, title, saleable;
        qint64 sales = 0, views = 0;
        bool listed = true;
    };
    QHash<int, QList<Work>> pools; // by category
    const Category categories[] = {Category::Art, Category::Writing};
    HistoryStore store(dbPath());
    QVERIFY(store.isOpen());
    for (int day = 0; day < 36; ++day) {
        const int c = int(random.bounded(2));
        QList<Work> &pool = pools[c];
        // Up to three new works a day. The ids start at 0 for Art and at 1000 for Writing, and 36
        // days give at most 108 works, so the two categories never share an address.
        for (int n = int(random.bounded(4)); n > 0; --n)
            pool.append({QString::number(c * 1000 + pool.size()), u"Work %1"_s.arg(pool.size()), u"Visible"_s,
                0, qint64(random.bounded(50))});
        QList<StatsTable::Row> rows;
        qsizetype page = 1;
        for (Work &w : pool) {
            // A work that is not listed keeps its title and counts, so it can come back unchanged
            // after a gap.
            if (chance(10))
                w.listed = !w.listed;
            if (!w.listed)
                continue;
            if (chance(30))
                w.views += random.bounded(20);
            if (chance(10))
                ++w.sales;
            if (chance(5))
                w.title += u" \u00e9"_s;
            if (chance(5))
                w.saleable = w.saleable == u"Visible"_s ? u"Not Visible"_s : u"Visible"_s;
            StatsTable::Row r = row(
                rows.size() + 1, w.title, w.id, w.saleable, w.sales, w.views, text::zeroPadded(page, 3));
            // Changes only the cell of this row and not the work, so the next scan has the plain
            // address again unless chance strikes once more.
            if (chance(3))
                r[StatsTable::Item] += u"?p=2"_s;
            // A count with a comma: 25 views become "1,025" and 7 become "1,07". The text must
            // come back as it is, whatever number is read from it.
            if (chance(3))
                r[StatsTable::Views] = u"1,0%1"_s.arg(w.views);
            // A null cell is expected back as empty text, which is what kept() makes of it.
            if (chance(2))
                r[StatsTable::Comments] = QString();
            rows.append(r);
            // The copy has the same Seq as its original, and the next work takes its Seq from the
            // number of rows: after a doubled row 3 comes 5. So the Seq cells have repeats and
            // gaps.
            if (chance(3)) {
                const StatsTable::Row twice = rows.constLast(); // read twice, as a listing that moved would
                rows.append(twice);
            }
            if (chance(20))
                ++page;
        }
        // Puts the highest Seq first, so the order of the rows can no longer be had by sorting the
        // Seq cells.
        if (chance(15) && rows.size() > 2)
            std::swap(rows[0], rows[rows.size() - 1]);
        // Some scans are dated before scans already saved: an export imported later, a second writer.
        const QDateTime takenAt
            = chance(20) ? at(int(random.bounded(day + 1)), int(random.bounded(24))) : at(day);
        // Drawn without regard to the rows, so a scan saved as having no private works may still
        // hold some.
        const bool box = chance(50);
        const SaveResult r = store.saveScan(categories[c], takenAt, rows, box);
        QVERIFY2(r.ok, qPrintable(r.errorString));
        saved.append({r.scan.id, categories[c], takenAt, rows});
    }

    // Read back in a store of its own: what is on the disk, not what the first one remembers.
    HistoryStore again(dbPath());
    for (const Saved &s : std::as_const(saved)) {
        QList<StatsTable::Row> expected;
        for (const StatsTable::Row &r : s.rows)
            expected.append(kept(r));
        // Checked once all scans are saved, since a scan dated earlier but saved later can change
        // which readings its successor needs.
        const Read<QList<StatsTable::Row>> rows = again.scanRows(s.id);
        QVERIFY2(rows.ok, qPrintable(rows.errorString));
        QCOMPARE(cells(rows.value), cells(expected));
    }
    for (const Category category : categories) {
        const QList<ScanInfo> scans = again.scans(category).value;
        // Holds pointers into saved, which must not change from here on.
        QHash<qint64, const Saved *> byId;
        for (const Saved &s : std::as_const(saved))
            byId.insert(s.id, &s);
        QList<WorkReading> before;
        // Points into the list of scans, which is const and outlives the loop. It is null for the
        // first scan, which has nothing to be compared with.
        const ScanInfo *earlier = nullptr;
        // The expected points for each address, without private works at index 0 and with them at
        // index 1.
        QHash<QString, QList<WorkPoint>> series[2];
        for (const ScanInfo &info : scans) {
            const Saved *s = byId.value(info.id);
            QVERIFY(s);
            QList<WorkReading> now;
            for (const StatsTable::Row &r : s->rows)
                now.append(readingOf(r));
            QCOMPARE(described(again.readings(info.id).value), described(now));
            // A work read twice in a scan gives one point to its series, from its first row.
            QSet<QString> seen;
            for (const WorkReading &w : std::as_const(now)) {
                if (seen.contains(w.address))
                    continue;
                seen.insert(w.address);
                for (int withPrivate = 0; withPrivate < 2; ++withPrivate) {
                    // A work that changes its availability has points in the series without
                    // private works only for the scans in which it was public.
                    if (withPrivate || !w.isPrivate)
                        series[withPrivate][w.address].append(
                            {info.id, info.takenAt, w.views, w.sales, w.comments, w.favourites});
                }
            }
            if (earlier) {
                for (const bool includePrivate : {false, true}) {
                    const Comparison c = again.compareWithPrevious(info.id, includePrivate);
                    QVERIFY2(c.ok, qPrintable(c.errorString));
                    QCOMPARE(c.earlier.id, earlier->id);
                    // Whether a scan knew of private works is taken from the scan itself, so a
                    // private work missing from a scan taken without them can be told from one
                    // that is gone.
                    const CompareScope scope {
                        includePrivate, earlier->knowsPrivateWorks(), info.knowsPrivateWorks()};
                    QCOMPARE(described(c.rows),
                        described(compareReadings(before, now,
                            info.takenAt.toMSecsSinceEpoch() - earlier->takenAt.toMSecsSinceEpoch(), scope)));
                }
            }
            // Both move on together: the readings in before always belong to the scan earlier
            // points to.
            before = now;
            earlier = &info;
        }
        for (int withPrivate = 0; withPrivate < 2; ++withPrivate) {
            for (auto it = series[withPrivate].cbegin(); it != series[withPrivate].cend(); ++it) {
                const Read<QList<WorkPoint>> read = again.workSeries(category, it.key(), withPrivate);
                QVERIFY2(read.ok, qPrintable(read.errorString));
                // Checked before the loop, so that the indexes below fit both lists.
                QCOMPARE(read.value.size(), it.value().size());
                for (qsizetype i = 0; i < read.value.size(); ++i) {
                    QCOMPARE(read.value.at(i).scanId, it.value().at(i).scanId);
                    QCOMPARE(read.value.at(i).views, it.value().at(i).views);
                    QCOMPARE(read.value.at(i).sales, it.value().at(i).sales);
                    QCOMPARE(read.value.at(i).comments, it.value().at(i).comments);
                }
            }
        }
        // The totals are each scan's own, from its rows.
        const QList<TotalsPoint> totals = again.totals(category, true).value;
        QCOMPARE(totals.size(), scans.size());
        for (qsizetype i = 0; i < scans.size(); ++i) {
            qint64 views = 0;
            // Goes over rows and not works, so a work read twice adds its views twice here, unlike
            // in its series.
            for (const StatsTable::Row &r : byId.value(scans.at(i).id)->rows) {
                const WorkReading w = readingOf(r);
                // The point itself says whether private works are counted in it, and the sum has
                // to follow that although private works were asked for.
                if (totals.at(i).withPrivate || !w.isPrivate)
                    views += w.views;
            }
            QCOMPARE(totals.at(i).views, views);
        }
    }
}

// Creates an application object without a user interface, which the waits, the process and the
// database drivers need, so the tests run without a display.
QTEST_GUILESS_MAIN(TestHistoryStorage)
#include "tst_historystorage.moc"
