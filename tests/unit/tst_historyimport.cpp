// SPDX-License-Identifier: MIT
#include "history/historystore.h"
#include "history/scans/exportreader.h"
#include "outputs/csvwriter.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace history;

namespace {

const QByteArray kHeader
    = "\"Seq\",\"Title\",\"Page\",\"Item\",\"Saleable\",\"Sales\",\"Sales%\",\"Comments\","
      "\"Comments%\",\"Favourtings\",\"Favourtings%\",\"Views\"\r\n";

// One record of an export; `title` and `saleable` are written as given, so a test says which form.
QByteArray record(
    int seq, const QByteArray &title, const QByteArray &saleable = "Available on 2 products", int views = 100)
{
    // The number follows four fixed zeros, so 1 gives "00001" but 1100 gives "00001100". It also
    // goes into the address, so records with different numbers stand for different works. Views
    // are padded to four digits, 7 becoming "0007", and longer numbers are left whole.
    const QByteArray n = QByteArray::number(seq);
    return "\"0000" + n + "\",\"" + title + "\",\"001\",\"http://127.0.0.1/works/" + n + "-w/edit\",\""
        + saleable + "\",\"0003\",\"3.00%\",\"0001\",\"1.00%\",\"0005\",\"5.00%\",\""
        + QByteArray::number(views).rightJustified(4, '0') + "\"\r\n";
}

// Counts rows on the store's own connection, so a test can see leftovers that the store's methods
// would not show. A failed query gives -1, which cannot pass for an empty table where 0 is
// expected.
qint64 countOf(const HistoryStore &store, const QString &table)
{
    QSqlQuery q(QSqlDatabase::database(store.connectionName()));
    // The table names are the test's own constants.
    if (!q.exec(u"SELECT count(*) FROM "_s + table) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

} // namespace

// Qt Test runs the private slots as tests, except that init() runs before each data row and a slot
// ending in _data fills the table for the test of the same name. A new test must therefore be
// declared under private slots, while helpers stay outside it.
class TestHistoryImport : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void readBothForms_data();
    void readBothForms();
    void refused_data();
    void refused();

    void importedAsOneScan();
    void datedByFileNameElseModificationTime_data();
    void datedByFileNameElseModificationTime();
    void notImportedTwice();
    void sameWorksAsAScanAreNotImported_data();
    void sameWorksAsAScanAreNotImported();
    void failureAtLineThreeKeepsNothing();
    void exportOfThisToolRoundTrips();
    void severalFiles();
    void countOutsideTheHistoryRefusesTheFile_data();
    void countOutsideTheHistoryRefusesTheFile();
    void notARegularFileIsRefused_data();
    void notARegularFileIsRefused();
    void largeExportReadInPieces();

private:
    // Returns the full path of the new file, or an empty string when it cannot be opened or is
    // written short.
    QString write(const QString &name, const QByteArray &bytes);
    // Holds the folder for the current data row; replacing the pointer deletes the previous folder
    // with its database and exports.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestHistoryImport::init()
{
    // Each row gets an empty folder, so every test can use the name history.sqlite without meeting
    // scans of an earlier row.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestHistoryImport::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

void TestHistoryImport::readBothForms_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<bool>("olderForm");

    QTest::newRow("doubled quotes") << kHeader + record(1, "Tom & Jerry's \"\"Day\"\" Out")
            + record(2, "Star, Light") + record(3, "Two\r\nlines") + record(4, "\"\"Quoted\"\"")
                                    << QStringList {u"Tom & Jerry's \"Day\" Out"_s, u"Star, Light"_s,
                                           u"Two\r\nlines"_s, u"\"Quoted\""_s}
                                    << false;
    // Here quotes inside a title are not doubled. None of them stands directly before a comma or a
    // line break, so the quote that closes the field can still be told from those in the text.
    QTest::newRow("older form") << kHeader + record(1, "Tom & Jerry's \"Day\" Out") + record(2, "Star, Light")
            + record(3, "Two\r\nlines") + record(4, "He said \"no\"!")
                                << QStringList {u"Tom & Jerry's \"Day\" Out"_s, u"Star, Light"_s,
                                       u"Two\r\nlines"_s, u"He said \"no\"!"_s}
                                << true;
    // The QByteArray wrapper gives one value to call replace() on, so the header loses its CR as
    // well as the record.
    QTest::newRow("older form, LF only") << QByteArray(kHeader + record(1, "A \"b\" c")).replace("\r\n", "\n")
                                         << QStringList {u"A \"b\" c"_s} << true;
    // chopped(2) takes off the final CR LF, so the last record ends with the input itself.
    QTest::newRow("no final line end")
        << kHeader + record(1, "Fox").chopped(2) << QStringList {u"Fox"_s} << false;
    // A header without records is a valid export with no rows, unlike the empty input in
    // refused_data().
    QTest::newRow("header only") << kHeader << QStringList {} << false;
    // The mark must be skipped before the header is compared, and the two bytes C3 A9 must come
    // back as one character.
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + kHeader + record(1, "Caf\xC3\xA9")
                                     << QStringList {u"Caf\u00e9"_s} << false;
}

void TestHistoryImport::readBothForms()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, titles);
    QFETCH(bool, olderForm);
    const ExportContents c = readExport(bytes);
    QVERIFY2(c.ok, qPrintable(u"line %1: %2"_s.arg(c.errorLine).arg(c.errorString)));
    QCOMPARE(c.olderForm, olderForm);
    QStringList got;
    for (const StatsTable::Row &r : c.rows)
        got.append(r[StatsTable::Title]);
    QCOMPARE(got, titles);
    // Seq is the first column and Views the last, so both being right shows that commas, quotes
    // and line breaks in the title between them did not shift any field. The values stay text with
    // their zeros, as "0100", and the rows keep the order of the input.
    for (qsizetype i = 0; i < c.rows.size(); ++i) {
        QCOMPARE(c.rows.at(i)[StatsTable::Views], u"0100"_s);
        QCOMPARE(c.rows.at(i)[StatsTable::Seq], u"0000"_s + QString::number(i + 1));
    }
}

void TestHistoryImport::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("what");

    QTest::newRow("empty") << QByteArray() << 1 << u"empty"_s;
    QTest::newRow("another header") << QByteArray("\"Name\",\"Views\"\r\n\"a\",\"1\"\r\n") << 1
                                    << u"not the header line of a stats table export"_s;
    QTest::newRow("too few fields at line 3") << kHeader + record(1, "Fox") + "\"00002\",\"Owl\",\"001\"\r\n"
            + record(3, "Kite") << 3 << u"3 fields"_s;
    QTest::newRow("bare field") << kHeader + record(1, "Fox") + record(2, "Owl").replace("\"Owl\"", "Owl")
                                << 3 << u"does not begin with a double quote"_s;
    QTest::newRow("no closing quote") << kHeader + "\"00001\",\"Fox" << 2 << u"no closing double quote"_s;
    // A lone E9 byte is not valid UTF-8: it opens a three-byte sequence, but a quote follows it.
    QTest::newRow("not UTF-8 at line 2") << kHeader + record(1, "Caf\xE9") << 2 << u"not UTF-8"_s;
    QTest::newRow("not UTF-8 at line 2, after two byte-order marks")
        << "\xEF\xBB\xBF\xEF\xBB\xBF" + kHeader + record(1, "Caf\xE9") << 2 << u"not UTF-8"_s;
    // The length is given because the literal holds a zero byte; without it the array would end
    // after the letter a.
    QTest::newRow("binary") << kHeader + QByteArray("\"a\0b\"", 5) << 2 << u"binary"_s;
    QTest::newRow("line break in a field counts lines") << kHeader + record(1, "Two\r\nlines") + "\"x\"\r\n"
                                                        << 4 << u"1 field where"_s;
}

void TestHistoryImport::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, what);
    const ExportContents c = readExport(bytes);
    QVERIFY(!c.ok);
    // Records read before the error are not handed out, so a caller cannot take part of an export
    // for the whole.
    QVERIFY(c.rows.isEmpty());
    QCOMPARE(c.errorLine, line);
    QVERIFY2(c.errorString.contains(what), qPrintable(c.errorString));
}

void TestHistoryImport::importedAsOneScan()
{
    HistoryStore store(m_dir->filePath(u"history.sqlite"_s));
    // The second work is "Not Visible", which the import must turn into a private one. The first
    // keeps the default of 100 views.
    const QString path = write(u"art-2024-05-01.csv"_s,
        kHeader + record(1, "Fox \"\"red\"\", quick") + record(2, "Owl", "Not Visible", 7));
    const ImportResult r = store.importExport(Category::Art, path);
    QVERIFY2(r.outcome == ImportResult::Outcome::Imported, qPrintable(r.message()));
    QCOMPARE(r.scan.number, 1);
    // With true the private work is counted too, giving 2 works and 100 + 7 = 107 views; with
    // false only the visible one remains.
    QCOMPARE(r.scan.works(true), 2);
    QCOMPARE(r.scan.works(false), 1);
    QCOMPARE(r.scan.views(true), 107);
    QCOMPARE(r.scan.importedFrom, u"art-2024-05-01.csv"_s);
    QVERIFY2(r.message().startsWith(u"art-2024-05-01.csv: imported as scan 1 of Art (2 works"_s),
        qPrintable(r.message()));
    const QList<WorkReading> read = store.readings(r.scan.id).value;
    QCOMPARE(read.size(), 2);
    QCOMPARE(read.at(0).title, u"Fox \"red\", quick"_s);
    // The padded text "0003" and "0005" from record() must arrive as the numbers 3 and 5.
    QCOMPARE(read.at(0).sales, 3);
    QCOMPARE(read.at(0).favourites, 5);
    QCOMPARE(read.at(1).isPrivate, true);
    // Asks the store again, so the file name is checked in the saved scan and not just in the
    // returned result.
    QCOMPARE(store.scans(Category::Art).value.constFirst().importedFrom, u"art-2024-05-01.csv"_s);
    QVERIFY(store.scans(Category::Writing).value.isEmpty());
}

void TestHistoryImport::datedByFileNameElseModificationTime_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDateTime>("takenAt");
    // Must stay equal to the time that the test sets on the file, since the rows without a usable
    // date expect it back.
    const QDateTime mtime(QDate(2023, 11, 5), QTime(8, 30));
    // A date in the name carries no time of day, so the scan is placed at noon. 29 February is a
    // real day in 2024, which the row with 30 February is set against.
    QTest::newRow("date in name") << u"stats-2024-02-29.csv"_s << QDateTime(QDate(2024, 2, 29), QTime(12, 0));
    QTest::newRow("date only") << u"2021-01-31.csv"_s << QDateTime(QDate(2021, 1, 31), QTime(12, 0));
    QTest::newRow("no date") << u"art.csv"_s << mtime;
    QTest::newRow("not a real date") << u"art-2024-02-30.csv"_s << mtime;
    // The digits 2024-01-01 do occur in this name, but with one more digit on either side. A date
    // counts only when it is not part of a longer number.
    QTest::newRow("longer number") << u"art-12024-01-011.csv"_s << mtime;
}

void TestHistoryImport::datedByFileNameElseModificationTime()
{
    QFETCH(QString, name);
    QFETCH(QDateTime, takenAt);
    const QString path = write(name, kHeader + record(1, "Fox"));
    QFile f(path);
    // setFileTime() needs an open file, and ReadWrite opens it without emptying it as WriteOnly
    // would.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime(QDate(2023, 11, 5), QTime(8, 30)), QFileDevice::FileModificationTime));
    f.close();
    HistoryStore store(m_dir->filePath(u"history.sqlite"_s));
    const ImportResult r = store.importExport(Category::Art, path);
    QCOMPARE(r.outcome, ImportResult::Outcome::Imported);
    QCOMPARE(r.scan.takenAt, takenAt);
    QCOMPARE(store.scans(Category::Art).value.constFirst().takenAt, takenAt);
}

void TestHistoryImport::notImportedTwice()
{
    HistoryStore store(m_dir->filePath(u"history.sqlite"_s));
    const QByteArray bytes = kHeader + record(1, "Fox");
    const QString path = write(u"art-2024-05-01.csv"_s, bytes);
    QCOMPARE(store.importExport(Category::Art, path).outcome, ImportResult::Outcome::Imported);
    const ImportResult again = store.importExport(Category::Art, path);
    QCOMPARE(again.outcome, ImportResult::Outcome::AlreadyImported);
    // The result of a repeated import carries the scan made the first time, so the message can
    // name its number.
    QCOMPARE(again.scan.number, 1);
    QVERIFY2(again.message().contains(u"already imported as scan 1 of Art"_s), qPrintable(again.message()));
    // A copy under another name is the same export.
    const ImportResult copy = store.importExport(Category::Art, write(u"copy.csv"_s, bytes));
    // The outcome is AlreadyImported although the name is new, so the export is recognised by its
    // content.
    QCOMPARE(copy.outcome, ImportResult::Outcome::AlreadyImported);
    // Another store on the file knows it too.
    HistoryStore other(m_dir->filePath(u"history.sqlite"_s));
    // The second store object has imported nothing itself, so the knowledge must come from the
    // database and not from memory.
    QCOMPARE(other.importExport(Category::Art, path).outcome, ImportResult::Outcome::AlreadyImported);
    QCOMPARE(store.scans(Category::Art).value.size(), 1);
    // A file with other counts is a new scan.
    QCOMPARE(store.importExport(Category::Art, write(u"b.csv"_s, kHeader + record(1, "Fox", "Visible", 101)))
                 .outcome,
        ImportResult::Outcome::Imported);
}

// The rows are compared with a scan holding Fox with 100 views, Secret, private, with 40, and Owl
// with 7. An export matches when it has the same visible works with the same counts; private works
// may be absent from it, but those it does contain must agree as well.
void TestHistoryImport::sameWorksAsAScanAreNotImported_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("category");
    QTest::addColumn<bool>("alreadyThere");

    const QByteArray fox = record(1, "Fox", "Available on 2 products", 100);
    const QByteArray secret = record(2, "Secret", "Not Visible", 40);
    const QByteArray owl = record(3, "Owl", "Available on 1 product", 7);
    const int art = int(Category::Art);
    QTest::newRow("its own export") << kHeader + fox + secret + owl << art << true;
    QTest::newRow("exported without private works") << kHeader + fox + owl << art << true;
    // Order, title and the wording of the Saleable field may all differ; none of them makes a new
    // scan while the works and counts are the same.
    QTest::newRow("in another order, renamed")
        << kHeader + owl + record(1, "Fox at Dusk", "Visible", 100) << art << true;
    QTest::newRow("a count of its own") << kHeader + record(1, "Fox", "Visible", 101) + owl << art << false;
    // Owl is visible, so its absence makes a difference, unlike that of the private work two rows
    // above.
    QTest::newRow("a work fewer") << kHeader + fox << art << false;
    QTest::newRow("a work more") << kHeader + fox + owl + record(4, "Kite") << art << false;
    // Secret has 41 views here against 40 in the scan, so a private work that is present is
    // compared like the others.
    QTest::newRow("a private work of its own")
        << kHeader + fox + record(2, "Secret", "Not Visible", 41) + owl << art << false;
    // The counts are equal and only the visibility has changed, which is enough for a new scan.
    QTest::newRow("a public work the scan held as private")
        << kHeader + fox + record(2, "Secret", "Available on 1 product", 40) + owl << art << false;
    QTest::newRow("another category") << kHeader + fox + owl << int(Category::Writing) << false;
}

void TestHistoryImport::sameWorksAsAScanAreNotImported()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, category);
    QFETCH(bool, alreadyThere);
    HistoryStore store(m_dir->filePath(u"history.sqlite"_s));
    // The scan read a private work whatever its box said; an earlier scan of other counts comes first.
    const ExportContents earlier = readExport(kHeader + record(1, "Fox", "Visible", 90));
    const ExportContents scanned = readExport(kHeader + record(1, "Fox", "Available on 2 products", 100)
        + record(2, "Secret", "Not Visible", 40) + record(3, "Owl", "Available on 1 product", 7));
    QVERIFY(earlier.ok && scanned.ok);
    const QDateTime day(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    QVERIFY(store.saveScan(Category::Art, day, earlier.rows, false).ok);
    QVERIFY(store.saveScan(Category::Art, day.addDays(1), scanned.rows, false).ok);
    // Taken after both scans are saved, so the later comparison shows what the import alone added.
    const qint64 readingsBefore = countOf(store, u"readings"_s);

    const ImportResult r = store.importExport(Category(category), write(u"export-2024-05-03.csv"_s, bytes));
    if (alreadyThere) {
        // Distinct from AlreadyImported: the matching scan came from saveScan() and not from a
        // file. It is number 2, so the search must go past the earlier scan with 90 views.
        QCOMPARE(r.outcome, ImportResult::Outcome::AlreadyInHistory);
        QCOMPARE(r.scan.number, 2);
        QCOMPARE(r.message(),
            u"export-2024-05-03.csv: already in the history as scan 2 of Art; it was not imported again"_s);
        // Nothing of it is kept.
        QCOMPARE(store.scans(Category::Art).value.size(), 2);
        QCOMPARE(countOf(store, u"readings"_s), readingsBefore);
        // The file is not noted as imported either, since it led to no scan.
        QCOMPARE(countOf(store, u"imports"_s), 0);
    } else {
        QVERIFY2(r.outcome == ImportResult::Outcome::Imported, qPrintable(r.message()));
        // The date in the file name, 3 May, lies after both saved scans of 1 and 2 May, so the new
        // scan is last in its category's list.
        QCOMPARE(store.scans(Category(category)).value.constLast().id, r.scan.id);
    }
}

void TestHistoryImport::failureAtLineThreeKeepsNothing()
{
    HistoryStore store(m_dir->filePath(u"history.sqlite"_s));
    const QString path = write(
        u"bad-2024-05-01.csv"_s, kHeader + record(1, "Fox") + "\"00002\",\"Owl\"\r\n" + record(3, "Kite"));
    const ImportResult r = store.importExport(Category::Art, path);
    QCOMPARE(r.outcome, ImportResult::Outcome::Refused);
    QCOMPARE(r.errorLine, 3);
    QVERIFY2(r.message().startsWith(u"bad-2024-05-01.csv: not imported, nothing of it was kept: line 3: "_s),
        qPrintable(r.message()));
    QVERIFY(store.scans(Category::Art).value.isEmpty());
    // The tables are counted directly because a work or reading left without its scan would not
    // appear in scans().
    for (const QString &table : {u"scans"_s, u"works"_s, u"readings"_s, u"imports"_s})
        QCOMPARE(countOf(store, table), 0);
    // A refused file may be mended and imported afterwards.
    QFile f(path);
    // WriteOnly empties the file first. Path and name stay the same, so the import that follows
    // also shows that a refusal does not block them.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kHeader + record(1, "Fox") + record(2, "Owl") + record(3, "Kite"));
    f.close();
    QCOMPARE(store.importExport(Category::Art, path).outcome, ImportResult::Outcome::Imported);
    QCOMPARE(countOf(store, u"readings"_s), 3);
}

void TestHistoryImport::exportOfThisToolRoundTrips()
{
    StatsTable table;
    // Titles a spreadsheet would run as formulas are written guarded and read back as they were.
    const QStringList titles = {u"Tom \"T\", Cat"_s, u"Two\r\nlines"_s, u"\u590f\u306e\u591c"_s, u"=1+1"_s,
        u"'=HYPERLINK(\"x\")"_s, u"-3"_s, u"@home"_s};
    // One row for each title, in order, so the index links a title with its address and its
    // reading below. The title that itself begins with an apostrophe must come back with it,
    // although guards are removed on reading.
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const qsizetype r = table.appendRow(u"0000"_s + QString::number(i + 1));
        table.setCell(r, StatsTable::Title, titles.at(i));
        // The address has a query here, while the reading is expected without "?x=1".
        table.setCell(r, StatsTable::Item, u"http://127.0.0.1/works/%1/edit?x=1"_s.arg(i));
        table.setCell(r, StatsTable::Saleable, u"Available on 1 product"_s);
        table.setCell(r, StatsTable::Views, u"0042"_s);
        table.setCell(r, StatsTable::Sales, u"0002"_s);
    }
    const QString path = m_dir->filePath(u"export.csv"_s);
    CsvWriter writer;
    QVERIFY(writer.write(table, path));
    HistoryStore store(m_dir->filePath(u"history.sqlite"_s));
    const ImportResult r = store.importExport(Category::Writing, path);
    QVERIFY2(r.outcome == ImportResult::Outcome::Imported, qPrintable(r.message()));
    const QList<WorkReading> read = store.readings(r.scan.id).value;
    QCOMPARE(read.size(), titles.size());
    for (qsizetype i = 0; i < titles.size(); ++i) {
        QCOMPARE(read.at(i).title, titles.at(i));
        QCOMPARE(read.at(i).address, u"http://127.0.0.1/works/%1/edit"_s.arg(i));
        QCOMPARE(read.at(i).views, 42);
        QCOMPARE(read.at(i).sales, 2);
    }
}

void TestHistoryImport::severalFiles()
{
    HistoryStore store(m_dir->filePath(u"history.sqlite"_s));
    // The two files differ in their views, 10 and 80. With equal counts the second would be found
    // in the history and not make a scan of its own.
    const QString a = write(u"a-2024-01-01.csv"_s, kHeader + record(1, "Fox", "Visible", 10));
    const QString b = write(u"b-2024-01-08.csv"_s, kHeader + record(1, "Fox", "Visible", 80));
    const QString missing = m_dir->filePath(u"missing.csv"_s);
    // There is one result per path, in the order given. The absent file is refused without
    // stopping those after it, and the repeated one is recognised within the same call.
    const QList<ImportResult> results = store.importExports(Category::Art, {a, missing, b, a});
    QCOMPARE(results.size(), 4);
    QCOMPARE(results.at(0).outcome, ImportResult::Outcome::Imported);
    QCOMPARE(results.at(1).outcome, ImportResult::Outcome::Refused);
    QVERIFY2(results.at(1).message().contains(u"cannot be read"_s), qPrintable(results.at(1).message()));
    QCOMPARE(results.at(2).outcome, ImportResult::Outcome::Imported);
    QCOMPARE(results.at(3).outcome, ImportResult::Outcome::AlreadyImported);
    // Imported exports compare as scans do, a week apart.
    const Comparison c = store.compareWithPrevious(results.at(2).scan.id, false);
    QVERIFY2(c.ok, qPrintable(c.errorString));
    QCOMPARE(c.rows.size(), 1);
    // From 1 to 8 January the views rise from 10 to 80, so the difference is 70, and over 7 days
    // that makes 10 a day.
    QCOMPARE(c.rows.constFirst().viewsDelta, 70);
    QCOMPARE(*c.rows.constFirst().viewsPerDay, 10.0);
}

void TestHistoryImport::countOutsideTheHistoryRefusesTheFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("what");

    // record() takes its views as an int, which cannot hold these values, so the text is exchanged
    // afterwards. The pattern includes the line end so that it can match only the last field.
    const auto withViews = [](int seq, const QByteArray &views) {
        return record(seq, "Owl").replace("\"0100\"\r\n", QByteArray("\"" + views + "\"\r\n"));
    };
    QTest::newRow("twenty digits")
        << kHeader + record(1, "Fox") + withViews(2, "99999999999999999999") << 3
        << u"the Views count \"99999999999999999999\" is more than the history can hold"_s;
    QTest::newRow("an exponent") << kHeader + withViews(1, "1e300") << 2
                                 << u"more than the history can hold"_s;
    // This is the smallest value that must be refused; kMaxCount itself is accepted for a single
    // work, as the next row needs.
    QTest::newRow("one beyond the largest") << kHeader + withViews(1, QByteArray::number(kMaxCount + 1)) << 2
                                            << u"more than the history can hold"_s;
    // Each count fits; their sum at the 1,025th work does not.
    QByteArray many = kHeader;
    for (int i = 1; i <= 1100; ++i)
        many += withViews(i, QByteArray::number(kMaxCount));
    QTest::newRow("a sum beyond 64 bits") << many << 1026 << u"add up to more than the history can hold"_s;
}

void TestHistoryImport::countOutsideTheHistoryRefusesTheFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, what);
    HistoryStore store(m_dir->filePath(u"history.sqlite"_s));
    const ImportResult r = store.importExport(Category::Art, write(u"big.csv"_s, bytes));
    QCOMPARE(r.outcome, ImportResult::Outcome::Refused);
    QCOMPARE(r.errorLine, line);
    // The line number is checked in the text as well as in errorLine, so that the two cannot drift
    // apart.
    QVERIFY2(r.errorString.startsWith(u"line %1: "_s.arg(line)), qPrintable(r.errorString));
    QVERIFY2(r.errorString.contains(what), qPrintable(r.errorString));
    // In the row with the sum, over a thousand acceptable works come before the failure, and none
    // of them may remain.
    for (const QString &table : {u"scans"_s, u"works"_s, u"readings"_s, u"imports"_s})
        QCOMPARE(countOf(store, table), 0);
}

void TestHistoryImport::notARegularFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pipe") << u"pipe"_s;
    QTest::newRow("folder") << u"folder"_s;
    QTest::newRow("device") << u"device"_s;
}

void TestHistoryImport::notARegularFileIsRefused()
{
    QFETCH(QString, kind);
    QString path = m_dir->filePath(u"export-2024-01-01.csv"_s);
    // Pipe and folder get a name that would suit an export, so only their kind can be the reason
    // for the refusal. The device /dev/zero yields zero bytes without end, so reading it to the
    // end would never finish. mkfifo() takes the path in the file system's encoding, hence
    // encodeName().
    if (kind == u"pipe")
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == u"folder")
        QVERIFY(QDir().mkdir(path));
    else
        path = u"/dev/zero"_s;
    HistoryStore store(m_dir->filePath(u"history.sqlite"_s));
    // Nobody writes into the pipe: reading it would wait for ever.
    const ImportResult r = store.importExport(Category::Art, path);
    QCOMPARE(r.outcome, ImportResult::Outcome::Refused);
    QVERIFY2(r.errorString.contains(u"not a regular file"_s), qPrintable(r.errorString));
    QCOMPARE(countOf(store, u"scans"_s), 0);
}

void TestHistoryImport::largeExportReadInPieces()
{
    // Larger than the reader's piece, with quotes, commas, line breaks and characters of two to four
    // bytes everywhere, so that pieces end inside fields, records and characters.
    StatsTable table;
    const QStringList titles = {u"Tom \"T\", Cat"_s, u"Two\r\nlines"_s, u"\u590f\u306e\u591c \u00e9"_s,
        u"\U0001F98A fox \"\""_s, u"plain"_s, u"\"\r\n\""_s, u"ends in a quote\""_s};
    constexpr int kRows = 15000;
    for (int i = 0; i < kRows; ++i) {
        const qsizetype r = table.appendRow(QString::number(i + 1).rightJustified(5, u'0'));
        // The padding of 0 to 96 letters varies the record length, so that piece ends fall at
        // different places in the records. With 7 titles a combination returns only after 679
        // rows. At i = 97 the padding is empty and the last title is chosen, so that field really
        // does end in a quote.
        table.setCell(r, StatsTable::Title, titles.at(i % titles.size()) + QString(i % 97, u'x'));
        table.setCell(r, StatsTable::Item, u"http://127.0.0.1/works/%1/edit"_s.arg(i));
        // Every tenth row, beginning with row 0, is private: 1,500 of the 15,000.
        table.setCell(r, StatsTable::Saleable, i % 10 ? u"Available on 1 product"_s : u"Not Visible"_s);
        table.setCell(r, StatsTable::Views, QString::number(i));
    }
    const QString path = m_dir->filePath(u"export.csv"_s);
    CsvWriter writer;
    QVERIFY(writer.write(table, path));
    // Guards the purpose of the test: if the rows were made fewer or shorter, the file might be
    // read in one piece and the rest would prove nothing. The bound is 2,097,152 bytes.
    QVERIFY(QFileInfo(path).size() > 2 * (1 << 20));
    HistoryStore store(m_dir->filePath(u"history.sqlite"_s));
    const ImportResult r = store.importExport(Category::Art, path);
    QVERIFY2(r.outcome == ImportResult::Outcome::Imported, qPrintable(r.message()));
    QCOMPARE(r.scan.works(true), kRows);
    // Without the private works 15,000 - 1,500 = 13,500 remain.
    QCOMPARE(r.scan.works(false), kRows - kRows / 10);
    // Views run from 0 to 14,999, so their sum is 15,000 * 14,999 / 2 = 112,492,500. A record lost
    // or read twice at a piece end would nearly always change it.
    QCOMPARE(r.scan.views(true), qint64(kRows) * (kRows - 1) / 2);
    QVERIFY(r.scan.includePrivate);
    const QList<WorkReading> read = store.readings(r.scan.id).value;
    QCOMPARE(read.size(), kRows);
    for (int i = 0; i < kRows; ++i) {
        // Compared row by row with the table that was written, so a character broken at a piece
        // end or a changed order shows at its own row.
        QCOMPARE(read.at(i).title, table.allRows().at(i)[StatsTable::Title]);
        QCOMPARE(read.at(i).views, i);
    }
}

// Supplies main() with an application object that needs no display. The moc output is included
// below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestHistoryImport)

#include "tst_historyimport.moc"
