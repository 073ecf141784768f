// SPDX-License-Identifier: MIT
#include "outputs/csvrecords.h"
#include "outputs/csvwriter.h"
#include "scan/statstable.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include "faildevice.h"
#include "filesizelimit.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Tests that CsvWriter turns a StatsTable into exact CSV bytes, both to an open device and to a
// path. Most tests fill a table, take its bytes from written() and read them back through
// parseStrictCsv(), whose record 0 is the header, so table row r is record r + 1. Cells then pass
// through unguardedField() before they are compared, because the writer puts a single quote before
// text a spreadsheet would run. The failure tests check instead that a refused write reports a
// reason and leaves the earlier file as it was. The last test rebuilds the expected bytes by a
// second, slower route and compares the two.
struct Parsed
{
    // The records read before an error stay here, so check errorString before trusting the count.
    QList<QStringList> records;
    QString errorString; // empty when the bytes are valid
};

// A strict RFC 4180 reader for what the tool writes: UTF-8 without a byte-order mark, every field in
// double quotes with inner quotes doubled, fields separated by one comma, CR LF after every record.
// Anything else (a bare field, a lone quote, text after a closing quote, a missing final CR LF) is an
// error with its offset.
Parsed parseStrictCsv(const QByteArray &bytes)
{
    Parsed out;
    // The mark is looked for in the raw bytes because QStringDecoder drops a leading one by
    // default, and the text would then look as if it had none.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        out.errorString = u"byte-order mark"_s;
        return out;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString s = decoder(bytes);
    if (decoder.hasError()) {
        out.errorString = u"not UTF-8"_s;
        return out;
    }
    qsizetype i = 0;
    // Captures i by reference, so the offset is the reader's position at the moment of the call.
    // It counts UTF-16 units of the decoded text, not bytes.
    const auto fail = [&](const QString &what) {
        out.errorString = what + u" at "_s + QString::number(i);
        return out;
    };
    // Each round reads one record. Empty input never enters the loop and gives no records and no
    // error, so a test has to check the record count as well.
    while (i < s.size()) {
        QStringList record;
        // Each round reads one field: s[i] exists here, since the outer loop or the check after a
        // comma has made sure of it. For the text "a""b","" and CR LF the rounds give a"b and then
        // an empty field.
        for (;;) {
            if (s[i] != u'"')
                return fail(u"field without an opening quote"_s);
            ++i;
            QString field;
            for (;;) {
                if (i >= s.size())
                    return fail(u"field without a closing quote"_s);
                if (s[i] == u'"') {
                    // A quote followed by another is one quote of the text, and both are stepped
                    // over. A quote followed by anything else closes the field, and what may come
                    // next is judged below. Commas and line breaks met before that are plain
                    // content.
                    if (i + 1 < s.size() && s[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += s[i++];
            }
            record << field;
            if (i < s.size() && s[i] == u',') {
                ++i;
                // Without this check the next round would read s[i] past the end of the text.
                if (i >= s.size())
                    return fail(u"comma at the end"_s);
                continue;
            }
            // Both characters are required, and i + 1 is tested first so that a CR as the very
            // last character falls through to the error.
            if (i + 1 < s.size() && s[i] == u'\r' && s[i + 1] == u'\n') {
                i += 2;
                break;
            }
            return fail(u"no comma or CR LF after a field"_s);
        }
        out.records << record;
    }
    return out;
}

// Taken from StatsTable itself, so tests that use it follow a renamed column; emptyTable() is the
// one that spells the names out.
QStringList headerTexts()
{
    QStringList h;
    for (int c = 0; c < StatsTable::ColumnCount; ++c)
        h << StatsTable::headerText(c);
    return h;
}

// A failed write comes back as its message in place of the data. That text does not begin with a
// double quote, so parseStrictCsv() rejects it at offset 0 and a byte comparison shows the reason.
QByteArray written(const StatsTable &table)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    CsvWriter writer;
    if (!writer.write(table, &buffer))
        return "write failed: " + writer.errorString().toUtf8();
    return buffer.data();
}

// A file that cannot be opened reads as empty, so compare the result with content that is known
// not to be empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A short write counts as failure too, so a test does not start from a half-written file.
bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A table of `rows` ordinary works, the sort of content a finished scan holds.
void fillWorks(StatsTable &table, int rows)
{
    // Rows go after those already in the table, but the numbering starts again at 1. The third row
    // made here has Seq 00003 and Views 00014 (2 * 7, padded to five digits).
    for (int r = 0; r < rows; ++r) {
        const qsizetype at = table.appendRow(u"%1"_s.arg(r + 1, 5, 10, QChar(u'0')));
        table.setCell(at, StatsTable::Title, u"Work number %1, with a longer title"_s.arg(r + 1));
        table.setCell(at, StatsTable::Page, u"001"_s);
        table.setCell(at, StatsTable::Item, u"https://market.example/works/%1/edit"_s.arg(r + 1));
        table.setCell(at, StatsTable::Views, u"%1"_s.arg(r * 7, 5, 10, QChar(u'0')));
    }
}

} // namespace

class TestCsvWriter : public QObject
{
    Q_OBJECT
private slots:
    void emptyTable();
    void fieldsSurvive_data();
    void fieldsSurvive();
    void formulasAreGuarded_data();
    void formulasAreGuarded();
    void rowsInSortedOrder_data();
    void rowsInSortedOrder();
    void fileReplaced();
    void failedWrite_data();
    void failedWrite();
    void shortAndFailingDevice_data();
    void shortAndFailingDevice();
    void sameBytesAsEachLineConvertedAlone();
};

// The header record is written even with no rows. Its bytes are spelled out here, so a renamed,
// added or moved column fails this test and has to be a deliberate change of the format.
void TestCsvWriter::emptyTable()
{
    StatsTable table;
    QCOMPARE(written(table),
        QByteArray("\"Seq\",\"Title\",\"Page\",\"Item\",\"Saleable\",\"Sales\",\"Sales%\",\"Comments\","
                   "\"Comments%\",\"Favourtings\",\"Favourtings%\",\"Views\"\r\n"));
}

// The two texts sit in different columns of one row, so a separator or quote that leaks out of one
// field would shift or break the next. Some Saleable texts begin with a CR and so also pass
// through the guard.
void TestCsvWriter::fieldsSurvive_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("saleable");

    QTest::newRow("plain text") << u"Rain"_s << u"Available"_s;
    QTest::newRow("empty cells") << QString() << QString();
    QTest::newRow("comma") << u"Salt, pepper"_s << u"a,b,,c"_s;
    QTest::newRow("double quotes inside") << u"Say \"hi\", then go"_s << u"\"quoted\""_s;
    QTest::newRow("only quotes") << u"\""_s << u"\"\"\""_s;
    QTest::newRow("line feed") << u"first\nsecond"_s << u"\n"_s;
    QTest::newRow("CR LF") << u"first\r\nsecond\r\n"_s << u"\r\n\"x\",\r\n"_s;
    QTest::newRow("lone CR") << u"first\rsecond"_s << u"\r"_s;
    QTest::newRow("spaces kept") << u"  padded  "_s << u" "_s;
    QTest::newRow("letters beyond ASCII") << u"Caf\u00e9 \u96e8 \U0001F600"_s << u"\u00a0nbsp"_s;
}

void TestCsvWriter::fieldsSurvive()
{
    QFETCH(QString, title);
    QFETCH(QString, saleable);

    StatsTable table;
    table.appendRow(u"00001"_s);
    table.setCell(0, StatsTable::Title, title);
    table.setCell(0, StatsTable::Saleable, saleable);
    table.setCell(0, StatsTable::Views, u"00012"_s);
    fillWorks(table, 1); // a second, ordinary row after the one under test

    const Parsed parsed = parseStrictCsv(written(table));
    QVERIFY2(parsed.errorString.isEmpty(), qPrintable(parsed.errorString));
    // The header and two rows. Line breaks inside a cell must not add to this number.
    QCOMPARE(parsed.records.size(), 3);
    QCOMPARE(parsed.records.at(0), headerTexts());
    for (int r = 0; r < 2; ++r) {
        QCOMPARE(parsed.records.at(r + 1).size(), int(StatsTable::ColumnCount));
        // As the import of an export reads it back (a field beginning with a CR is guarded).
        for (int c = 0; c < StatsTable::ColumnCount; ++c)
            QCOMPARE(unguardedField(parsed.records.at(r + 1).at(c)), table.cell(r, c));
    }
}

// The expected field already has its inner quotes doubled. The guard goes before text beginning
// with a formula sign, a tab or a CR, but not before a plain number such as -3. A cell '=1 needs a
// second quote, because '=1 is already the written form of =1 and the import could not tell the
// two apart.
void TestCsvWriter::formulasAreGuarded_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QByteArray>("field"); // as written, between its double quotes
    QTest::newRow("a sum") << u"=1+1"_s << QByteArray("'=1+1");
    QTest::newRow("a live link") << u"=HYPERLINK(\"http://x\")"_s
                                 << QByteArray("'=HYPERLINK(\"\"http://x\"\")");
    QTest::newRow("plus") << u"+cmd"_s << QByteArray("'+cmd");
    QTest::newRow("minus") << u"-2+3"_s << QByteArray("'-2+3");
    QTest::newRow("at") << u"@SUM(A1)"_s << QByteArray("'@SUM(A1)");
    QTest::newRow("tab") << u"\tx"_s << QByteArray("'\tx");
    QTest::newRow("carriage return") << u"\rx"_s << QByteArray("'\rx");
    QTest::newRow("a sign alone") << u"-"_s << QByteArray("'-");
    QTest::newRow("a count as page text") << u"=2+2"_s << QByteArray("'=2+2");
    QTest::newRow("a negative number") << u"-3"_s << QByteArray("-3");
    QTest::newRow("a ratio") << u"+7.5%"_s << QByteArray("+7.5%");
    QTest::newRow("a grouped number") << u"-1,234.50"_s << QByteArray("-1,234.50");
    QTest::newRow("a quote before a formula") << u"'=1"_s << QByteArray("''=1");
    QTest::newRow("two quotes before a formula") << u"''-x"_s << QByteArray("'''-x");
    QTest::newRow("a quote before a number") << u"'-3"_s << QByteArray("''-3");
    QTest::newRow("a quote before a word") << u"'Tis"_s << QByteArray("'Tis");
    QTest::newRow("a formula sign later") << u"a=b"_s << QByteArray("a=b");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestCsvWriter::formulasAreGuarded()
{
    QFETCH(QString, cell);
    QFETCH(QByteArray, field);
    StatsTable table;
    table.appendRow(u"00001"_s);
    table.setCell(0, StatsTable::Title, cell);
    const QByteArray bytes = written(table);
    // Skips the header, whose texts hold no line break, so the first CR LF ends it.
    const QByteArray record = bytes.mid(bytes.indexOf("\r\n") + 2);
    // The closing quote and comma are part of the comparison, so extra characters after the
    // expected text fail as well.
    QVERIFY2(record.startsWith(QByteArray("\"00001\",\"" + field + "\",")), record.constData());
    // The import of the export gives the text back as it was.
    const Parsed parsed = parseStrictCsv(bytes);
    QVERIFY2(parsed.errorString.isEmpty(), qPrintable(parsed.errorString));
    QCOMPARE(unguardedField(parsed.records.at(1).at(StatsTable::Title)), cell);
}

// The first click on a column sorts upwards and the second downwards. Views compare as numbers: 9,
// 10, 100 gives rows 2, 1, 3, while text order would put 10 and 100 before 9 and give 1, 3, 2.
void TestCsvWriter::rowsInSortedOrder_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("seqs");

    // Rows as read: 1 "pear" 10 views, 2 "apple" 9 views, 3 "fig" 100 views.
    QTest::newRow("as read") << int(StatsTable::Title) << 0 << QStringList {u"1"_s, u"2"_s, u"3"_s};
    QTest::newRow("by title, ascending")
        << int(StatsTable::Title) << 1 << QStringList {u"2"_s, u"3"_s, u"1"_s};
    QTest::newRow("by title, descending")
        << int(StatsTable::Title) << 2 << QStringList {u"1"_s, u"3"_s, u"2"_s};
    QTest::newRow("by views, ascending")
        << int(StatsTable::Views) << 1 << QStringList {u"2"_s, u"1"_s, u"3"_s};
}

void TestCsvWriter::rowsInSortedOrder()
{
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QStringList, seqs);

    StatsTable table;
    const QStringList titles {u"pear"_s, u"apple"_s, u"fig"_s};
    const QStringList views {u"10"_s, u"9"_s, u"100"_s};
    // Seq is the row's place as read, counted from 1, and stays with the row when the table is
    // sorted. That lets the check below find the title again: Seq 2 means titles.at(1), "apple".
    for (int r = 0; r < 3; ++r) {
        table.appendRow(QString::number(r + 1));
        table.setCell(r, StatsTable::Title, titles.at(r));
        table.setCell(r, StatsTable::Views, views.at(r));
    }
    for (int i = 0; i < clicks; ++i)
        table.SortByColumn(column);

    const Parsed parsed = parseStrictCsv(written(table));
    QVERIFY2(parsed.errorString.isEmpty(), qPrintable(parsed.errorString));
    QCOMPARE(parsed.records.size(), 4);
    QStringList got;
    for (int r = 1; r < parsed.records.size(); ++r) {
        got << parsed.records.at(r).at(StatsTable::Seq);
        // Each line is still one row: its title belongs to its number.
        QCOMPARE(parsed.records.at(r).at(StatsTable::Title), titles.at(got.last().toInt() - 1));
    }
    QCOMPARE(got, seqs);
}

// The old file is far longer than the new one, so bytes left over from it would show in the
// comparison. The folder listing includes hidden files, to catch a temporary file left beside the
// result.
void TestCsvWriter::fileReplaced()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"stats.csv"_s);
    QVERIFY(putFile(path, QByteArray(100000, 'x')));

    StatsTable table;
    fillWorks(table, 2);
    CsvWriter writer;
    QVERIFY2(writer.write(table, path), qPrintable(writer.errorString()));
    QVERIFY(writer.errorString().isEmpty());
    QCOMPARE(readAll(path), written(table));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {u"stats.csv"_s});
}

// The ways a write is made to fail: a path that cannot be created, a file that may not grow past a
// limit, and a device that was not opened.
enum class Failure { FolderIsAFile, FileTooLarge, DeviceNotOpen };

void TestCsvWriter::failedWrite_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("rows");

    QTest::newRow("folder below a regular file") << Failure::FolderIsAFile << 10;
    // A small file is refused only when it is finally handed to the disk, a large one while its rows
    // are still being written.
    QTest::newRow("disk refuses more bytes, small file") << Failure::FileTooLarge << 50;
    QTest::newRow("disk refuses more bytes, large file") << Failure::FileTooLarge << 2000;
    QTest::newRow("device not open") << Failure::DeviceNotOpen << 10;
}

// After each failed write to a path, the earlier export must hold its old bytes and the folder
// must list the same entries. The writer is then used again, which shows that a failure leaves
// nothing behind in it.
void TestCsvWriter::failedWrite()
{
    QFETCH(Failure, failure);
    QFETCH(int, rows);

    StatsTable table;
    fillWorks(table, rows);
    CsvWriter writer;

    // The buffer is deliberately left closed. The writer must report that rather than open it, and
    // no byte may arrive.
    if (failure == Failure::DeviceNotOpen) {
        QBuffer buffer;
        QVERIFY(!writer.write(table, &buffer));
        QVERIFY(!writer.errorString().isEmpty());
        QVERIFY(buffer.data().isEmpty());
        return;
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray old = "\"Seq\"\r\n\"an earlier export\"\r\n";
    QVERIFY(putFile(dir.filePath(u"stats.csv"_s), old));
    const QStringList before
        = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    QString path;
    // Starts as true so that the check below fails unless a write really returned false.
    bool ok = true;
    if (failure == Failure::FolderIsAFile) {
        path = dir.filePath(u"stats.csv/new.csv"_s);
        ok = writer.write(table, path);
    } else {
        path = dir.filePath(u"stats.csv"_s);
        // The table must be larger than the limit, or the write would succeed and the case would
        // prove nothing. The limit object ends with this branch, before the last write of the
        // test, which has to succeed with the same table.
        QVERIFY(written(table).size() > 4096);
        FileSizeLimit limit(4096);
        QVERIFY(limit.active());
        ok = writer.write(table, path);
    }

    QVERIFY(!ok);
    QVERIFY(!writer.errorString().isEmpty());
    QCOMPARE(readAll(dir.filePath(u"stats.csv"_s)), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);

    // The same writer succeeds afterwards and forgets the old reason.
    QVERIFY(writer.write(table, dir.filePath(u"stats.csv"_s)));
    QVERIFY(writer.errorString().isEmpty());
}

void TestCsvWriter::shortAndFailingDevice_data()
{
    addFailDeviceRows();
}

// The table is large enough for its bytes to take many writes. The bytes of an ordinary write
// serve as the reference for what the device should have received, and perWrite and capacity come
// from the shared rows of faildevice.h.
void TestCsvWriter::shortAndFailingDevice()
{
    QFETCH(qint64, perWrite);
    QFETCH(qint64, capacity);
    StatsTable table;
    fillWorks(table, 2000);
    const QByteArray whole = written(table);
    QVERIFY(whole.size() > 70000);
    CsvWriter writer;
    checkOnFailDevice(
        whole, perWrite, capacity, writer, [&](QIODevice *device) { return writer.write(table, device); });
}

// The writer converts whole blocks; the bytes must be those of every line converted on its own, as it
// was written first: quotes doubled, characters beyond ASCII, pairs and lone surrogates alike.
void TestCsvWriter::sameBytesAsEachLineConvertedAlone()
{
    // The pieces are chosen to meet at awkward places: the two lone surrogates form a valid pair
    // when they land side by side, and signs, digits and quotes join into both formulas and
    // numbers.
    const QList<QStringView> pieces = {u"\"", u"\"\"", u"a", u"Caf\u00e9", u"\u590f\u306e", u"\U0001F600",
        u"\xD800", u"\xDC00", u"\r\n", u",", u" ", u"0000", u"\u00a0", u"=", u"-", u"'", u"%", u"+1"};
    // A fixed seed gives the same table on each run, so a failure can be repeated.
    QRandomGenerator rng(7);
    StatsTable table;
    QList<StatsTable::Row> rows;
    for (int i = 0; i < 3000; ++i) {
        StatsTable::Row r;
        for (QString &cell : r) {
            // The upper bound is excluded, so a cell has 0 to 5 pieces and empty cells occur too.
            const int n = int(rng.bounded(0, 6));
            for (int k = 0; k < n; ++k)
                cell += pieces.at(rng.bounded(pieces.size()));
        }
        rows.append(r);
    }
    table.replaceRows(rows);

    QByteArray expected;
    // The guard of a field a spreadsheet would run, by its own rule: quotes, then a formula's first
    // character; not for a number unless a quote comes first.
    static const QRegularExpression formula(u"^('*)[=+\\-@\\t\\r]"_s);
    static const QRegularExpression number(u"^[+-]?[0-9.,]*[0-9][0-9.,]*%?$"_s);
    auto guard = [](const QString &cell) {
        // The cells hold lone surrogates too: the expressions read them as they stand.
        constexpr auto asIs = QRegularExpression::DontCheckSubjectStringMatchOption;
        const QRegularExpressionMatch m = formula.match(cell, 0, QRegularExpression::NormalMatch, asIs);
        // For -3 the formula matches with no quotes before it and the number matches too, so there
        // is no guard. For '-3 the captured quote is enough to guard it. A sign alone is guarded,
        // as a number needs at least one digit.
        const bool guarded = m.hasMatch()
            && (!m.captured(1).isEmpty()
                || !number.match(cell, 0, QRegularExpression::NormalMatch, asIs).hasMatch());
        return guarded ? u"'"_s : QString();
    };
    auto line = [&](const QStringList &cells) -> QByteArray {
        QString l;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            if (c > 0)
                l += u',';
            // The guard is judged on the cell as it stands, before its quotes are doubled, and the
            // doubling works on a copy so the cell itself is unchanged.
            l += u'"' + guard(cells.at(c)) + QString(cells.at(c)).replace(u'"', u"\"\""_s) + u'"';
        }
        return l.toUtf8() + "\r\n";
    };
    QStringList header;
    for (int c = 0; c < StatsTable::ColumnCount; ++c)
        header << StatsTable::headerText(c);
    expected += line(header);
    for (const StatsTable::Row &r : std::as_const(rows))
        expected += line(QStringList(r.begin(), r.end()));

    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    CsvWriter writer;
    QVERIFY(writer.write(table, &buffer));
    // Comparing the sizes first makes a missing or extra byte show up as two numbers.
    QCOMPARE(buffer.data().size(), expected.size());
    QVERIFY(buffer.data() == expected);
}

QTEST_GUILESS_MAIN(TestCsvWriter)
#include "tst_csvwriter.moc"
