// SPDX-License-Identifier: MIT
#include "download/worktextreader.h"
#include "download/worktextwriter.h"
#include "earnings/earningscsvwriter.h"
#include "outputs/changescsvwriter.h"
#include "outputs/csvwriter.h"
#include "outputs/keptfiles.h"
#include "outputs/savefile.h"
#include "scan/statstable.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using outputs::KeptFile;
using outputs::KeptFiles;

// Lets Kind be the type of a test data column, read back with QFETCH. The macro specializes a Qt
// template, so it has to stand at global scope and not in the unnamed namespace below.
Q_DECLARE_METATYPE(outputs::KeptFile::Kind)

namespace {

const QByteArray kKept = "what the user keeps\n";

// The content callback that tests hand to saveFile() when its text does not matter. It returns
// false on a short write and passes the device's own reason on through errorString.
bool fillText(QIODevice &device, QString &errorString)
{
    // Three letters plus carriage return and line feed make 5 bytes; any other count, including -1
    // for an error, is a failure.
    if (device.write("Seq\r\n") == 5)
        return true;
    errorString = device.errorString();
    return false;
}

// Gives a marker text when the file cannot be opened, so that a missing or unreadable file is not
// mistaken for an empty one in a comparison.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Sorted by name, so that a listing taken before a save can be compared entry by entry with one
// taken after it. QDir::System adds what the other filters pass over, such as pipes and links that
// lead nowhere.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Tests the registry of files the user must not lose, and the check that saves make against it.
// The registry is static state shared by the whole process, and the tests use relative names, so
// both it and the current folder are set up anew by init() for each test function and each data
// row. A typical test keeps an entry, then either asks keptFileAt() about a path or tries to save
// there and looks at the refusal and at what is on disk.
class TestKeptFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keptFileAt_data();
    void keptFileAt();
    void registry();
    void emptiedForATest();
    void refusalNamesTheKeptFile_data();
    void refusalNamesTheKeptFile();
    void saveRefusesBeforeTouching_data();
    void saveRefusesBeforeTouching();
    void keptFifoNotOpened();
    void writerTellsRefusalFromFailure();
    void everyWriterGoesThroughTheStep_data();
    void everyWriterGoesThroughTheStep();

private:
    // In the current folder (a fresh one): kept.csv, hard.csv (a hard link of it), link.csv -> kept.csv,
    // other.csv, h.sqlite and h.sqlite-wal, hl.sqlite -> h.sqlite, profile/ with profile/deep/, the link
    // profilelink -> profile, and profile2/, a folder whose name begins with the other's.
    void makeFiles();

    // Owns the folder on disk: assigning a new one in init() deletes the former folder with all
    // that is in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestKeptFiles::init()
{
    // Entries left from another test would refuse saves this one expects to succeed.
    KeptFiles::clear();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // A failed check inside makeFiles() returns from that method alone, not from init(), so it is
    // called last; Qt Test then skips the test function, because a failure has been recorded.
    makeFiles();
}

void TestKeptFiles::cleanup()
{
    KeptFiles::clear();
    QDir::setCurrent(QDir::tempPath()); // not the folder that goes with m_dir
}

// The order matters: the current folder is set first because all names here are relative,
// profile/deep must exist before Cookies is written into it, and kept.csv before it can be hard
// linked.
void TestKeptFiles::makeFiles()
{
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QVERIFY(QDir().mkpath(u"profile/deep"_s));
    QVERIFY(QDir().mkpath(u"profile2"_s));
    // The files all get the same content, so a test can compare any of them with kKept. There is
    // no h.sqlite-shm or h.sqlite-journal, which lets rows ask about database files that do not
    // exist yet.
    for (const char *name : {"kept.csv", "other.csv", "h.sqlite", "h.sqlite-wal", "profile/deep/Cookies"}) {
        QFile f(QString::fromLatin1(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kKept);
    }
    // A second name for the same inode: nothing in the name or in the resolved path tells that it
    // is kept.csv.
    QCOMPARE(::link("kept.csv", "hard.csv"), 0);
    // A link target is resolved from the folder of the link, so a bare name is enough here and
    // below.
    QCOMPARE(::symlink("kept.csv", "link.csv"), 0);
    QCOMPARE(::symlink("h.sqlite", "hl.sqlite"), 0);
    QCOMPARE(::symlink("profile", "profilelink"), 0);
}

void TestKeptFiles::keptFileAt_data()
{
    QTest::addColumn<QString>("kept"); // relative to the folder of makeFiles(); "@" stands for its path
    QTest::addColumn<KeptFile::Kind>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("isKept");
    using Kind = KeptFile::Kind;
    QTest::newRow("file: itself") << u"kept.csv"_s << Kind::File << u"kept.csv"_s << true;
    QTest::newRow("file: absolute name") << u"kept.csv"_s << Kind::File << u"@/kept.csv"_s << true;
    // The kept name is absolute and the asked one relative with a step back, so the two match only
    // once both are brought to one form.
    QTest::newRow("file: dot dot") << u"@/kept.csv"_s << Kind::File << u"profile/../kept.csv"_s << true;
    QTest::newRow("file: hard link") << u"kept.csv"_s << Kind::File << u"hard.csv"_s << true;
    QTest::newRow("file: symbolic link") << u"kept.csv"_s << Kind::File << u"link.csv"_s << true;
    QTest::newRow("file: kept through its link") << u"link.csv"_s << Kind::File << u"kept.csv"_s << true;
    QTest::newRow("file: another file") << u"kept.csv"_s << Kind::File << u"other.csv"_s << false;
    // There is no file to compare by identity here, and a name that differs must not match.
    QTest::newRow("file: a new name") << u"kept.csv"_s << Kind::File << u"new.csv"_s << false;
    // The suffixes -wal, -shm and -journal count for Kind::Database alone; the same pair of names
    // is a match in the database rows below.
    QTest::newRow("file: its log is not guarded")
        << u"h.sqlite"_s << Kind::File << u"h.sqlite-wal"_s << false;
    QTest::newRow("file: empty name") << u"kept.csv"_s << Kind::File << QString() << false;
    QTest::newRow("database: itself") << u"h.sqlite"_s << Kind::Database << u"h.sqlite"_s << true;
    QTest::newRow("database: its log") << u"h.sqlite"_s << Kind::Database << u"h.sqlite-wal"_s << true;
    // makeFiles() makes no such file, so the match has to come from the name.
    QTest::newRow("database: its shared memory, not made yet")
        << u"h.sqlite"_s << Kind::Database << u"h.sqlite-shm"_s << true;
    QTest::newRow("database: its journal")
        << u"@/h.sqlite"_s << Kind::Database << u"h.sqlite-journal"_s << true;
    QTest::newRow("database: a link to it") << u"h.sqlite"_s << Kind::Database << u"hl.sqlite"_s << true;
    // The link has to be followed before the suffix is added: hl.sqlite leads to h.sqlite, whose
    // log is h.sqlite-wal, while hl.sqlite-wal would be a different name.
    QTest::newRow("database: the log of the file its link leads to")
        << u"hl.sqlite"_s << Kind::Database << u"h.sqlite-wal"_s << true;
    // Starting with the database's name is not enough; what follows it must be one of the known
    // suffixes.
    QTest::newRow("database: a name beside it")
        << u"h.sqlite"_s << Kind::Database << u"h.sqlite.csv"_s << false;
    QTest::newRow("folder: a file in it")
        << u"profile"_s << Kind::Folder << u"profile/deep/Cookies"_s << true;
    // The file does not exist, so its place is known only through the folder that would hold it.
    QTest::newRow("folder: a new name deep in it")
        << u"profile"_s << Kind::Folder << u"profile/deep/new.csv"_s << true;
    QTest::newRow("folder: through a link to it")
        << u"profile"_s << Kind::Folder << u"profilelink/deep/Cookies"_s << true;
    QTest::newRow("folder: kept through its link")
        << u"profilelink"_s << Kind::Folder << u"@/profile/deep/Cookies"_s << true;
    QTest::newRow("folder: the folder itself") << u"profile"_s << Kind::Folder << u"profile"_s << true;
    // A plain comparison of beginnings would take profile2/a.csv for a file in profile; the match
    // has to end at a path separator.
    QTest::newRow("folder: one whose name begins the same")
        << u"profile"_s << Kind::Folder << u"profile2/a.csv"_s << false;
    QTest::newRow("folder: beside it") << u"profile"_s << Kind::Folder << u"a.csv"_s << false;
    // The two steps back lead from profile/deep to the folder above profile, so the path means
    // a.csv beside it although its text begins with profile/.
    QTest::newRow("folder: dot dot out of it")
        << u"profile"_s << Kind::Folder << u"profile/deep/../../a.csv"_s << false;
}

// Keeps one entry and asks about one path. On a match the entry found must equal the one given to
// keep(), so a caller gets back the name and words it registered, even when the path asked about
// was a link.
void TestKeptFiles::keptFileAt()
{
    QFETCH(QString, kept);
    QFETCH(KeptFile::Kind, kind);
    QFETCH(QString, path);
    QFETCH(bool, isKept);
    kept.replace(u"@"_s, m_dir->path());
    path.replace(u"@"_s, m_dir->path());
    const KeptFile entry {kept, u"the file under test"_s, kind};
    KeptFiles::keep(entry);
    const std::optional<KeptFile> found = outputs::keptFileAt(path);
    QCOMPARE(found.has_value(), isKept);
    if (isKept)
        QCOMPARE(*found, entry);
}

// Follows the number of entries through keep() and forget(): two are kept, keeping one again
// leaves two, forgetting it leaves one, and forgetting an unknown name or keeping an empty one
// changes nothing.
void TestKeptFiles::registry()
{
    const QString history = m_dir->filePath(u"h.sqlite"_s);
    const QString shops = m_dir->filePath(u"kept.csv"_s);
    KeptFiles::keep(history, u"the history of the shop \"Main\""_s, KeptFile::Kind::Database);
    KeptFiles::keep(shops, u"the list of shops"_s);
    QCOMPARE(KeptFiles::all().size(), 2);

    // Kept again under the same name: the words change, no second entry.
    KeptFiles::keep(history, u"the history of the shop \"Shop 2\""_s, KeptFile::Kind::Database);
    QCOMPARE(KeptFiles::all().size(), 2);
    QCOMPARE(outputs::keptFileAt(history)->what, u"the history of the shop \"Shop 2\""_s);
    // The other entry has kept its words, and is still found through the hard link.
    QCOMPARE(outputs::keptFileAt(u"hard.csv"_s)->what, u"the list of shops"_s);

    KeptFiles::forget(history);
    QVERIFY(!outputs::keptFileAt(history));
    // The log was guarded through the database's entry, so it is released together with it.
    QVERIFY(!outputs::keptFileAt(history + u"-wal"_s));
    QVERIFY(outputs::keptFileAt(shops));
    KeptFiles::forget(u"no such entry"_s);
    QCOMPARE(KeptFiles::all().size(), 1);

    // An empty name is no file to keep.
    KeptFiles::keep(QString(), u"nothing"_s);
    QCOMPARE(KeptFiles::all().size(), 1);
}

// After clear() a file and a folder that were kept are both free again, and a save over the file
// goes through.
void TestKeptFiles::emptiedForATest()
{
    KeptFiles::keep(m_dir->filePath(u"kept.csv"_s), u"the list of shops"_s);
    KeptFiles::keep(m_dir->filePath(u"profile"_s), u"a browser profile"_s, KeptFile::Kind::Folder);
    KeptFiles::clear();
    QVERIFY(KeptFiles::all().isEmpty());
    QVERIFY(!outputs::keptFileAt(u"kept.csv"_s));
    QVERIFY(!outputs::keptFileAt(u"profile/deep/Cookies"_s));
    const outputs::SaveResult result = outputs::saveFile(u"kept.csv"_s, fillText);
    QVERIFY2(result.ok(), qPrintable(result.errorString));
    // The 20 bytes of kKept are replaced by 5, so this also shows that nothing of the longer old
    // text is left at the end.
    QCOMPARE(contentOf(u"kept.csv"_s), QByteArray("Seq\r\n"));
}

void TestKeptFiles::refusalNamesTheKeptFile_data()
{
    QTest::addColumn<QString>("kept"); // "@" stands for the folder of makeFiles()
    QTest::addColumn<QString>("what");
    QTest::addColumn<KeptFile::Kind>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("refusal");
    using Kind = KeptFile::Kind;
    // The ending that all the refusals share; the rows differ in how they describe the place
    // before it.
    const QString kept = u", which the tool keeps as it is; give another name"_s;
    QTest::newRow("the file") << u"@/kept.csv"_s << u"the list of shops"_s << Kind::File << u"kept.csv"_s
                              << u"@/kept.csv is the list of shops"_s + kept;
    // The path given is link.csv, but the refusal names kept.csv, the entry the user would
    // recognize.
    QTest::newRow("a link to it, named as kept")
        << u"@/kept.csv"_s << u"the list of shops"_s << Kind::File << u"link.csv"_s
        << u"@/kept.csv is the list of shops"_s + kept;
    QTest::newRow("the history") << u"@/h.sqlite"_s << u"the history of the shop \"Main\""_s << Kind::Database
                                 << u"hl.sqlite"_s
                                 << u"@/h.sqlite is the history of the shop \"Main\""_s + kept;
    // For a file beside the database the refusal names that file first and puts the database
    // itself in brackets.
    QTest::newRow("beside the history")
        << u"@/h.sqlite"_s << u"the history of the shop \"Main\""_s << Kind::Database << u"h.sqlite-shm"_s
        << u"@/h.sqlite-shm is part of the history of the shop \"Main\" (@/h.sqlite)"_s + kept;
    // The refusal shows the path with profilelink already followed to profile, although new.csv
    // does not exist.
    QTest::newRow("inside a folder")
        << u"@/profile"_s << u"the browser profile of the shop \"Main\""_s << Kind::Folder
        << u"profilelink/deep/new.csv"_s
        << u"@/profile/deep/new.csv is inside the browser profile of the shop \"Main\" (@/profile)"_s + kept;
}

// Checks the same text twice, once from keptFileRefusal() and once as the error of a real
// saveFile(), so that the two cannot drift apart. The save must also report the same entry that
// keptFileAt() found.
void TestKeptFiles::refusalNamesTheKeptFile()
{
    QFETCH(QString, kept);
    QFETCH(QString, what);
    QFETCH(KeptFile::Kind, kind);
    QFETCH(QString, path);
    QFETCH(QString, refusal);
    // The folder as the system names it, links followed, as the refusal names places.
    const QString folder = QDir(m_dir->path()).canonicalPath();
    kept.replace(u"@"_s, folder);
    refusal.replace(u"@"_s, folder);
    KeptFiles::keep(kept, what, kind);
    const std::optional<KeptFile> found = outputs::keptFileAt(path);
    QVERIFY(found);
    QCOMPARE(outputs::keptFileRefusal(*found, path), refusal);
    const outputs::SaveResult result = outputs::saveFile(path, fillText);
    QCOMPARE(result.outcome, outputs::SaveResult::Outcome::KeptFile);
    QVERIFY(result.refusedKeptFile());
    QCOMPARE(result.errorString, refusal);
    QCOMPARE(result.keptFile, found);
}

void TestKeptFiles::saveRefusesBeforeTouching_data()
{
    QTest::addColumn<QString>("kept");
    QTest::addColumn<KeptFile::Kind>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder"); // where no temporary file may be left
    using Kind = KeptFile::Kind;
    QTest::newRow("the kept file") << u"kept.csv"_s << Kind::File << u"kept.csv"_s << u"."_s;
    QTest::newRow("a hard link of it") << u"kept.csv"_s << Kind::File << u"hard.csv"_s << u"."_s;
    QTest::newRow("a symbolic link to it") << u"kept.csv"_s << Kind::File << u"link.csv"_s << u"."_s;
    QTest::newRow("the history's log") << u"h.sqlite"_s << Kind::Database << u"h.sqlite-wal"_s << u"."_s;
    // Here the listing is taken in profile/deep, the folder of the target, not in the current one.
    QTest::newRow("a file in a kept folder")
        << u"profile"_s << Kind::Folder << u"profile/deep/Cookies"_s << u"profile/deep"_s;
}

// A refused save must leave no trace. The folder listing, the content, the inode and the
// modification time are taken or known beforehand and must be the same afterwards.
void TestKeptFiles::saveRefusesBeforeTouching()
{
    QFETCH(QString, kept);
    QFETCH(KeptFile::Kind, kind);
    QFETCH(QString, path);
    QFETCH(QString, folder);
    KeptFiles::keep(m_dir->filePath(kept), u"the file under test"_s, kind);
    const QStringList before = entriesOf(folder);
    // The word struct is needed because stat is also the name of a function; the empty braces set
    // all fields to zero.
    struct stat was
    {
    };
    // stat() follows links, so for link.csv these are the values of kept.csv. If a save put a new
    // file in place of the link, the inode seen under that name would change.
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &was), 0);

    // This callback must not run at all. If it did, its own error text would stand in place of the
    // one naming the kept file, and the check for that text would fail.
    const outputs::SaveResult result = outputs::saveFile(path, [](QIODevice &device, QString &errorString) {
        errorString = u"the content was asked for"_s;
        device.write("replaced\r\n");
        return false;
    });
    QVERIFY(!result.ok());
    QVERIFY(result.refusedKeptFile());
    QVERIFY(result.errorString.contains(u"the file under test"_s));
    QCOMPARE(contentOf(path), kKept);
    QCOMPARE(entriesOf(folder), before);
    struct stat is
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &is), 0);
    // Another inode would mean that a new file had been moved over the name, even one with the
    // same content.
    QCOMPARE(is.st_ino, was.st_ino);
    // The time would give away a write into the same file, which the inode does not show.
    QCOMPARE(is.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
    QCOMPARE(is.st_mtim.tv_sec, was.st_mtim.tv_sec);
}

void TestKeptFiles::keptFifoNotOpened()
{
    // A pipe without a reader: opening it to write would wait for one for ever.
    QCOMPARE(::mkfifo("pipe", 0600), 0);
    KeptFiles::keep(m_dir->filePath(u"pipe"_s), u"the pipe under test"_s);
    // The refusal has to come before any attempt to open the path; otherwise the test would hang
    // here and not fail.
    const outputs::SaveResult result = outputs::saveFile(u"pipe"_s, fillText);
    QVERIFY(result.refusedKeptFile());
}

// Uses one writer for three saves in a row, a refusal, an ordinary failure and a success, to show
// that each write() replaces the state left by the one before.
void TestKeptFiles::writerTellsRefusalFromFailure()
{
    StatsTable table;
    table.appendRow(u"00001"_s);
    KeptFiles::keep(m_dir->filePath(u"kept.csv"_s), u"the list of shops"_s);
    CsvWriter writer;

    QVERIFY(!writer.write(table, u"hard.csv"_s));
    QVERIFY(writer.refusedKeptFile());
    QCOMPARE(writer.keptFile()->what, u"the list of shops"_s);
    // The write went to hard.csv, yet the message names kept.csv, the name under which the file is
    // kept.
    QCOMPARE(writer.errorString(),
        m_dir->filePath(u"kept.csv"_s)
            + u" is the list of shops, which the tool keeps as it is; give another name"_s);
    QCOMPARE(contentOf(u"kept.csv"_s), kKept);

    // An ordinary failure after it: not a refusal.
    QVERIFY(!writer.write(table, u"profile"_s));
    QVERIFY(!writer.refusedKeptFile());
    QVERIFY(!writer.keptFile());
    QCOMPARE(writer.errorString(), u"it is a folder; give the name of a file in it"_s);

    // The success must clear the reason left by the failed write as well.
    QVERIFY2(writer.write(table, u"other.csv"_s), qPrintable(writer.errorString()));
    QVERIFY(!writer.refusedKeptFile());
    QVERIFY(writer.errorString().isEmpty());
}

// Each row is just a word that the test function turns into a writer, so a new writer needs a row
// here and a branch there.
void TestKeptFiles::everyWriterGoesThroughTheStep_data()
{
    QTest::addColumn<QString>("writer");
    QTest::newRow("stats table") << u"stats"_s;
    QTest::newRow("changes") << u"changes"_s;
    QTest::newRow("earnings") << u"earnings"_s;
    QTest::newRow("work text") << u"work text"_s;
}

// Sends each of the four writers first to the log of a kept database and then to a free name.
// Being refused at the first shows that the writer asks the registry.
void TestKeptFiles::everyWriterGoesThroughTheStep()
{
    QFETCH(QString, writer);
    KeptFiles::keep(
        m_dir->filePath(u"h.sqlite"_s), u"the history of the shop \"Main\""_s, KeptFile::Kind::Database);
    // Each writer, to a path and whether it was refused as a kept file; its reason.
    const auto write = [&](const QString &path) -> std::pair<bool, QString> {
        if (writer == u"stats") {
            StatsTable table;
            table.appendRow(u"00001"_s);
            CsvWriter w;
            w.write(table, path);
            return {w.refusedKeptFile(), w.errorString()};
        }
        if (writer == u"changes") {
            history::ChangesCsvWriter w;
            w.write(QList<history::ChangeRow> {history::ChangeRow()}, path);
            return {w.refusedKeptFile(), w.errorString()};
        }
        if (writer == u"earnings") {
            earnings::EarningsCsvWriter w;
            w.write(QList<earnings::EarningsRow> {earnings::EarningsRow()}, path);
            return {w.refusedKeptFile(), w.errorString()};
        }
        // Reached when no branch above matched, so a row whose word has no branch of its own would
        // silently test the work text writer again.
        WorkText text;
        text.title = u"Sun"_s;
        WorkTextWriter w;
        w.write(text, path);
        return {w.refusedKeptFile(), w.errorString()};
    };
    const auto [refused, why] = write(u"h.sqlite-wal"_s);
    QVERIFY(refused);
    QVERIFY2(why.contains(u"is part of the history of the shop \"Main\""_s), qPrintable(why));
    QCOMPARE(contentOf(u"h.sqlite-wal"_s), kKept);
    // The same content to a free name must succeed, which shows that the first refusal was due to
    // the path and not to the data.
    const auto [refusedAgain, whyAgain] = write(u"new.txt"_s);
    QVERIFY(!refusedAgain);
    QVERIFY2(whyAgain.isEmpty(), qPrintable(whyAgain));
    QVERIFY(QFile::exists(u"new.txt"_s));
}

// Makes a main() with a QCoreApplication, so the test needs no display. The .moc file is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestKeptFiles)

#include "tst_keptfiles.moc"
