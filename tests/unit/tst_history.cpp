// SPDX-License-Identifier: MIT
#include "app/changesmodel.h"
#include "history/historystore.h"
#include "outputs/changescsvwriter.h"
#include "text/numberformat.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "faildevice.h"
#include "filesizelimit.h"

#include <limits>
#include <linux/capability.h>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace history;

namespace {

// Checks the scan history from end to end: saving scans, reading them back, comparing two of them,
// totals, series and trends, the change table and its CSV. The tests describe works as plain
// values, turn them into table rows of text cells, save those through a store on a fresh file, and
// compare what comes back with hand-computed rows. A second group breaks the file, the disk or the
// permissions and expects a reason in words and unchanged data. The program can also run as its
// own child process, so that two processes write to one file at once.
const QString kSite = u"http://127.0.0.1:8080"_s;

// A work as a listing page gives it, before the finishing pass.
struct Work
{
    // Free text with no part in telling works apart: two works may share a title, and a work may
    // change its title between scans.
    QString title;
    QString id; // the address is built from it
    // The availability text decides whether a work is private: the tests use "Not Visible" for
    // private works, while "Visible" and "Available on ..." count as public.
    QString saleable = u"Available on 3 products"_s;
    // The tests fill this struct by position, so the order of the four counts matters: {..., 3, 1,
    // 5, 150} is 3 sales, 1 comment, 5 favourites and 150 views. Reordering them would silently
    // change the expected values.
    qint64 sales = 0, comments = 0, favourites = 0, views = 0;
};

// Turns a work into the text cells that a save takes in, so the tests also cover reading the
// numbers back out of text. Counts are filled to four digits and the sequence number to five: 150
// views become "0150". A longer number such as 10000 keeps its digits.
StatsTable::Row rowOf(const Work &w, qsizetype seq)
{
    StatsTable::Row r;
    r[StatsTable::Seq] = text::zeroPadded(seq, 5);
    r[StatsTable::Title] = w.title;
    r[StatsTable::Page] = u"001"_s;
    // The id is the one part of the address that varies, so works with equal ids are the same work
    // in every scan, whatever their titles.
    r[StatsTable::Item] = kSite + u"/works/"_s + w.id + u"/edit"_s;
    r[StatsTable::Saleable] = w.saleable;
    r[StatsTable::Sales] = text::zeroPadded(w.sales, 4);
    r[StatsTable::Comments] = text::zeroPadded(w.comments, 4);
    r[StatsTable::Favourtings] = text::zeroPadded(w.favourites, 4);
    r[StatsTable::Views] = text::zeroPadded(w.views, 4);
    return r;
}

// Numbers the rows from 1 in list order, so the first work gets the sequence cell "00001".
QList<StatsTable::Row> rowsOf(const QList<Work> &works)
{
    QList<StatsTable::Row> rows;
    for (qsizetype i = 0; i < works.size(); ++i)
        rows.append(rowOf(works.at(i), i + 1));
    return rows;
}

// Makes count distinct works whose sales equal the tag and whose views are ten times the index
// plus the tag. Work 2 with tag 4 has 4 sales, 2 favourites and 24 views. Two calls with different
// tags give the same addresses, so the works match up between scans and differ by the tags'
// difference.
QList<StatsTable::Row> manyRows(int count, int tag)
{
    QList<Work> works;
    for (int i = 0; i < count; ++i)
        works.append(
            {u"Work %1"_s.arg(i), QString::number(i), u"Available on 1 product"_s, tag, 0, i, i * 10 + tag});
    return rowsOf(works);
}

// Day 0 is 1 May 2024, at noon unless an hour is given. The times are in UTC, so no change of the
// clocks can alter a span and with it the views per day.
QDateTime at(int day, int hour = 12)
{
    return QDateTime(QDate(2024, 5, 1).addDays(day), QTime(hour, 0), Qt::UTC);
}

// A row of the changes as the table shows it, the cells joined by '|'; the address is left out here
// (the model's and the CSV's own tests read it).
QString shown(const ChangeRow &row)
{
    QStringList cells;
    // ColumnCount ends before the trend column, so a row gives eleven cells: title, sales and its
    // change, comments and its change, favourites and its change, views and its change, views per
    // day, state. A missing change is an empty cell and shows as two bars side by side.
    for (int c = 0; c < ChangesModel::ColumnCount; ++c) {
        if (c != ChangesModel::Item)
            cells.append(ChangesModel::cellText(row, c));
    }
    return cells.join(u'|');
}

// Keeps the order of the rows, so a comparison with an expected list checks the order as well as
// the contents.
QStringList shown(const QList<ChangeRow> &rows)
{
    QStringList out;
    for (const ChangeRow &r : rows)
        out.append(shown(r));
    return out;
}

// Counts through the store's own connection, so it sees what that store sees. A failed query gives
// -1, which no real count can be: a result of 0 therefore also proves that the table exists.
qint64 countOf(const HistoryStore &store, const QString &table)
{
    QSqlQuery q(QSqlDatabase::database(store.connectionName()));
    // The table names are the test's own constants.
    if (!q.exec(u"SELECT count(*) FROM "_s + table) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

// The child process of twoProcessesWriteAtOnce: saves `count` scans of `works` works each.
int runWriter(const QString &job)
{
    // The job is path;tag;scans;works, as twoProcessesWriteAtOnce puts it together. Any other
    // number of parts ends the child with code 2; code 3 means that the store did not open and
    // code 4 that a save failed.
    const QStringList parts = job.split(u';');
    if (parts.size() != 4)
        return 2;
    HistoryStore store(parts.at(0));
    if (!store.isOpen()) {
        // The reason goes to standard error, which the parent process prints when the exit code is
        // not 0.
        qWarning("%s", qPrintable(store.errorString()));
        return 3;
    }
    const int tag = parts.at(1).toInt();
    const int count = parts.at(2).toInt();
    const int works = parts.at(3).toInt();
    for (int i = 0; i < count; ++i) {
        // The tag is also the hour, so the two writers' scans have different times: on day i one
        // is dated midnight and the other one o'clock.
        if (!store.saveScan(Category::Art, at(i, tag), manyRows(works, tag), false).ok)
            return 4;
    }
    return 0;
}

// Root passes every permission check; without these capabilities (in this thread, for as long as it
// lives) it meets the modes of files and folders as any user does. Nothing changes for another user.
class WithoutFileOverride
{
public:
    // Lowers the three capabilities when running as root and remembers whether that worked.
    // Callers must ask active() before relying on file modes, since a refused system call leaves
    // root's powers as they were.
    WithoutFileOverride()
    {
        if (geteuid() != 0)
            return;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        // Version 3 of the interface spreads the capabilities over two 32-bit words. The three
        // cleared here have numbers below 32, so they are all in the first word and the second is
        // passed on unchanged.
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        // Only the effective set is lowered. The permitted set keeps the three bits, and without
        // them there the destructor could not raise them again.
        lowered[0].effective
            &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH) | (1U << CAP_FOWNER));
        m_lowered = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    // Gives back the saved sets. Capabilities belong to a thread, so the object must end in the
    // thread that made it.
    ~WithoutFileOverride()
    {
        if (m_lowered)
            syscall(SYS_capset, &m_header, m_saved);
    }
    // A copy would restore the capabilities a second time, perhaps while the first object is still
    // meant to hold them down.
    WithoutFileOverride(const WithoutFileOverride &) = delete;
    WithoutFileOverride &operator=(const WithoutFileOverride &) = delete;
    // Whether the file modes now hold for this thread.
    bool active() const { return geteuid() != 0 || m_lowered; }

private:
    // The 0 is the process id field and means the calling thread.
    __user_cap_header_struct m_header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] {};
    // Stays false when nothing was changed, so the destructor leaves the capabilities of other
    // users alone.
    bool m_lowered = false;
};

// Runs one statement on the file through a connection of its own, as another program would.
bool runElsewhere(const QString &path, const QString &sql)
{
    bool ok = false;
    {
        // The handle and the query live in this inner block because Qt wants no user of a
        // connection left when removeDatabase is called. Moving the removal inside would leave the
        // connection in use at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"elsewhere"_s);
        db.setDatabaseName(path);
        // The statement runs only if the file opened, so a false result covers both a failed open
        // and a failed statement.
        ok = db.open() && QSqlQuery(db).exec(sql);
        db.close();
    }
    QSqlDatabase::removeDatabase(u"elsewhere"_s);
    return ok;
}

// An unreadable file gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the slot of the same name. Tests share nothing but the temporary folder, which init()
// replaces, so their order does not matter.
class TestHistory : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void roundTrip();
    void countsReadAsTheRatioColumnsRead_data();
    void countsReadAsTheRatioColumnsRead();
    void numbersPerCategory();
    void workKeepsItsAddressWithoutQuery();

    void compare_data();
    void compare();
    void compareStoredScans();
    void compareWithPreviousNeedsAnEarlierScan();
    void viewsPerDayOverTheSpan();

    void viewsPerDayNeedsAnHour_data();
    void viewsPerDayNeedsAnHour();
    void scanWithoutPrivateWorks_data();
    void scanWithoutPrivateWorks();
    void totalsLeaveOutWhatAScanDoesNotKnow();
    void categorySeriesWithAndWithoutPrivate();
    void workSeries();
    void trendsOfTheLastScans();
    void trendLine_data();
    void trendLine();
    void trendsTallied();
    void sumsOfEveryCount();

    void migrationFromFirstSchema();
    void unreadableFileIsLeftAsItIs_data();
    void unreadableFileIsLeftAsItIs();
    void fileThatCannotBeOpened();
    void fullDiskKeepsSavedScans();
    void twoConnectionsWriteAtOnce();
    void twoProcessesWriteAtOnce();
    void failedSaveIsRolledBack_data();
    void failedSaveIsRolledBack();
    void countBeyondTheHistoryIsNotSaved();

    void readOfABrokenStoreFails_data();
    void readOfABrokenStoreFails();
    void readStoppedPartWayFails();
    void faultFromSqliteCode_data();
    void faultFromSqliteCode();
    void readOnlyFolderKeepsTheFile();
    void readOnlyFileSaysSoOnSave();
    void fullDiskAtOpeningKeepsTheFile();
    void differencesCannotOverflow();

    void changesModel();
    void changesModelSortsByValue_data();
    void changesModelSortsByValue();
    void changesCsv();
    void changesCsvFailure();
    void changesCsvShortAndFailingDevice_data();
    void changesCsvShortAndFailingDevice();

private:
    // Owns the folder of the current test. Replacing or destroying it deletes the folder with the
    // database and its side files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Only a path: the file comes into being when a store, or the test itself, first makes it.
    QString dbPath() const { return m_dir->filePath(u"history.sqlite"_s); }
};

// Qt Test calls this before every test function and every data row, so each row starts without a
// history file. The new folder is made before the assignment removes the old one.
void TestHistory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestHistory::roundTrip()
{
    // The titles carry what is easily damaged on the way: an ampersand, both kinds of quotes, a
    // line break inside the text, a comma and a letter outside ASCII. The 10000 views do not fit
    // the four-digit filling.
    const QList<Work> works = {
        {u"Tom & Jerry's \"Day\" Out"_s, u"1"_s, u"Available on 3 products"_s, 3, 1, 5, 150},
        {u"Line\r\nbreak, comma"_s, u"2"_s, u"Not Visible"_s, 0, 0, 0, 7},
        {u"Caf\u00e9"_s, u"3"_s, u"Visible"_s, 12, 0, 9999, 10000},
    };
    {
        // This store ends with the block, so the reads further down come from the file and not
        // from anything the first object still holds.
        HistoryStore store(dbPath());
        QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
        QVERIFY(store.errorString().isEmpty());
        const SaveResult saved = store.saveScan(Category::Art, at(0), rowsOf(works), true);
        QVERIFY2(saved.ok, qPrintable(saved.errorString));
        QCOMPARE(saved.scan.number, 1);
        QCOMPARE(saved.message(), u"Saved to history (scan 1 of Art)"_s);
    }
    // A new connection sees what the first one committed.
    HistoryStore store(dbPath());
    QVERIFY(store.isOpen());
    const QList<ScanInfo> scans = store.scans(Category::Art).value;
    QCOMPARE(scans.size(), 1);
    const ScanInfo &s = scans.constFirst();
    QCOMPARE(s.takenAt, at(0));
    QCOMPARE(s.includePrivate, true);
    // The "Not Visible" work is the private one. Public views are 150 + 10000 = 10150 and its 7
    // make 10157; public sales are 3 + 12 = 15.
    QCOMPARE(s.works(false), 2);
    QCOMPARE(s.works(true), 3);
    QCOMPARE(s.views(false), 10150);
    QCOMPARE(s.views(true), 10157);
    QCOMPARE(s.sales(false), 15);
    QVERIFY(store.scans(Category::Clothing).value.isEmpty());

    const QList<WorkReading> read = store.readings(s.id).value;
    QCOMPARE(read.size(), works.size());
    // The readings come back in the order they were saved, so they can be compared index by index.
    for (qsizetype i = 0; i < works.size(); ++i) {
        QCOMPARE(read.at(i).title, works.at(i).title);
        QCOMPARE(read.at(i).address, kSite + u"/works/"_s + works.at(i).id + u"/edit"_s);
        QCOMPARE(read.at(i).saleable, works.at(i).saleable);
        QCOMPARE(read.at(i).sales, works.at(i).sales);
        QCOMPARE(read.at(i).comments, works.at(i).comments);
        QCOMPARE(read.at(i).favourites, works.at(i).favourites);
        QCOMPARE(read.at(i).views, works.at(i).views);
    }
    QCOMPARE(read.at(1).isPrivate, true);
    QCOMPARE(read.at(0).isPrivate, false);

    // The cell texts are kept beside the numbers.
    QSqlQuery q(QSqlDatabase::database(store.connectionName()));
    QVERIFY(q.exec(u"SELECT seq, page, views_text, favourites_text FROM readings ORDER BY position"_s));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), u"00001"_s);
    QCOMPARE(q.value(1).toString(), u"001"_s);
    QCOMPARE(q.value(2).toString(), u"0150"_s);
    QCOMPARE(q.value(3).toString(), u"0005"_s);
}

// Each row gives a cell's text and the count the history must take from it. Text that does not
// begin as a number, and an empty cell, count as 0 and do not make the save fail.
void TestHistory::countsReadAsTheRatioColumnsRead_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<qint64>("count");
    QTest::newRow("zero-filled") << u"0012"_s << qint64(12);
    QTest::newRow("five digits") << u"40000"_s << qint64(40000);
    QTest::newRow("not a number") << u"Not Visible"_s << qint64(0);
    QTest::newRow("empty") << QString() << qint64(0);
    QTest::newRow("spaces skipped") << u" 1 2"_s << qint64(12);
    // Reading ends at the comma, so "1,234" is 1 and not 1234.
    QTest::newRow("grouped stops at comma") << u"1,234"_s << qint64(1);
    // A half goes to the even neighbour: 2.5 gives 2, where rounding halves up would give 3.
    QTest::newRow("half to even") << u"2.5"_s << qint64(2);
    QTest::newRow("exponent") << u"1e3"_s << qint64(1000);
    QTest::newRow("negative") << u"-7"_s << qint64(-7);
}

void TestHistory::countsReadAsTheRatioColumnsRead()
{
    QFETCH(QString, cell);
    QFETCH(qint64, count);
    HistoryStore store(dbPath());
    // The row is made with default counts first, and the cell under test then replaces two of them
    // as it stands. Going through Work would zero-fill the text.
    StatsTable::Row r = rowOf({u"A"_s, u"1"_s}, 1);
    r[StatsTable::Views] = cell;
    r[StatsTable::Sales] = cell;
    const SaveResult saved = store.saveScan(Category::Art, at(0), {r}, false);
    QVERIFY(saved.ok);
    const QList<WorkReading> read = store.readings(saved.scan.id).value;
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.constFirst().views, count);
    QCOMPARE(read.constFirst().sales, count);
    QSqlQuery q(QSqlDatabase::database(store.connectionName()));
    QVERIFY(q.exec(u"SELECT views_text FROM readings"_s) && q.next());
    // The original text is kept next to the parsed number. QString treats null and empty as equal
    // in this comparison, which the empty row relies on.
    QCOMPARE(q.value(0).toString(), cell);
}

// Scan numbers run separately in each category: Art gets 1 and 2 while Writing begins at 1 again.
// A scan with no works at all is still saved and takes a number.
void TestHistory::numbersPerCategory()
{
    HistoryStore store(dbPath());
    QCOMPARE(store.saveScan(Category::Art, at(0), manyRows(2, 0), false).scan.number, 1);
    QCOMPARE(store.saveScan(Category::Writing, at(0), manyRows(2, 0), false).scan.number, 1);
    const SaveResult third = store.saveScan(Category::Art, at(1), manyRows(2, 0), false);
    QCOMPARE(third.scan.number, 2);
    QCOMPARE(third.message(), u"Saved to history (scan 2 of Art)"_s);
    QCOMPARE(store.saveScan(Category::Calendars, at(1), manyRows(0, 0), false).message(),
        u"Saved to history (scan 1 of Calendars)"_s);
    QCOMPARE(store.latestScan(Category::Art).value->id, third.scan.id);
    // A category without scans gives an empty optional, not an error.
    QVERIFY(!store.latestScan(Category::Clothing).value);
}

// The same work is read twice with a different title and, the second time, a query after its
// address. The query must not make it another work: views go from 10 to 25 in one day, hence +15
// and 15.00, under the later title.
void TestHistory::workKeepsItsAddressWithoutQuery()
{
    HistoryStore store(dbPath());
    StatsTable::Row first = rowOf({u"Old title"_s, u"7"_s, {}, 0, 0, 0, 10}, 1);
    StatsTable::Row second = rowOf({u"New title"_s, u"7"_s, {}, 0, 0, 0, 25}, 1);
    second[StatsTable::Item] += u"?page=2&from=list"_s;
    first[StatsTable::Saleable] = second[StatsTable::Saleable] = u"Available on 1 product"_s;
    const qint64 a = store.saveScan(Category::Art, at(0), {first}, false).scan.id;
    const qint64 b = store.saveScan(Category::Art, at(1), {second}, false).scan.id;
    const Comparison c = store.compare(a, b, false);
    QVERIFY(c.ok);
    QCOMPARE(shown(c.rows), QStringList {u"New title|0|0|0|0|0|0|25|+15|15.00|"_s});
    // One entry for both scans shows that they share the same stored work.
    QCOMPARE(countOf(store, u"works"_s), 1);
    // The cell as read is kept, query and all.
    QSqlQuery q(QSqlDatabase::database(store.connectionName()));
    // The file is new, so the second scan saved has id 2.
    QVERIFY(q.exec(u"SELECT item FROM readings WHERE scan_id = 2"_s) && q.next());
    QCOMPARE(q.value(0).toString(), second[StatsTable::Item]);
}

// Every row gives two scans, whether private works count, and the expected table rows in the form
// that shown() makes. The scans are a day apart, so the views per day repeat the change in views.
void TestHistory::compare_data()
{
    QTest::addColumn<QList<Work>>("earlier");
    QTest::addColumn<QList<Work>>("later");
    QTest::addColumn<bool>("includePrivate");
    QTest::addColumn<QStringList>("rows");

    const QString pub = u"Available on 1 product"_s;
    const QString hidden = u"Not Visible"_s;
    // The variants share an id wherever they stand for the same work at another time: fox, foxUp,
    // foxDown and foxRenamed are all work 1, and owl and owlHidden are both work 2.
    const Work fox {u"Fox"_s, u"1"_s, pub, 2, 1, 4, 100};
    const Work foxUp {u"Fox"_s, u"1"_s, pub, 5, 3, 6, 130};
    const Work foxDown {u"Fox"_s, u"1"_s, pub, 1, 0, 3, 90};
    const Work foxRenamed {u"Fox at Dusk"_s, u"1"_s, pub, 2, 1, 4, 110};
    const Work owl {u"Owl"_s, u"2"_s, pub, 0, 0, 1, 10};
    const Work owlHidden {u"Owl"_s, u"2"_s, hidden, 0, 0, 1, 12};
    const Work kite {u"Kite"_s, u"3"_s, pub, 1, 0, 0, 20};
    const Work secret {u"Secret"_s, u"4"_s, hidden, 0, 0, 0, 3};

    QTest::newRow("unchanged") << QList<Work> {fox} << QList<Work> {fox} << false
                               << QStringList {u"Fox|2|0|1|0|4|0|100|0|0.00|"_s};
    QTest::newRow("rising") << QList<Work> {fox} << QList<Work> {foxUp} << false
                            << QStringList {u"Fox|5|+3|3|+2|6|+2|130|+30|30.00|"_s};
    // Falling counts are kept as negative changes and not cut off at zero: 100 views down to 90
    // give -10.
    QTest::newRow("counts that went down") << QList<Work> {fox} << QList<Work> {foxDown} << false
                                           << QStringList {u"Fox|1|-1|0|-1|3|-1|90|-10|-10.00|"_s};
    QTest::newRow("renamed keeps its series") << QList<Work> {fox} << QList<Work> {foxRenamed} << false
                                              << QStringList {u"Fox at Dusk|2|0|1|0|4|0|110|+10|10.00|"_s};
    // Kite has no earlier reading, so its changes and its rate are empty. A 0 would claim that
    // nothing changed, and +20 would claim that all its views came since the last scan.
    QTest::newRow("new: its counts, no gain, its start is unknown")
        << QList<Work> {fox} << QList<Work> {fox, kite} << false
        << QStringList {u"Fox|2|0|1|0|4|0|100|0|0.00|"_s, u"Kite|1||0||0||20|||new"_s};
    QTest::newRow("gone keeps what it had")
        << QList<Work> {fox, kite} << QList<Work> {fox} << false
        << QStringList {u"Fox|2|0|1|0|4|0|100|0|0.00|"_s, u"Kite|1||0||0||20|||gone"_s};
    // With private works left out, the hidden Owl is not seen in the later scan. Its row therefore
    // shows the earlier 10 views, not the 12 read while it was hidden.
    QTest::newRow("hidden, private out: gone")
        << QList<Work> {owl} << QList<Work> {owlHidden} << false << QStringList {u"Owl|0||0||1||10|||gone"_s};
    QTest::newRow("hidden, private in: still there") << QList<Work> {owl} << QList<Work> {owlHidden} << true
                                                     << QStringList {u"Owl|0|0|0|0|1|0|12|+2|2.00|"_s};
    QTest::newRow("private work out") << QList<Work> {fox, secret} << QList<Work> {fox, secret} << false
                                      << QStringList {u"Fox|2|0|1|0|4|0|100|0|0.00|"_s};
    QTest::newRow("private work in") << QList<Work> {fox, secret} << QList<Work> {fox, secret} << true
                                     << QStringList {u"Fox|2|0|1|0|4|0|100|0|0.00|"_s,
                                            u"Secret|0|0|0|0|0|0|3|0|0.00|"_s};
    // The reverse case: the earlier reading was private and is ignored, so the 10 views of the
    // later scan stand without a change.
    QTest::newRow("published, private out: new")
        << QList<Work> {owlHidden} << QList<Work> {owl} << false << QStringList {u"Owl|0||0||1||10|||new"_s};
    // A work that appears twice in one scan gives one row with 130 views, not two rows and not
    // 260.
    QTest::newRow("read twice counts once") << QList<Work> {fox} << QList<Work> {foxUp, foxUp} << false
                                            << QStringList {u"Fox|5|+3|3|+2|6|+2|130|+30|30.00|"_s};
    QTest::newRow("both empty") << QList<Work> {} << QList<Work> {} << false << QStringList {};
}

// Saves both lists, compares them by their ids, and then does the same with the scans' own private
// setting turned round.
void TestHistory::compare()
{
    QFETCH(QList<Work>, earlier);
    QFETCH(QList<Work>, later);
    QFETCH(bool, includePrivate);
    QFETCH(QStringList, rows);
    HistoryStore store(dbPath());
    // One day apart, so views per day equal the change in views.
    const SaveResult a = store.saveScan(Category::Art, at(0), rowsOf(earlier), includePrivate);
    const SaveResult b = store.saveScan(Category::Art, at(1), rowsOf(later), includePrivate);
    QVERIFY(a.ok && b.ok);
    const Comparison c = store.compare(a.scan.id, b.scan.id, includePrivate);
    QVERIFY2(c.ok, qPrintable(c.errorString));
    QCOMPARE(shown(c.rows), rows);
    // What the scans' own "Include Private Works" was does not matter.
    const SaveResult a2 = store.saveScan(Category::Art, at(2), rowsOf(earlier), !includePrivate);
    // Days 2 and 3 are again one day apart, so the same expected rows hold, rates included.
    const SaveResult b2 = store.saveScan(Category::Art, at(3), rowsOf(later), !includePrivate);
    QCOMPARE(shown(store.compare(a2.scan.id, b2.scan.id, includePrivate).rows), rows);
}

// Tags 0 and 4 put every work 4 sales and 4 views higher in the second scan. The scans are two
// days apart, so 4 views give 2.00 a day.
void TestHistory::compareStoredScans()
{
    HistoryStore store(dbPath());
    const SaveResult a = store.saveScan(Category::Art, at(0), manyRows(3, 0), false);
    const SaveResult b = store.saveScan(Category::Art, at(2), manyRows(3, 4), false);
    const Comparison c = store.compareWithPrevious(b.scan.id, false);
    QVERIFY2(c.ok, qPrintable(c.errorString));
    QCOMPARE(c.earlier.id, a.scan.id);
    QCOMPARE(c.later.id, b.scan.id);
    QCOMPARE(shown(c.rows),
        (QStringList {u"Work 0|4|+4|0|0|0|0|4|+4|2.00|"_s, u"Work 1|4|+4|0|0|1|0|14|+4|2.00|"_s,
            u"Work 2|4|+4|0|0|2|0|24|+4|2.00|"_s}));
    // An unknown scan id is a failure, not an empty comparison that would read as "no works".
    QVERIFY(!store.compare(a.scan.id, 999, false).ok);
}

// The scan before is found by date and within the category, not by the order of saving. The Art
// scan of day 5 is saved first, yet the scan of day 3 has nothing before it, and the Writing scan
// of day 0 does not count either.
void TestHistory::compareWithPreviousNeedsAnEarlierScan()
{
    HistoryStore store(dbPath());
    store.saveScan(Category::Writing, at(0), manyRows(1, 0), false);
    // An imported export dated later does not come before the scan.
    store.saveScan(Category::Art, at(5), manyRows(1, 0), false);
    const SaveResult first = store.saveScan(Category::Art, at(3), manyRows(1, 0), false);
    const Comparison c = store.compareWithPrevious(first.scan.id, false);
    QVERIFY(!c.ok);
    QVERIFY2(c.errorString.contains(u"no earlier scan of Art"_s), qPrintable(c.errorString));
    QVERIFY(c.errorString.contains(dbPath()));
    // Seen from the other side, the latest Art scan is that of day 5 and the one before it is that
    // of day 3, although it was saved later.
    QCOMPARE(store.previousScan(store.latestScan(Category::Art).value->id).value->id, first.scan.id);
}

// Three scans test the rate over a short span: two are six hours apart, and the third has the same
// time as the second, where a rate would divide by zero.
void TestHistory::viewsPerDayOverTheSpan()
{
    HistoryStore store(dbPath());
    const qint64 a
        = store.saveScan(Category::Art, at(0, 0), rowsOf({{u"A"_s, u"1"_s, {}, 0, 0, 0, 10}}), true).scan.id;
    const qint64 b
        = store.saveScan(Category::Art, at(0, 6), rowsOf({{u"A"_s, u"1"_s, {}, 0, 0, 0, 13}}), true).scan.id;
    const qint64 same
        = store.saveScan(Category::Art, at(0, 6), rowsOf({{u"A"_s, u"1"_s, {}, 0, 0, 0, 14}}), true).scan.id;
    // Cells nobody wrote (the availability here) are kept as empty texts.
    QVERIFY(a > 0 && b > 0 && same > 0);
    const Comparison sixHours = store.compare(a, b, true);
    QCOMPARE(sixHours.rows.size(), 1);
    // Six hours: three views are twelve a day.
    QCOMPARE(ChangesModel::cellText(sixHours.rows.constFirst(), ChangesModel::ViewsPerDay), u"12.00"_s);
    const Comparison noTime = store.compare(b, same, true);
    QCOMPARE(noTime.rows.size(), 1);
    // No time passed: no rate.
    QCOMPARE(ChangesModel::cellText(noTime.rows.constFirst(), ChangesModel::ViewsPerDay), QString());
}

// Three views are gained over each span. The limit is one hour exactly: there they make 3 * 24 =
// 72 a day, a second less gives no rate, and two days give 3 / 2 = 1.50.
void TestHistory::viewsPerDayNeedsAnHour_data()
{
    QTest::addColumn<qint64>("spanMsecs");
    QTest::addColumn<QString>("perDay");
    constexpr qint64 hour = qint64(60) * 60 * 1000;
    QTest::newRow("59 minutes") << hour - 60 * 1000 << QString();
    QTest::newRow("a second short of an hour") << hour - 1000 << QString();
    QTest::newRow("an hour") << hour << u"72.00"_s;
    QTest::newRow("two days") << 48 * hour << u"1.50"_s;
}

void TestHistory::viewsPerDayNeedsAnHour()
{
    QFETCH(qint64, spanMsecs);
    QFETCH(QString, perDay);
    // The last four values are sales, comments, favourites and views, so only the views differ, by
    // 3.
    const WorkReading then {u"a"_s, u"A"_s, u"Visible"_s, false, 0, 0, 0, 10};
    const WorkReading now {u"a"_s, u"A"_s, u"Visible"_s, false, 0, 0, 0, 13};
    // The comparison is called directly, with the span in milliseconds, so no store or scan dates
    // take part.
    const QList<ChangeRow> rows = compareReadings({then}, {now}, spanMsecs, false);
    QCOMPARE(rows.size(), 1);
    // The change itself is there whatever the span.
    QCOMPARE(ChangesModel::cellText(rows.at(0), ChangesModel::ViewsDelta), u"+3"_s);
    QCOMPARE(ChangesModel::cellText(rows.at(0), ChangesModel::ViewsPerDay), perDay);
}

// A scan lacks private works when its box was off and it read none. Both conditions count: a
// private work missing from such a scan is unknown, not new or gone. The last boolean column says
// whether the earlier scan was of that kind and the comparison asked for private works.
void TestHistory::scanWithoutPrivateWorks_data()
{
    QTest::addColumn<QList<Work>>("earlier");
    QTest::addColumn<bool>("earlierBox");
    QTest::addColumn<QList<Work>>("later");
    QTest::addColumn<bool>("laterBox");
    QTest::addColumn<bool>("includePrivate");
    QTest::addColumn<bool>("earlierPublicOnly");
    QTest::addColumn<QStringList>("rows");

    const QString pub = u"Available on 1 product"_s;
    const QString hidden = u"Not Visible"_s;
    const Work fox {u"Fox"_s, u"1"_s, pub, 2, 1, 4, 100};
    const Work foxUp {u"Fox"_s, u"1"_s, pub, 3, 1, 4, 110};
    const Work secret {u"Secret"_s, u"4"_s, hidden, 5, 0, 2, 300};
    const Work secretUp {u"Secret"_s, u"4"_s, hidden, 6, 0, 2, 320};
    const Work other {u"Other"_s, u"5"_s, hidden, 1, 0, 0, 7};

    // The box was off and only a public work was read, so nothing is known of Secret at that time.
    // It is marked as not in the earlier scan, and its 300 views give no change.
    QTest::newRow("box off, none read: not in the earlier scan")
        << QList<Work> {fox} << false << QList<Work> {foxUp, secret} << true << true << true
        << QStringList {
               u"Fox|3|+1|1|0|4|0|110|+10|10.00|"_s, u"Secret|5||0||2||300|||not in the earlier scan"_s};
    QTest::newRow("box on, none read: the private work is new")
        << QList<Work> {fox} << true << QList<Work> {foxUp, secret} << true << true << false
        << QStringList {u"Fox|3|+1|1|0|4|0|110|+10|10.00|"_s, u"Secret|5||0||2||300|||new"_s};
    // The box was off, but a private work was read all the same, so the scan counts as knowing
    // them. Secret then gets its change of 20 views, and Other is really new.
    QTest::newRow("box off, a private work read: it knows them")
        << QList<Work> {fox, secret} << false << QList<Work> {foxUp, secretUp, other} << true << true << false
        << QStringList {u"Fox|3|+1|1|0|4|0|110|+10|10.00|"_s, u"Secret|6|+1|0|0|2|0|320|+20|20.00|"_s,
               u"Other|1||0||0||7|||new"_s};
    QTest::newRow("private works left out: nothing to say")
        << QList<Work> {fox} << false << QList<Work> {foxUp, secret} << true << false << false
        << QStringList {u"Fox|3|+1|1|0|4|0|110|+10|10.00|"_s};
    // The later scan is the one without private works here, so Secret keeps its last counts and is
    // not called gone. The flag and the note speak of the earlier scan alone, hence false.
    QTest::newRow("later without them: not in the later scan, not gone")
        << QList<Work> {fox, secret} << true << QList<Work> {foxUp} << false << true << false
        << QStringList {
               u"Fox|3|+1|1|0|4|0|110|+10|10.00|"_s, u"Secret|5||0||2||300|||not in the later scan"_s};
    // What is not known about private works does not excuse a missing public one, so Fox is gone.
    // The rows of the later scan come first, then those found only in the earlier one.
    QTest::newRow("a public work missing is still gone")
        << QList<Work> {fox} << false << QList<Work> {secret} << true << true << true
        << QStringList {u"Secret|5||0||2||300|||not in the earlier scan"_s, u"Fox|2||1||4||100|||gone"_s};
}

void TestHistory::scanWithoutPrivateWorks()
{
    QFETCH(QList<Work>, earlier);
    QFETCH(bool, earlierBox);
    QFETCH(QList<Work>, later);
    QFETCH(bool, laterBox);
    QFETCH(bool, includePrivate);
    QFETCH(bool, earlierPublicOnly);
    QFETCH(QStringList, rows);
    HistoryStore store(dbPath());
    const SaveResult a = store.saveScan(Category::Art, at(0), rowsOf(earlier), earlierBox);
    const SaveResult b = store.saveScan(Category::Art, at(1), rowsOf(later), laterBox);
    QVERIFY(a.ok && b.ok);
    const Comparison c = store.compare(a.scan.id, b.scan.id, includePrivate);
    QVERIFY2(c.ok, qPrintable(c.errorString));
    QCOMPARE(shown(c.rows), rows);
    QCOMPARE(c.earlierPublicOnly, earlierPublicOnly);
    // The note is there exactly when the flag is set, so a reader is told why private works have
    // no change.
    QCOMPARE(c.scopeNote().isEmpty(), !earlierPublicOnly);
    if (earlierPublicOnly)
        QVERIFY2(c.scopeNote().contains(u"public works only"_s), qPrintable(c.scopeNote()));
}

// Totals over scans of different scope must not show a jump that comes only from private works
// being read or left out.
void TestHistory::totalsLeaveOutWhatAScanDoesNotKnow()
{
    HistoryStore store(dbPath());
    const QString pub = u"Available on 1 product"_s;
    const QString hidden = u"Not Visible"_s;
    // Public views 10 -> 15 -> 25, private 100 -> (not known) -> 130.
    store.saveScan(Category::Art, at(0),
        rowsOf({{u"A"_s, u"1"_s, pub, 1, 0, 0, 10}, {u"S"_s, u"2"_s, hidden, 4, 0, 0, 100}}), true);
    store.saveScan(Category::Art, at(1), rowsOf({{u"A"_s, u"1"_s, pub, 2, 0, 0, 15}}), false);
    store.saveScan(Category::Art, at(2),
        rowsOf({{u"A"_s, u"1"_s, pub, 3, 0, 0, 25}, {u"S"_s, u"2"_s, hidden, 7, 0, 0, 130}}), true);

    const Read<QList<TotalsPoint>> with = store.totals(Category::Art, true);
    QVERIFY2(with.ok, qPrintable(with.errorString));
    QCOMPARE(with.value.size(), 3);
    QCOMPARE(with.value.at(0).views, 110);
    QCOMPARE(with.value.at(0).withPrivate, true);
    // The first point has nothing before it, so it has no gain rather than a gain of 0.
    QVERIFY(!with.value.at(0).viewsGain);
    // The scan without private works: its own public counts, and gains over public works both ways.
    QCOMPARE(with.value.at(1).views, 15);
    QCOMPARE(with.value.at(1).withPrivate, false);
    QCOMPARE(with.value.at(1).viewsGain, std::optional<qint64>(5));
    QCOMPARE(with.value.at(1).salesGain, std::optional<qint64>(1));
    QCOMPARE(with.value.at(2).views, 155);
    // The total is 25 + 130 = 155, but the scan before knew public works only. The gain is
    // therefore 25 - 15 = 10, and not 155 - 15 = 140.
    QCOMPARE(with.value.at(2).viewsGain, std::optional<qint64>(10));
    QCOMPARE(with.value.at(2).salesGain, std::optional<qint64>(1));

    const Read<QList<TotalsPoint>> without = store.totals(Category::Art, false);
    QCOMPARE(without.value.size(), 3);
    QCOMPARE(without.value.at(0).views, 10);
    QCOMPARE(without.value.at(2).viewsGain, std::optional<qint64>(10));
    // The flag tells what the total contains. It is false here because private works were not
    // asked for, although the scan did read them.
    QCOMPARE(without.value.at(2).withPrivate, false);
    // Scans that both know them gain with them.
    const QList<ScanInfo> scans = store.scans(Category::Art).value;
    // Without the middle scan both neighbours know private works, so these count in the gain: 155
    // - 110 = 45 views, and 10 - 5 = 5 sales.
    const QList<TotalsPoint> both = totalsSeries({scans.at(0), scans.at(2)}, true);
    QCOMPARE(both.at(1).viewsGain, std::optional<qint64>(45));
    QCOMPARE(both.at(1).salesGain, std::optional<qint64>(5));
    QVERIFY(store.totals(Category::Writing, true).value.isEmpty());
}

void TestHistory::categorySeriesWithAndWithoutPrivate()
{
    HistoryStore store(dbPath());
    const QString pub = u"Available on 1 product"_s;
    store.saveScan(Category::Art, at(0),
        rowsOf({{u"A"_s, u"1"_s, pub, 1, 0, 0, 10}, {u"B"_s, u"2"_s, u"Not Visible"_s, 5, 0, 0, 100}}), true);
    store.saveScan(Category::Art, at(1), rowsOf({{u"A"_s, u"1"_s, pub, 2, 0, 0, 15}}), false);
    const QList<ScanInfo> s = store.scans(Category::Art).value;
    QCOMPARE(s.size(), 2);
    QCOMPARE(s.at(0).views(false), 10);
    QCOMPARE(s.at(0).views(true), 110);
    QCOMPARE(s.at(0).sales(true), 6);
    QCOMPARE(s.at(0).works(true), 2);
    // This scan read no private work, so asking for them adds nothing to its 15 public views.
    QCOMPARE(s.at(1).views(true), 15);
    QCOMPARE(s.at(1).sales(false), 2);
}

// Work 1 is in three of four scans: once it is missing, once it is private and at the end it has a
// new title. The series skips the scan without it and goes on through the change of title.
void TestHistory::workSeries()
{
    HistoryStore store(dbPath());
    const QString pub = u"Available on 1 product"_s;
    store.saveScan(Category::Art, at(0), rowsOf({{u"A"_s, u"1"_s, pub, 1, 0, 0, 10}}), false);
    store.saveScan(Category::Art, at(1), rowsOf({{u"B"_s, u"2"_s, pub, 1, 0, 0, 10}}), false);
    store.saveScan(Category::Art, at(2), rowsOf({{u"A"_s, u"1"_s, u"Not Visible"_s, 2, 0, 0, 14}}), true);
    store.saveScan(Category::Art, at(3), rowsOf({{u"A again"_s, u"1"_s, pub, 3, 0, 0, 20}}), false);
    const QString address = kSite + u"/works/1/edit"_s;
    QList<WorkPoint> p = store.workSeries(Category::Art, address, true).value;
    QCOMPARE(p.size(), 3);
    QCOMPARE(p.at(0).takenAt, at(0));
    QCOMPARE(p.at(1).views, 14);
    QCOMPARE(p.at(2).sales, 3);
    p = store.workSeries(Category::Art, address, false).value;
    // The reading of day 2 was private and drops out, which leaves days 0 and 3.
    QCOMPARE(p.size(), 2);
    QCOMPARE(p.at(1).takenAt, at(3));
    // A series belongs to one category, so the same address in another one finds nothing; nor does
    // an address no scan has read.
    QVERIFY(store.workSeries(Category::Writing, address, true).value.isEmpty());
    QVERIFY(store.workSeries(Category::Art, u"nowhere"_s, true).value.isEmpty());
}

void TestHistory::trendsOfTheLastScans()
{
    HistoryStore store(dbPath());
    const QString pub = u"Available on 1 product"_s;
    // Four scans; the last three kept for the trend. Work 1 is private in the third; work 2 is read
    // twice by the last (the first reading counts); work 3 only in the first, which is left out.
    store.saveScan(
        Category::Art, at(0), rowsOf({{u"A"_s, u"1"_s, pub, 0, 0, 0, 1}, {u"C"_s, u"3"_s}}), false);
    store.saveScan(Category::Art, at(1), rowsOf({{u"A"_s, u"1"_s, pub, 1, 2, 3, 10}}), false);
    store.saveScan(Category::Art, at(2),
        rowsOf({{u"A"_s, u"1"_s, u"Not Visible"_s, 1, 2, 3, 14}, {u"B"_s, u"2"_s, pub, 0, 0, 0, 5}}), true);
    store.saveScan(Category::Art, at(3),
        rowsOf({{u"A"_s, u"1"_s, pub, 2, 2, 4, 20}, {u"B"_s, u"2"_s, pub, 0, 0, 0, 9},
            {u"B"_s, u"2"_s, pub, 0, 0, 0, 99}}),
        false);
    store.saveScan(Category::Writing, at(4), rowsOf({{u"W"_s, u"9"_s, pub, 0, 0, 0, 1}}), false);
    const QString a = kSite + u"/works/1/edit"_s;
    const QString b = kSite + u"/works/2/edit"_s;

    // The limit takes the newest scans of the category but gives them oldest first: days 1, 2 and
    // 3. The Writing scan of day 4 is neither listed nor counted towards the three.
    Read<Trends> read = store.trends(Category::Art, true, 3);
    QVERIFY2(read.ok, qPrintable(read.errorString));
    QCOMPARE(read.value.scans, (QList<QDateTime> {at(1), at(2), at(3)}));
    QCOMPARE(read.value.works.size(), 2);
    const QList<TrendPoint> &pa = read.value.works.value(a);
    QCOMPARE(pa.size(), 3);
    // The scan of a point is its place in the returned list of times, not a database id: 0 stands
    // for day 1.
    QCOMPARE(pa.at(0).scan, 0);
    QCOMPARE(pa.at(1).views, 14);
    QCOMPARE(pa.at(2).sales, 2);
    QCOMPARE(pa.at(2).favourites, 4);
    QCOMPARE(pa.at(2).comments, 2);
    const QList<TrendPoint> &pb = read.value.works.value(b);
    // Work 2 is missing from the first of the three scans, so it has two points, at places 1 and
    // 2. Missing scans are left out and not filled with zeros.
    QCOMPARE(pb.size(), 2);
    QCOMPARE(pb.at(1).scan, 2);
    QCOMPARE(pb.at(1).views, 9);

    // Without private works, the scan in which a work is private did not read it.
    read = store.trends(Category::Art, false, 3);
    // The private reading at place 1 is skipped, but the next point keeps place 2. Points must
    // therefore be placed by their scan number and not by their index.
    QCOMPARE(read.value.works.value(a).size(), 2);
    QCOMPARE(read.value.works.value(a).at(1).scan, 2);
    // Fewer scans than asked: all of them.
    read = store.trends(Category::Art, true, 30);
    QCOMPARE(read.value.scans.size(), 4);
    // With all four scans in reach, the work that was read only in the first one appears too.
    QVERIFY(read.value.works.contains(kSite + u"/works/3/edit"_s));
    // A category without scans is a successful read with no works.
    QVERIFY(store.trends(Category::Calendars, true, 30).ok);
    QVERIFY(store.trends(Category::Calendars, true, 30).value.works.isEmpty());
}

void TestHistory::trendLine_data()
{
    QTest::addColumn<QList<int>>("hours"); // of each point after the first scan
    QTest::addColumn<QList<qint64>>("views");
    QTest::addColumn<QList<double>>("perDay");
    // For the four scans 0, 12, 27, 49 the second is the middle one. The older part gains 12 in
    // one day, the newer part 49 - 12 = 37 in two days, which is 18.5 a day; the change is 18.5 -
    // 12 = 6.5.
    QTest::addColumn<double>("change"); // NaN: none
    QTest::addColumn<QString>("text");
    // A column of doubles cannot hold "no value", so NaN stands for a line without a change, and
    // trendLine() tests for it.
    const double none = std::numeric_limits<double>::quiet_NaN();
    // The newer half's gain per day minus the older half's, the middle scan in both.
    QTest::newRow("gaining speed") << QList<int> {0, 24, 48, 72} << QList<qint64> {0, 12, 27, 49}
                                   << QList<double> {12, 15, 22} << 6.5 << u"Views per day: 12, 15, 22"_s;
    QTest::newRow("losing it") << QList<int> {0, 24, 48} << QList<qint64> {0, 30, 40}
                               << QList<double> {30, 10} << -20.0 << u"Views per day: 30, 10"_s;
    // One view in half a day is a rate of 2 a day, which shows that rates are scaled by the time
    // passed and not counted per scan.
    QTest::newRow("half days") << QList<int> {0, 12, 24} << QList<qint64> {0, 1, 2} << QList<double> {2, 2}
                               << 0.0 << u"Views per day: 2, 2"_s;
    // Two scans give one rate, 3 views in two days, but no older and newer part to compare, so
    // there is no change.
    QTest::newRow("two scans: no halves") << QList<int> {0, 48} << QList<qint64> {0, 3} << QList<double> {1.5}
                                          << none << u"Views per day: 1.5"_s;
    // Ten minutes after the scan before: passed over, the next rate runs from that scan.
    QTest::newRow("a scan minutes after another")
        << QList<int> {0, 24, 24, 48} << QList<qint64> {0, 10, 10, 30} << QList<double> {10, 20} << 10.0
        << u"Views per day: 10, 20"_s;
    // A single scan has no span to measure, so there are no rates and the text is empty.
    QTest::newRow("one scan") << QList<int> {0} << QList<qint64> {5} << QList<double> {} << none << QString();
}

void TestHistory::trendsTallied()
{
    // Works that gain speed, lose it, keep it, and have no trend (too few scans, or none at all).
    const auto line = [](std::optional<double> change) {
        // Only the change matters to the tally, so the other members keep their defaults.
        TrendLine l;
        l.change = change;
        return l;
    };
    const TrendLine up = line(3), more = line(5), again = line(5), down = line(-2), most = line(-4),
                    flat = line(0), none = line(std::nullopt);
    // The null entry stands for a work without a line. It is passed over but still takes up place
    // 2, so the results are places in the list as given: the first 5 is at 1 and the -4 is at 6.
    const TrendTally tally = tallyTrends({&up, &more, nullptr, &down, &again, &flat, &most, &none});
    QCOMPARE(tally.rising, 3);
    QCOMPARE(tally.falling, 2);
    QCOMPARE(tally.fastest, qsizetype(1)); // of two equal, the first met
    QCOMPARE(tally.slowest, qsizetype(6));
    const TrendTally empty = tallyTrends({&flat, &none});
    // A change of 0 is neither rising nor falling, and with nothing to choose from both places are
    // -1.
    QCOMPARE(empty.rising + empty.falling, 0);
    QCOMPARE(empty.fastest, qsizetype(-1));
    QCOMPARE(empty.slowest, qsizetype(-1));
}

void TestHistory::trendLine()
{
    QFETCH(QList<int>, hours);
    QFETCH(QList<qint64>, views);
    QFETCH(QList<double>, perDay);
    QFETCH(double, change);
    QFETCH(QString, text);
    QList<QDateTime> scans;
    QList<TrendPoint> points;
    for (qsizetype i = 0; i < hours.size(); ++i) {
        // The third of the minutes-apart row is ten minutes on.
        scans.append(
            at(0).addSecs(hours.at(i) * 3600LL + (i > 0 && hours.at(i) == hours.at(i - 1) ? 600 : 0)));
        // The counts after the views stay 0, so the same points also serve as a line without any
        // movement for the sales.
        points.append({qint32(i), views.at(i), 0, 0, 0});
    }
    // The qualifier is needed: inside this class the plain name finds the test method, which hides
    // the function.
    const TrendLine line = history::trendLine(scans, points, Measure::Views);
    QCOMPARE(line.perDay, perDay);
    QCOMPARE(line.change.has_value(), !std::isnan(change));
    if (line.change)
        QCOMPARE(*line.change, change);
    QCOMPARE(trendText(line, Measure::Views), text);
    // The sales are 0 throughout, and yet their text is empty only where the views' text is. A
    // rate of 0 is still something to show; an empty text means that there is no rate.
    QCOMPARE(trendText(history::trendLine(scans, points, Measure::Sales), Measure::Sales).isEmpty(),
        text.isEmpty());
}

// Gives every count a different value, so a mix-up of two columns would show: with the private
// work, favourites are 3 + 30 = 33 and comments 2 + 20 = 22.
void TestHistory::sumsOfEveryCount()
{
    HistoryStore store(dbPath());
    const QString pub = u"Available on 1 product"_s;
    store.saveScan(Category::Art, at(0),
        rowsOf({{u"A"_s, u"1"_s, pub, 1, 2, 3, 4}, {u"B"_s, u"2"_s, u"Not Visible"_s, 10, 20, 30, 40}}),
        true);
    store.saveScan(Category::Art, at(1), rowsOf({{u"A"_s, u"1"_s, pub, 1, 5, 7, 9}}), false);
    Read<QList<ScanSums>> read = store.scanSums(Category::Art, true);
    QVERIFY2(read.ok, qPrintable(read.errorString));
    QCOMPARE(read.value.size(), 2);
    QCOMPARE(read.value.at(0).takenAt, at(0));
    QCOMPARE(read.value.at(0).favourites, 33);
    QCOMPARE(read.value.at(0).comments, 22);
    QCOMPARE(read.value.at(1).count(Measure::Favourites), 7);
    QCOMPARE(read.value.at(1).count(Measure::Comments), 5);
    // Without private works, as the scans' own totals count them.
    read = store.scanSums(Category::Art, false);
    QCOMPARE(read.value.at(0).favourites, 3);
    // The sums are read in another way than the scans' own totals, and both must agree on which
    // works are private.
    QCOMPARE(read.value.at(0).views, store.scans(Category::Art).value.at(0).views(false));
}

void TestHistory::migrationFromFirstSchema()
{
    const QString fixture = QFINDTESTDATA(TALLYWICK_FIXTURES "/history/schema-v1.sqlite");
    QVERIFY(!fixture.isEmpty());
    // The test works on a copy, because opening the file changes it and the fixture must stay in
    // the first schema.
    QVERIFY(QFile::copy(fixture, dbPath()));
    // A copied file takes over the modes of its source, which may be read-only, and the migration
    // has to write.
    QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::WriteOwner);
    HistoryStore store(dbPath());
    QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
    QSqlQuery q(QSqlDatabase::database(store.connectionName()));
    QVERIFY(q.exec(u"PRAGMA user_version"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), HistoryStore::kSchemaVersion);
    // Ends the query, so that no open read is left on the connection during the saves that follow.
    q.finish();

    const QList<ScanInfo> scans = store.scans(Category::Art).value;
    QCOMPARE(scans.size(), 2);
    QCOMPARE(scans.at(0).takenAt, QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC));
    QCOMPARE(scans.at(0).views(true), 115);
    // Work matching must survive the migration: Fox is followed through its new title, and its 20
    // more views at 10.00 a day fit scans two days apart.
    const Comparison c = store.compare(scans.at(0).id, scans.at(1).id, false);
    QVERIFY(c.ok);
    QCOMPARE(shown(c.rows),
        (QStringList {u"Fox Renamed|4|+2|2|+1|6|+2|120|+20|10.00|"_s, u"Tide|1||0||0||10|||new"_s,
            u"Kite|1||0||1||10|||gone"_s}));
    // The migrated file takes new scans and imports.
    const SaveResult saved = store.saveScan(Category::Art, at(0), manyRows(1, 0), false);
    QVERIFY2(saved.ok, qPrintable(saved.errorString));
    // Numbering goes on after the two migrated scans.
    QCOMPARE(saved.scan.number, 3);
    // The table is new to this file. A missing table would give -1 here, so 0 shows that the
    // migration made it.
    QVERIFY(countOf(store, u"imports"_s) == 0);

    // Opening it again does not migrate twice.
    HistoryStore again(dbPath());
    QVERIFY2(again.isOpen(), qPrintable(again.errorString()));
    QCOMPARE(again.scans(Category::Art).value.size(), 3);
}

void TestHistory::unreadableFileIsLeftAsItIs_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("sql"); // run on a fresh SQLite file when not empty
    QTest::addColumn<QString>("reason");

    // The bytes come from a fixed formula, so every run meets the same contents.
    QByteArray garbage;
    for (int i = 0; i < 8192; ++i)
        garbage.append(char((i * 7919 + 13) & 0xFF));
    QTest::newRow("garbage") << garbage << QString() << u"is not a history database"_s;
    QTest::newRow("text") << QByteArray("Seq,Title\r\nhello\r\n") << QString()
                          << u"is not a history database"_s;
    // These two are sound SQLite files, so they must be refused for what they contain: a foreign
    // table, or a schema number higher than this program knows.
    QTest::newRow("another program's database")
        << QByteArray() << u"CREATE TABLE contacts (name TEXT)"_s << u"a database of another program"_s;
    QTest::newRow("newer schema") << QByteArray() << u"PRAGMA user_version = 99"_s
                                  << u"newer version of Tallywick Stats (schema 99"_s;
}

// Whatever the store cannot use must stay byte for byte as it was, since it may be somebody else's
// data. Each row makes such a file, tries every kind of access and then compares the bytes.
void TestHistory::unreadableFileIsLeftAsItIs()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, sql);
    QFETCH(QString, reason);
    if (!sql.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"maker"_s);
            db.setDatabaseName(dbPath());
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(sql));
            db.close();
        }
        // Closed and removed before the store opens the file, so the maker's connection cannot be
        // the reason for a failure.
        QSqlDatabase::removeDatabase(u"maker"_s);
    } else {
        QFile f(dbPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QFile f(dbPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    {
        HistoryStore store(dbPath());
        QVERIFY(!store.isOpen());
        QVERIFY2(store.errorString().contains(reason), qPrintable(store.errorString()));
        QVERIFY2(store.errorString().contains(dbPath()), qPrintable(store.errorString()));
        QVERIFY(store.errorString().contains(u"scans and exports work as before"_s));
        // Nothing goes in while it is off, and it says why.
        const SaveResult saved = store.saveScan(Category::Art, at(0), manyRows(3, 0), false);
        QVERIFY(!saved.ok);
        QVERIFY(saved.errorString.contains(dbPath()));
        // Reads fail with the reason instead of showing an empty history.
        const Read<QList<ScanInfo>> scans = store.scans(Category::Art);
        QVERIFY(!scans.ok);
        // The read repeats the reason given on opening, so a caller can show it without asking the
        // store separately.
        QCOMPARE(scans.errorString, store.errorString());
        QVERIFY(!store.compare(1, 2, false).ok);
        QCOMPARE(store.importExport(Category::Art, dbPath()).outcome, ImportResult::Outcome::Refused);
    }
    // Read after the store is gone, so anything written while closing would show as well.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    if (sql.isEmpty())
        QVERIFY(!QFile::exists(dbPath() + u"-wal"_s));
}

void TestHistory::fileThatCannotBeOpened()
{
    // A folder where the file should be, and a file where its folder should be.
    QVERIFY(QDir(m_dir->path()).mkdir(u"history.sqlite"_s));
    // SQLite cannot open a folder as a database file; the message must name the path, as a user
    // has to find it.
    HistoryStore folder(dbPath());
    QVERIFY(!folder.isOpen());
    QVERIFY2(folder.errorString().contains(dbPath()), qPrintable(folder.errorString()));

    const QString blocker = m_dir->filePath(u"file"_s);
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // The parent of the wanted folder is an ordinary file, so the folder cannot be made. The file
    // in the way must be neither replaced nor written to, hence the size check at the end.
    HistoryStore nested(blocker + u"/sub/history.sqlite"_s);
    QVERIFY(!nested.isOpen());
    QVERIFY2(nested.errorString().contains(blocker), qPrintable(nested.errorString()));
    QCOMPARE(QFileInfo(blocker).size(), 0);
}

void TestHistory::fullDiskKeepsSavedScans()
{
    qint64 firstId = 0;
    {
        HistoryStore store(dbPath());
        const SaveResult first = store.saveScan(Category::Art, at(0), manyRows(50, 0), false);
        QVERIFY(first.ok);
        firstId = first.scan.id;
        // A file size limit counts for each file by itself, so it is taken from the larger of the
        // database and its write-ahead log. The 8192 bytes on top are far too few for 20000 works.
        const qint64 walSize = QFileInfo(dbPath() + u"-wal"_s).size();
        const qint64 dbSize = QFileInfo(dbPath()).size();
        // The disk fills up a little beyond what the files hold now.
        FileSizeLimit limit(rlim_t(std::max(walSize, dbSize) + 8192));
        if (!limit.active())
            QSKIP("The file size limit cannot be set here");
        // The limit was declared after the store and so ends before it: the store closes with room
        // to write again.
        const SaveResult second = store.saveScan(Category::Art, at(1), manyRows(20000, 1), false);
        QVERIFY(!second.ok);
        QVERIFY2(second.errorString.contains(dbPath()), qPrintable(second.errorString));
        QVERIFY(second.errorString.contains(u"Scans saved before are kept"_s));
        // The same connection still reads the first scan, so the failed save has not left it
        // unusable.
        QCOMPARE(store.scans(Category::Art).value.size(), 1);
    }
    HistoryStore store(dbPath());
    QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
    QSqlQuery q(QSqlDatabase::database(store.connectionName()));
    // SQLite's own check of the whole file: its answer is the single word ok when the structure is
    // sound.
    QVERIFY(q.exec(u"PRAGMA integrity_check"_s) && q.next());
    QCOMPARE(q.value(0).toString(), u"ok"_s);
    q.finish();
    const QList<ScanInfo> scans = store.scans(Category::Art).value;
    QCOMPARE(scans.size(), 1);
    QCOMPARE(scans.constFirst().id, firstId);
    QCOMPARE(store.readings(firstId).value.size(), 50);
    // Counts the whole table, so readings left behind by the failed scan would show even if no
    // scan pointed to them.
    QCOMPARE(countOf(store, u"readings"_s), 50);
    // With room again, the next scan is saved.
    QVERIFY(store.saveScan(Category::Art, at(2), manyRows(20000, 1), false).ok);
}

void TestHistory::twoConnectionsWriteAtOnce()
{
    constexpr int kScans = 15;
    constexpr int kWorks = 200;
    const QString path = dbPath();
    // The temporary store makes the file and closes it again at the end of this statement.
    HistoryStore(path).isOpen(); // the schema first, so both start on a ready file
    // Each thread changes only its own element and the test reads them after both waits, so no
    // lock is needed.
    int failures[2] = {0, 0};
    // The tag is captured by value because the parameter is gone once this function returns, while
    // the thread still runs. The other names belong to the test, which waits for both threads.
    auto writer = [&](int tag) {
        return QThread::create([&, tag] {
            // Made inside the thread, because a Qt database connection may be used only in the
            // thread that created it.
            HistoryStore store(path);
            for (int i = 0; i < kScans; ++i) {
                if (!store.saveScan(Category::Art, at(i, tag), manyRows(kWorks, tag), false).ok)
                    ++failures[tag];
            }
        });
    };
    std::unique_ptr<QThread> a(writer(0));
    std::unique_ptr<QThread> b(writer(1));
    a->start();
    b->start();
    QVERIFY(a->wait(60000));
    QVERIFY(b->wait(60000));
    QCOMPARE(failures[0], 0);
    QCOMPARE(failures[1], 0);

    HistoryStore store(path);
    const QList<ScanInfo> scans = store.scans(Category::Art).value;
    QCOMPARE(scans.size(), 2 * kScans);
    QList<int> numbers;
    for (const ScanInfo &s : scans) {
        numbers.append(s.number);
        QCOMPARE(store.readings(s.id).value.size(), kWorks);
    }
    // The scans are listed by their own order, not by number. Sorted, the numbers must be exactly
    // 1 to 30: a double one would mean that both writers took the same number, a gap that one was
    // lost.
    std::sort(numbers.begin(), numbers.end());
    for (int i = 0; i < numbers.size(); ++i)
        QCOMPARE(numbers.at(i), i + 1);
}

// Unlike the test with two threads, nothing opens the file beforehand, so the two children may
// also meet while the schema is being made.
void TestHistory::twoProcessesWriteAtOnce()
{
    constexpr int kScans = 15;
    constexpr int kWorks = 200;
    QList<QProcess *> children;
    for (int tag = 0; tag < 2; ++tag) {
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable turns the started copy of this program into a writer: main() sees it and
        // calls runWriter() instead of the tests.
        env.insert(u"TST_HISTORY_WRITER"_s, u"%1;%2;%3;%4"_s.arg(dbPath()).arg(tag).arg(kScans).arg(kWorks));
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(), {});
        children.append(p);
    }
    // Both children were started before the first wait, so they run side by side.
    for (QProcess *p : children) {
        QVERIFY(p->waitForFinished(60000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        delete p;
    }
    HistoryStore store(dbPath());
    const QList<ScanInfo> scans = store.scans(Category::Art).value;
    QCOMPARE(scans.size(), 2 * kScans);
    for (const ScanInfo &s : scans)
        QCOMPARE(store.readings(s.id).value.size(), kWorks);
    // 2 * 15 scans of 200 works make 6000 readings, while the works table holds 200, since both
    // writers use the same addresses.
    QCOMPARE(countOf(store, u"readings"_s), 2 * kScans * kWorks);
    QCOMPARE(countOf(store, u"works"_s), kWorks);
}

// A trigger in the database refuses one chosen work, so the save fails at a known place without
// any change to the store. The places are near the start, in the middle and at the very last of
// 300 works, to leave different amounts already written.
void TestHistory::failedSaveIsRolledBack_data()
{
    QTest::addColumn<QString>("trigger"); // refuses the poisoned work's row
    QTest::addColumn<int>("poisoned"); // the index of the work that cannot be saved

    const QString onWorks = u"CREATE TRIGGER poison BEFORE INSERT ON works WHEN NEW.address LIKE '%/99999/%' "
                            "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"_s;
    const QString onReadings
        = u"CREATE TRIGGER poison BEFORE INSERT ON readings WHEN NEW.title = 'Work 99999' "
          "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"_s;
    QTest::newRow("a new work of the first batch") << onWorks << 3;
    QTest::newRow("a reading of a later batch") << onReadings << 150;
    QTest::newRow("a reading of the last, short batch") << onReadings << 299;
}

void TestHistory::failedSaveIsRolledBack()
{
    QFETCH(QString, trigger);
    QFETCH(int, poisoned);
    HistoryStore store(dbPath());
    QVERIFY(store.saveScan(Category::Art, at(0), manyRows(100, 0), false).ok);
    // Set after the first scan, which must go in unhindered.
    QVERIFY(QSqlQuery(QSqlDatabase::database(store.connectionName())).exec(trigger));

    // The first 100 works are known from the scan before and 200 are new, so an incomplete
    // rollback would leave extra entries among the works as well as the readings.
    QList<StatsTable::Row> rows = manyRows(300, 1);
    // Both the title and the address are changed, because one trigger looks at the address and the
    // other at the title.
    rows[poisoned][StatsTable::Title] = u"Work 99999"_s;
    rows[poisoned][StatsTable::Item] = kSite + u"/works/99999/edit"_s;
    const SaveResult failed = store.saveScan(Category::Art, at(1), rows, false);
    QVERIFY(!failed.ok);
    QVERIFY2(failed.errorString.contains(u"refused by the test"_s), qPrintable(failed.errorString));
    QCOMPARE(failed.scan.id, 0);

    // The same connection sees nothing of the failed scan, and saves the next one.
    QCOMPARE(store.scans(Category::Art).value.size(), 1);
    QCOMPARE(countOf(store, u"readings"_s), 100);
    QCOMPARE(countOf(store, u"works"_s), 100);
    const SaveResult next = store.saveScan(Category::Art, at(2), manyRows(120, 2), false);
    QVERIFY2(next.ok, qPrintable(next.errorString));
    // The failed scan does not use up a number: the next one is 2, not 3.
    QCOMPARE(next.scan.number, 2);
    // Another program finds the file free.
    QVERIFY(runElsewhere(dbPath(), u"DROP TRIGGER poison"_s));
}

void TestHistory::countBeyondTheHistoryIsNotSaved()
{
    HistoryStore store(dbPath());
    QList<StatsTable::Row> rows = manyRows(3, 0);
    // Twenty nines are more than a signed 64-bit number can hold, about 9.2 * 10^18. The save must
    // refuse the count and not store a wrapped or cut value.
    rows[1][StatsTable::Views] = u"99999999999999999999"_s;
    const SaveResult r = store.saveScan(Category::Art, at(0), rows, false);
    QVERIFY(!r.ok);
    // The message counts works from 1, so the row at index 1 is work 2.
    QVERIFY2(r.errorString.contains(u"work 2 ("_s), qPrintable(r.errorString));
    QVERIFY2(r.errorString.contains(u"more than the history can hold"_s), qPrintable(r.errorString));
    QCOMPARE(countOf(store, u"scans"_s), 0);
    // The largest count the history holds reads back as saved.
    rows[1][StatsTable::Views] = QString::number(kMaxCount);
    const SaveResult saved = store.saveScan(Category::Art, at(0), rows, false);
    QVERIFY2(saved.ok, qPrintable(saved.errorString));
    QCOMPARE(store.readings(saved.scan.id).value.at(1).views, kMaxCount);
    // Works 0 and 2 have 0 and 20 views, so this total also goes beyond the largest single count
    // without harm.
    QCOMPARE(saved.scan.views(true), kMaxCount + 0 + 20);
}

// The rows show which tables each read depends on: the list of scans needs scans and imports, the
// readings need readings and works. Losing a table of one kind leaves the other read working.
void TestHistory::readOfABrokenStoreFails_data()
{
    QTest::addColumn<QString>("sql"); // what another program does to the file
    QTest::addColumn<bool>("scansRead");
    QTest::addColumn<bool>("readingsRead");
    QTest::addColumn<QString>("reason");

    QTest::newRow("readings dropped") << u"DROP TABLE readings"_s << true << false << u"no such table"_s;
    QTest::newRow("works dropped") << u"DROP TABLE works"_s << true << false << u"no such table"_s;
    QTest::newRow("imports dropped") << u"DROP TABLE imports"_s << false << true << u"no such table"_s;
    QTest::newRow("scans dropped") << u"DROP TABLE scans"_s << false << true << u"no such table"_s;
}

void TestHistory::readOfABrokenStoreFails()
{
    QFETCH(QString, sql);
    QFETCH(bool, scansRead);
    QFETCH(bool, readingsRead);
    QFETCH(QString, reason);
    HistoryStore store(dbPath());
    const qint64 first = store.saveScan(Category::Art, at(0), manyRows(30, 0), false).scan.id;
    const qint64 second = store.saveScan(Category::Art, at(1), manyRows(30, 1), false).scan.id;
    QVERIFY(first > 0 && second > 0);
    // Shows that the comparison worked before the damage, so that the later failure comes from the
    // dropped table.
    QVERIFY(store.compare(first, second, false).ok);
    QVERIFY(runElsewhere(dbPath(), sql));

    // A failed check returns from this lambda only. The test is then marked as failed but still
    // runs its remaining steps.
    const auto check = [&](bool ok, const QString &error) {
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY2(error.contains(dbPath()), qPrintable(error));
        QVERIFY(!ok);
    };
    const Read<QList<ScanInfo>> scans = store.scans(Category::Art);
    QCOMPARE(scans.ok, scansRead);
    if (!scansRead) {
        check(scans.ok, scans.errorString);
        // Every way of asking for a single scan must fail too; an empty answer would look like a
        // history without scans.
        check(store.scan(first).ok, store.scan(first).errorString);
        check(store.latestScan(Category::Art).ok, store.latestScan(Category::Art).errorString);
        check(store.previousScan(second).ok, store.previousScan(second).errorString);
    }
    const Read<QList<WorkReading>> readings = store.readings(first);
    QCOMPARE(readings.ok, readingsRead);
    if (!readingsRead) {
        check(readings.ok, readings.errorString);
        const Read<QList<WorkPoint>> series
            = store.workSeries(Category::Art, kSite + u"/works/1/edit"_s, false);
        check(series.ok, series.errorString);
    }
    // Never "every work is new": the comparison fails with the reason.
    const Comparison c = store.compare(first, second, false);
    check(c.ok, c.errorString);
    QVERIFY(c.rows.isEmpty());
    const Comparison previous = store.compareWithPrevious(second, false);
    check(previous.ok, previous.errorString);
}

// A read that fails after some rows must not pass off those rows as the whole scan. It takes 20000
// works to spread the readings over enough pages for that.
void TestHistory::readStoppedPartWayFails()
{
    qint64 first = 0, second = 0;
    {
        HistoryStore store(dbPath());
        first = store.saveScan(Category::Art, at(0), manyRows(20000, 0), false).scan.id;
        second = store.saveScan(Category::Art, at(1), manyRows(20000, 1), false).scan.id;
        QVERIFY(first > 0 && second > 0);
    }
    // A store that has read nothing yet, then the file loses its second half under it.
    HistoryStore store(dbPath());
    QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
    // The write-ahead log must be gone or empty, or SQLite could take intact pages from it and
    // miss the damage done to the main file.
    QVERIFY(!QFile::exists(dbPath() + u"-wal"_s) || QFileInfo(dbPath() + u"-wal"_s).size() == 0);
    // Pages in the middle of the file are lost (a short disk, a copy cut off): the first scan's
    // readings begin before them, so the read stops part-way.
    QFile file(dbPath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    // Zeros cover the second quarter of the file, from a quarter to half of its size. Its length
    // stays the same, so the damage shows only when those pages are read.
    QVERIFY(file.seek(size / 4));
    QCOMPARE(file.write(QByteArray(int(size / 4), '\0')), size / 4);
    file.close();

    const Read<QList<WorkReading>> readings = store.readings(first);
    QVERIFY(!readings.ok);
    QVERIFY2(readings.errorString.contains(dbPath()), qPrintable(readings.errorString));
    // The rows read before the damage are dropped along with the failure.
    QVERIFY(readings.value.isEmpty());
    const Comparison c = store.compare(first, second, false);
    QVERIFY(!c.ok);
    QVERIFY2(c.errorString.contains(u"is damaged"_s), qPrintable(c.errorString));
    QVERIFY2(c.errorString.contains(u"The file is kept as it is"_s), qPrintable(c.errorString));
}

// An extended SQLite code holds the basic one in its lowest byte: 1544 is 6 * 256 + 8, so it
// counts as 8, read-only; 778 gives 10, an input or output error; 261 gives 5, busy.
void TestHistory::faultFromSqliteCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<StoreFault>("fault");

    QTest::newRow("not a database") << u"26"_s << StoreFault::NotADatabase;
    QTest::newRow("corrupt") << u"11"_s << StoreFault::Damaged;
    QTest::newRow("read-only") << u"8"_s << StoreFault::ReadOnly;
    QTest::newRow("read-only, cannot create the index file") << u"1544"_s << StoreFault::ReadOnly;
    // A file that cannot be opened and a refused permission are put with read-only, since all
    // three concern access and not the contents.
    QTest::newRow("cannot open") << u"14"_s << StoreFault::ReadOnly;
    QTest::newRow("permission") << u"3"_s << StoreFault::ReadOnly;
    QTest::newRow("disk full") << u"13"_s << StoreFault::DiskFull;
    QTest::newRow("write error") << u"778"_s << StoreFault::DiskFault;
    QTest::newRow("busy") << u"5"_s << StoreFault::Locked;
    QTest::newRow("locked") << u"6"_s << StoreFault::Locked;
    QTest::newRow("busy, recovering") << u"261"_s << StoreFault::Locked;
    QTest::newRow("generic error") << u"1"_s << StoreFault::Other;
    QTest::newRow("no code") << QString() << StoreFault::Other;
}

void TestHistory::faultFromSqliteCode()
{
    QFETCH(QString, code);
    QFETCH(StoreFault, fault);
    // QSqlError carries the driver's code as text, and the fault is judged from that code, not
    // from the wording of the two messages.
    QCOMPARE(storeFault(QSqlError(u"driver"_s, u"database"_s, QSqlError::StatementError, code)), fault);
}

void TestHistory::readOnlyFolderKeepsTheFile()
{
    // A folder inside the temporary one, so that taking away its write permission does not touch
    // the folder the test has to remove later.
    const QString folder = m_dir->filePath(u"kept"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/history.sqlite"_s;
    {
        HistoryStore store(path);
        QVERIFY(store.saveScan(Category::Art, at(0), manyRows(10, 0), false).ok);
    }
    const QByteArray before = fileBytes(path);
    // Without write permission on the folder no side file can be made next to the database,
    // although the database's own modes are unchanged.
    QVERIFY(QFile::setPermissions(
        folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
    QString error;
    {
        // The capabilities come back at the end of this block, before the folder's modes are set
        // again. The message is copied out because the store ends here as well.
        WithoutFileOverride asAnyone;
        if (asAnyone.active()) {
            HistoryStore store(path);
            QVERIFY(!store.isOpen());
            error = store.errorString();
        }
    }
    // Given back before any skip or check, because a folder without write permission could not be
    // emptied when the test ends.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (error.isEmpty())
        QSKIP("The file modes cannot be made to hold here");
    QVERIFY2(error.contains(u"read-only"_s), qPrintable(error));
    QVERIFY2(error.contains(u"The file is kept as it is"_s), qPrintable(error));
    // A wrong diagnosis would do harm here: a user told to move the file away would lose a sound
    // history from view.
    QVERIFY2(!error.contains(u"not a history database"_s), qPrintable(error));
    QVERIFY2(!error.contains(u"Move it away"_s), qPrintable(error));
    QCOMPARE(fileBytes(path), before);
}

// The counterpart of the read-only folder: here only the file is write-protected, so the store
// opens and shows its scans, and the failure comes with the first save.
void TestHistory::readOnlyFileSaysSoOnSave()
{
    {
        HistoryStore store(dbPath());
        QVERIFY(store.saveScan(Category::Art, at(0), manyRows(10, 0), false).ok);
    }
    QVERIFY(QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::ReadGroup));
    // Declared before the store, so it outlives it and the modes hold until the store has closed.
    WithoutFileOverride asAnyone;
    if (!asAnyone.active())
        QSKIP("The file modes cannot be made to hold here");
    HistoryStore store(dbPath());
    // What it holds is still shown.
    QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
    QCOMPARE(store.scans(Category::Art).value.size(), 1);
    const SaveResult r = store.saveScan(Category::Art, at(1), manyRows(10, 1), false);
    QVERIFY(!r.ok);
    QVERIFY2(r.errorString.contains(u"read-only"_s), qPrintable(r.errorString));
    QVERIFY2(r.errorString.contains(u"Scans saved before are kept"_s), qPrintable(r.errorString));
}

void TestHistory::fullDiskAtOpeningKeepsTheFile()
{
    // A file of the first schema must be brought up to date: that needs room to write.
    const QString fixture = QFINDTESTDATA(TALLYWICK_FIXTURES "/history/schema-v1.sqlite");
    QVERIFY(!fixture.isEmpty());
    QVERIFY(QFile::copy(fixture, dbPath()));
    QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::WriteOwner);
    QString error;
    {
        // The limit is the size the file already has, so the migration cannot make it grow by a
        // single byte.
        FileSizeLimit limit(rlim_t(QFileInfo(dbPath()).size()));
        if (!limit.active())
            QSKIP("The file size limit cannot be set here");
        HistoryStore store(dbPath());
        QVERIFY(!store.isOpen());
        error = store.errorString();
    }
    QVERIFY2(error.contains(u"the disk"_s), qPrintable(error));
    QVERIFY2(error.contains(u"The file is kept as it is"_s), qPrintable(error));
    // A full disk says nothing about the contents, so the message must not blame the file or
    // advise moving it.
    QVERIFY2(!error.contains(u"not a history database"_s), qPrintable(error));
    QVERIFY2(!error.contains(u"Move it away"_s), qPrintable(error));
    // The migration was rolled back: the file is still of the first schema.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"reader"_s);
        db.setDatabaseName(dbPath());
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(u"PRAGMA user_version"_s) && q.next());
        // Read through a plain connection, since opening a store here would migrate the file. A 1
        // shows that the version was not raised ahead of the tables.
        QCOMPARE(q.value(0).toInt(), 1);
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"reader"_s);
    // With room again it opens and is migrated.
    HistoryStore store(dbPath());
    QVERIFY2(store.isOpen(), qPrintable(store.errorString()));
    QCOMPARE(store.scans(Category::Art).value.size(), 2);
}

void TestHistory::differencesCannotOverflow()
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    // Sales go from the lowest number to the highest and favourites the other way; neither
    // difference fits in 64 bits, so both changes are left empty. Comments give 3, and views give
    // the maximum less 5, which just fits.
    WorkReading then {u"a"_s, u"A"_s, u"Visible"_s, false, kMin, 0, kMax, 5};
    WorkReading now {u"a"_s, u"A"_s, u"Visible"_s, false, kMax, 3, kMin, kMax};
    // The span of 86400000 milliseconds is one day, so the rate equals the change in views.
    const QList<ChangeRow> rows = compareReadings({then}, {now}, 86400000, false);
    QCOMPARE(rows.size(), 1);
    QVERIFY(!rows.at(0).salesDelta);
    QCOMPARE(rows.at(0).commentsDelta, std::optional<qint64>(3));
    QVERIFY(!rows.at(0).favouritesDelta);
    QCOMPARE(rows.at(0).viewsDelta, std::optional<qint64>(kMax - 5));
    QCOMPARE(rows.at(0).viewsPerDay, std::optional<double>(double(kMax - 5)));
    // A new work whose count is the lowest there is: no gain, whatever its counts.
    WorkReading low {u"b"_s, u"B"_s, u"Visible"_s, false, kMin, 0, 0, kMin};
    const QList<ChangeRow> fresh = compareReadings({}, {low}, 86400000, false);
    QCOMPARE(fresh.at(0).sales, kMin);
    QVERIFY(!fresh.at(0).salesDelta && !fresh.at(0).viewsDelta && !fresh.at(0).viewsPerDay);
    // Totals of a file written by hand saturate instead of wrapping.
    ScanInfo s;
    // The sum stops at the end of the range: twice the maximum stays the maximum, and the minimum
    // less 1 stays the minimum.
    s.publicViews = kMax;
    s.privateViews = kMax;
    s.publicSales = kMin;
    s.privateSales = -1;
    QCOMPARE(s.views(true), kMax);
    QCOMPARE(s.sales(true), kMin);
}

void TestHistory::changesModel()
{
    ChangesModel model;
    // The tester listens to the model and reports broken rules of Qt's item models, such as rows
    // changing without the proper signals, during every later step of the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The exported columns, then the view's trend.
    QCOMPARE(model.columnCount(), 13);
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers.append(model.headerData(c, Qt::Horizontal).toString());
    QCOMPARE(headers,
        (QStringList {u"Title"_s, u"Item"_s, u"Sales"_s, u"\u0394 Sales"_s, u"Comments"_s,
            u"\u0394 Comments"_s, u"Favourites"_s, u"\u0394 Favourites"_s, u"Views"_s, u"\u0394 Views"_s,
            u"Views per day"_s, u"State"_s, u"Trend"_s}));
    ChangeRow r;
    r.title = u"A"_s;
    r.address = kSite + u"/works/1/edit"_s;
    r.views = 5;
    r.viewsDelta = 5;
    r.state = ChangeRow::State::New;
    // A copy that differs in its address only, so sorting by that column is the one way to put the
    // two in a definite order.
    ChangeRow sameTitle = r;
    sameTitle.address = kSite + u"/works/2/edit"_s;
    model.setRows({r, sameTitle});
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0, ChangesModel::ViewsDelta).data().toString(), u"+5"_s);
    QCOMPARE(model.index(1, ChangesModel::State).data().toString(), u"new"_s);
    // Two works of one title are told apart by their addresses.
    QCOMPARE(model.index(0, ChangesModel::Item).data().toString(), kSite + u"/works/1/edit"_s);
    QCOMPARE(model.index(1, ChangesModel::Item).data().toString(), kSite + u"/works/2/edit"_s);
    model.sort(ChangesModel::Item, Qt::DescendingOrder);
    QCOMPARE(model.index(0, ChangesModel::Item).data().toString(), kSite + u"/works/2/edit"_s);
    model.sort(ChangesModel::Views, Qt::DescendingOrder);
    // The rows are cleared while a sort is set, so emptying has to work on a sorted model too.
    model.setRows({});
    QCOMPARE(model.rowCount(), 0);
}

// The titles are the expected order from top to bottom. The values are chosen so that sorting by
// text would fail: as text, 10, 100 and 1000 come before 9.
void TestHistory::changesModelSortsByValue_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("views ascending, not as text")
        << int(ChangesModel::Views) << int(Qt::AscendingOrder)
        << QStringList {u"nine"_s, u"ten"_s, u"hundred"_s, u"gone"_s};
    QTest::newRow("views descending") << int(ChangesModel::Views) << int(Qt::DescendingOrder)
                                      << QStringList {u"gone"_s, u"hundred"_s, u"ten"_s, u"nine"_s};
    // The row without a change sorts below the negative one, so ascending order starts with gone,
    // then -3, 2 and 40.
    QTest::newRow("change in views: negative first, none below all")
        << int(ChangesModel::ViewsDelta) << int(Qt::AscendingOrder)
        << QStringList {u"gone"_s, u"ten"_s, u"nine"_s, u"hundred"_s};
    // The rates are half the changes: 20, 1 and -1.5, and the row without a rate comes last in
    // descending order.
    QTest::newRow("views per day descending") << int(ChangesModel::ViewsPerDay) << int(Qt::DescendingOrder)
                                              << QStringList {u"hundred"_s, u"nine"_s, u"ten"_s, u"gone"_s};
    QTest::newRow("title ascending") << int(ChangesModel::Title) << int(Qt::AscendingOrder)
                                     << QStringList {u"gone"_s, u"hundred"_s, u"nine"_s, u"ten"_s};
    // nine and hundred have the same state and must stay in the order in which they were set.
    QTest::newRow("state ascending, stable") << int(ChangesModel::State) << int(Qt::AscendingOrder)
                                             << QStringList {u"nine"_s, u"hundred"_s, u"gone"_s, u"ten"_s};
    QTest::newRow("sales descending") << int(ChangesModel::Sales) << int(Qt::DescendingOrder)
                                      << QStringList {u"ten"_s, u"nine"_s, u"hundred"_s, u"gone"_s};
}

void TestHistory::changesModelSortsByValue()
{
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, titles);
    const auto make = [](const QString &title, qint64 sales, qint64 views, std::optional<qint64> delta,
                          ChangeRow::State state) {
        ChangeRow r;
        r.title = title;
        r.sales = sales;
        r.views = views;
        r.viewsDelta = delta;
        // A rate exists only together with a change; half the change is what a span of two days
        // would give.
        if (delta)
            r.viewsPerDay = double(*delta) / 2;
        r.state = state;
        return r;
    };
    ChangesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows({make(u"nine"_s, 20, 9, 2, ChangeRow::State::Same),
        make(u"hundred"_s, 3, 100, 40, ChangeRow::State::Same),
        make(u"gone"_s, 1, 1000, std::nullopt, ChangeRow::State::Gone),
        make(u"ten"_s, 100, 10, -3, ChangeRow::State::New)});
    // A persistent index has to follow its row through the sort. If the model did not update it, a
    // view's selection would jump to another work.
    const QPersistentModelIndex hundred = model.index(1, ChangesModel::Title);
    model.sort(column, Qt::SortOrder(order));
    QStringList got;
    for (int r = 0; r < model.rowCount(); ++r)
        got.append(model.index(r, ChangesModel::Title).data().toString());
    QCOMPARE(got, titles);
    QCOMPARE(hundred.data().toString(), u"hundred"_s);
}

void TestHistory::changesCsv()
{
    ChangeRow a;
    // Quotes, a comma and a line break in one title: the three things that need quoting in a CSV.
    a.title = u"Tom \"T\" Cat, the\r\nsecond"_s;
    a.address = u"http://127.0.0.1:8080/works/7/edit"_s;
    a.sales = 3;
    a.salesDelta = 1;
    a.comments = 0;
    a.commentsDelta = 0;
    a.favourites = 2;
    a.favouritesDelta = -1;
    a.views = 40;
    a.viewsDelta = 10;
    a.viewsPerDay = 2.5;
    ChangeRow b;
    b.title = u"Caf\u00e9"_s;
    b.address = u"http://127.0.0.1:8080/works/8/caf\u00e9-\"x\""_s;
    b.views = 7;
    // No changes are set on this row, so those cells must come out as empty quoted fields and not
    // as 0.
    b.state = ChangeRow::State::Gone;
    // A work of the same title, new: told apart by its address.
    ChangeRow c = b;
    c.address = u"http://127.0.0.1:8080/works/9/edit"_s;
    c.views = 8;
    c.state = ChangeRow::State::New;
    ChangesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows({a, b, c});
    // The writer takes the rows as the model has them sorted, so the file lists 7, 8 and then 40
    // views, though the row with 40 was set first.
    model.sort(ChangesModel::Views, Qt::AscendingOrder);
    const QString path = m_dir->filePath(u"changes.csv"_s);
    ChangesCsvWriter writer;
    QVERIFY2(writer.write(model.changeRows(), path), qPrintable(writer.errorString()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The text is UTF-8 without a byte order mark, every field is quoted, a quote inside a field
    // is doubled, and lines end in CR LF. The line break inside the title stays within its quotes.
    // A state of "unchanged" is an empty field, and the trend column is missing.
    const QByteArray expected
        = "\"Title\",\"Item\",\"Sales\",\"\xCE\x94 Sales\",\"Comments\",\"\xCE\x94 Comments\","
          "\"Favourites\",\"\xCE\x94 Favourites\",\"Views\",\"\xCE\x94 Views\","
          "\"Views per day\",\"State\"\r\n"
          "\"Caf\xC3\xA9\",\"http://127.0.0.1:8080/works/8/"
          "caf\xC3\xA9-\"\"x\"\"\",\"0\",\"\",\"0\",\"\",\"0\","
          "\"\",\"7\",\"\",\"\",\"gone\"\r\n"
          "\"Caf\xC3\xA9\",\"http://127.0.0.1:8080/works/9/"
          "edit\",\"0\",\"\",\"0\",\"\",\"0\",\"\",\"8\",\"\","
          "\"\",\"new\"\r\n"
          "\"Tom \"\"T\"\" Cat, the\r\nsecond\",\"http://127.0.0.1:8080/works/7/edit\",\"3\",\"+1\",\"0\","
          "\"0\",\"2\",\"-1\",\"40\",\"+10\",\"2.50\",\"\"\r\n";
    QCOMPARE(f.readAll(), expected);
}

// A failed export must leave an earlier file of the same name as it was, so the old contents may
// be replaced only once the new ones are complete.
void TestHistory::changesCsvFailure()
{
    const QString path = m_dir->filePath(u"changes.csv"_s);
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    ChangesCsvWriter writer;
    // 5000 titles of 200 characters make about a million bytes, far beyond the limit of 4096.
    QList<ChangeRow> rows(5000);
    for (ChangeRow &r : rows)
        r.title = QString(200, u'x');
    {
        FileSizeLimit limit(4096);
        if (!limit.active())
            QSKIP("The file size limit cannot be set here");
        QVERIFY(!writer.write(rows, path));
    }
    QVERIFY(!writer.errorString().isEmpty());
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    // A folder as the target is a failure as well, this time without any limit in force.
    QVERIFY(!writer.write(rows, m_dir->path()));
}

void TestHistory::changesCsvShortAndFailingDevice_data()
{
    addFailDeviceRows();
}

void TestHistory::changesCsvShortAndFailingDevice()
{
    // How much the device takes in one write and how much it can hold in all.
    QFETCH(qint64, perWrite);
    QFETCH(qint64, capacity);
    QList<ChangeRow> rows(2000);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The accented letter takes two bytes in UTF-8, so a device that takes a few bytes at a
        // time may split a character, and the bytes must still join up.
        rows[i].title = u"Work %1 \u00e9"_s.arg(i);
        rows[i].views = i;
        rows[i].viewsDelta = 1;
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The full output, written to memory without any limit, is what the results on the restricted
    // device are measured against.
    QVERIFY(ChangesCsvWriter().write(rows, &buffer));
    const QByteArray whole = buffer.data();
    QVERIFY(whole.size() > 70000);
    // One named writer is used for the write and handed over as well, so the helper can look at
    // the state the write left in it.
    ChangesCsvWriter writer;
    checkOnFailDevice(
        whole, perWrite, capacity, writer, [&](QIODevice *device) { return writer.write(rows, device); });
}

// A main of its own instead of Qt's macro, because the same program also serves as the writing
// child process. The choice is made before any test object exists.
int main(int argc, char *argv[])
{
    // Made before the choice, since the child needs it too: Qt's database classes expect an
    // application object.
    QCoreApplication app(argc, argv);
    const QString writer = qEnvironmentVariable("TST_HISTORY_WRITER");
    if (!writer.isEmpty())
        return runWriter(writer);
    TestHistory test;
    // Tells Qt Test where the source lies, which QFINDTESTDATA uses when it looks for the
    // fixtures.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_history.moc"
