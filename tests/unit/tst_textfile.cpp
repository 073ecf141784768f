// SPDX-License-Identifier: MIT
#include "faildevice.h"
#include "outputs/fileidentity.h"
#include "outputs/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Tests saving a text under a name that may already belong to a file, pipe, link, socket or
// folder, writing lines to a device that takes little or fills up, and telling whether two names
// mean one file. init() gives each test function and each data row a folder of its own in m_dir.
// The save tests hand fillText() to textfile::save() and then look at the disk through typeOf()
// and contentOf(). The name tests call makeFiles() first, which makes that folder the current one,
// so their rows can use relative names; cleanup() moves out again.
const QByteArray kText = "Seq,Title\r\n00001,Sun\r\n";

// The callback through which save() gets its text. A count short of the 22 bytes of kText is
// treated like the -1 of a refused write: the device's reason is passed on and false returned.
bool fillText(QIODevice &device, QString &errorString)
{
    if (device.write(kText) == kText.size())
        return true;
    errorString = device.errorString();
    return false;
}

// Uses lstat(), so a symbolic link is reported as a link and not as what it leads to. Gives 0 when
// the name does not exist, which equals none of the types the tests compare with.
mode_t typeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Returns a marker text when the file cannot be opened, so that an unreadable file does not pass
// for an empty one.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

} // namespace

class TestTextFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newAndRegularFiles_data();
    void newAndRegularFiles();
    void fifoWrittenInPlace();
    void symlinkFollowed_data();
    void symlinkFollowed();
    void socketRefused();
    void folderRefused();
    void shortWritesGoOn_data();
    void shortWritesGoOn();
    void deviceFillsUp_data();
    void deviceFillsUp();
    void sameFile_data();
    void sameFile();
    void historyFile_data();
    void historyFile();

private:
    // In a fresh folder: a.csv, b.csv, hard.csv (a hard link of a.csv), sub/deep/, the links
    // link.csv -> a.csv, dirlink -> sub, deeplink -> sub/deep, dangling.csv -> sub/later.csv, and the
    // history h.sqlite with its h.sqlite-wal, and hl.sqlite -> h.sqlite. The folder is the current one.
    void makeFiles();

    // Owns the test's folder and deletes it with its contents when replaced. One row's folder
    // therefore lasts until the next init(), or until the test object goes.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTextFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestTextFile::cleanup()
{
    QDir::setCurrent(QDir::tempPath()); // not the folder that goes with m_dir
}

void TestTextFile::newAndRegularFiles_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("new name") << false;
    QTest::newRow("regular file replaced") << true;
}

void TestTextFile::newAndRegularFiles()
{
    QFETCH(bool, exists);
    const QString path = m_dir->filePath(u"out.csv"_s);
    if (exists) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // 51 bytes against the 22 of kText, so writing over the start without cutting off the rest
        // would show. The end of the block closes and flushes the file before save() runs.
        old.write("an older, longer text that must not be left behind\n");
    }
    QString errorString;
    QVERIFY2(textfile::save(path, fillText, errorString), qPrintable(errorString));
    QCOMPARE(contentOf(path), kText);
    QCOMPARE(typeOf(path), mode_t(S_IFREG));
}

void TestTextFile::fifoWrittenInPlace()
{
    const QString path = m_dir->filePath(u"pipe"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // The reader is there first, as `cat pipe` would be; the text fits the pipe's buffer.
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    auto closeReader = qScopeGuard([reader] { ::close(reader); });

    QString errorString;
    QVERIFY2(textfile::save(path, fillText, errorString), qPrintable(errorString));
    // Larger than the text, so one read() can take all of it. If nothing was written, n is 0 and
    // the empty result fails the comparison.
    QByteArray got(4096, '\0');
    const ssize_t n = ::read(reader, got.data(), size_t(got.size()));
    QVERIFY(n >= 0);
    got.resize(n);
    QCOMPARE(got, kText);
    QCOMPARE(typeOf(path), mode_t(S_IFIFO)); // still the pipe, not a file that took its name
    // Without QDir::System the listing would leave out the pipe itself.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
        QStringList {u"pipe"_s}); // and no temporary file left beside it
}

void TestTextFile::symlinkFollowed_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("link to a file") << true;
    QTest::newRow("link to a new name") << false;
}

void TestTextFile::symlinkFollowed()
{
    QFETCH(bool, targetExists);
    const QString target = m_dir->filePath(u"real.csv"_s);
    const QString link = m_dir->filePath(u"link.csv"_s);
    if (targetExists) {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old\n");
    }
    // A link needs no target to be made: in the second row it points to a name that save() has to
    // create.
    QVERIFY(QFile::link(target, link));
    QString errorString;
    QVERIFY2(textfile::save(link, fillText, errorString), qPrintable(errorString));
    // Renaming a new file onto the link would leave a regular file here and real.csv without the
    // text.
    QCOMPARE(typeOf(link), mode_t(S_IFLNK));
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    QCOMPARE(contentOf(target), kText);
}

void TestTextFile::socketRefused()
{
    const QString path = m_dir->filePath(u"sock"_s);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // qstrcpy() knows no limit and sun_path is a fixed array. Strictly less leaves room for the
    // ending zero byte.
    QVERIFY(size_t(name.size()) < sizeof(address.sun_path));
    qstrcpy(address.sun_path, name.constData());
    // bind() is what creates the socket's entry in the folder, the name that save() then meets.
    QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);

    QString errorString;
    QVERIFY(!textfile::save(path, fillText, errorString));
    QVERIFY2(errorString.contains(u"socket"_s), qPrintable(errorString));
    QCOMPARE(typeOf(path), mode_t(S_IFSOCK));
}

void TestTextFile::folderRefused()
{
    const QString path = m_dir->filePath(u"folder"_s);
    QVERIFY(QDir().mkdir(path));
    QString errorString;
    QVERIFY(!textfile::save(path, fillText, errorString));
    QVERIFY2(errorString.contains(u"folder"_s), qPrintable(errorString));
    QCOMPARE(typeOf(path), mode_t(S_IFDIR));
}

void TestTextFile::shortWritesGoOn_data()
{
    // At one byte a call even the two bytes of U+00E9 and the three of U+6F22 in the lines are
    // split between writes.
    QTest::addColumn<qint64>("perWrite");
    QTest::newRow("a byte a call") << qint64(1);
    QTest::newRow("7 bytes a call") << qint64(7);
    QTest::newRow("4 KiB a call") << qint64(4096);
    QTest::newRow("everything at once") << std::numeric_limits<qint64>::max();
}

void TestTextFile::shortWritesGoOn()
{
    // A device that takes less than it was given has not failed: the rest is handed to it again.
    QFETCH(qint64, perWrite);
    FailDevice device(perWrite);
    textfile::LineSink sink(device);
    QByteArray expected;
    for (int i = 0; i < 3000; ++i) {
        const QString line = u"line %1 \u00e9\u6f22"_s.arg(i);
        QVERIFY(sink.writeLine(line));
        expected += line.toUtf8() + "\r\n";
    }
    // Expected to arrive as it is: the block has no line end and expected gets none, unlike after
    // writeLine().
    const QByteArray block(100000, 'x');
    QVERIFY(sink.writeEncodedLines(block));
    expected += block;
    QVERIFY(sink.finish());
    QCOMPARE(device.written(), expected);
    QVERIFY(sink.errorString().isEmpty());
}

void TestTextFile::deviceFillsUp_data()
{
    QTest::addColumn<qint64>("perWrite");
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<int>("lines");
    // capacity is the number of bytes that arrive before the device refuses. With 10, the text
    // ends two bytes into the second line, as the first takes 8 with its line end. 20000 lines
    // make 228890 bytes, far above the capacities of the last two rows.
    QTest::newRow("full at once") << qint64(1000) << qint64(0) << 10;
    QTest::newRow("short, then full, small text") << qint64(3) << qint64(10) << 10;
    QTest::newRow("short, then full, while writing") << qint64(500) << qint64(70000) << 20000;
    QTest::newRow("full in the middle of a line") << qint64(4096) << qint64(4097) << 20000;
}

void TestTextFile::deviceFillsUp()
{
    // The first refused write ends the text: false from then on, the device's reason, no more tries.
    QFETCH(qint64, perWrite);
    QFETCH(qint64, capacity);
    QFETCH(int, lines);
    FailDevice device(perWrite, capacity);
    textfile::LineSink sink(device);
    QByteArray expected;
    bool ok = true;
    for (int i = 0; i < lines; ++i) {
        const QString line = u"line %1"_s.arg(i);
        expected += line.toUtf8() + "\r\n";
        // The call stands left of the && so that it is made for each line, also after a failure;
        // ok turns false once and stays so. Whether writeLine() or finish() is the first to report
        // the failure is left open.
        ok = sink.writeLine(line) && ok;
    }
    ok = sink.finish() && ok;
    QVERIFY(!ok);
    QVERIFY(device.failed());
    QCOMPARE(sink.errorString(), u"No space left on device"_s);
    // The bytes up to the capacity arrived in order, with none skipped or repeated by the short
    // writes.
    QCOMPARE(device.written(), expected.left(capacity));
    QVERIFY(!sink.writeLine(u"after"_s));
    QVERIFY(!sink.writeEncodedLines("after\r\n"));
    QVERIFY(!sink.finish());
    // The three calls above had to return false without reaching the device again.
    QCOMPARE(device.writesAfterFailure(), 0);
}

void TestTextFile::makeFiles()
{
    // Has to come first, since the names below are relative to the current folder.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    for (const char *name : {"a.csv", "b.csv", "h.sqlite", "h.sqlite-wal"}) {
        QFile f(QString::fromLatin1(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir().mkpath(u"sub/deep"_s));
    QCOMPARE(::link("a.csv", "hard.csv"), 0);
    // A relative target is read from the folder the link is in, so these links hold wherever the
    // temporary folder lies.
    QCOMPARE(::symlink("a.csv", "link.csv"), 0);
    QCOMPARE(::symlink("sub", "dirlink"), 0);
    QCOMPARE(::symlink("sub/deep", "deeplink"), 0);
    QCOMPARE(::symlink("sub/later.csv", "dangling.csv"), 0);
    QCOMPARE(::symlink("h.sqlite", "hl.sqlite"), 0);
}

void TestTextFile::sameFile_data()
{
    QTest::addColumn<QString>("a"); // relative to the folder of makeFiles(); "@" stands for its path
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("one name") << u"a.csv"_s << u"a.csv"_s << true;
    QTest::newRow("relative and absolute") << u"a.csv"_s << u"@/a.csv"_s << true;
    QTest::newRow("dot dot") << u"sub/../a.csv"_s << u"./a.csv"_s << true;
    QTest::newRow("symbolic link") << u"link.csv"_s << u"a.csv"_s << true;
    QTest::newRow("hard link") << u"hard.csv"_s << u"a.csv"_s << true;
    // Neither name exists yet, so there are no inodes to compare; the answer has to come from the
    // resolved folder and the last part of the name.
    QTest::newRow("new name through a linked folder") << u"dirlink/new.csv"_s << u"sub/new.csv"_s << true;
    QTest::newRow("dangling link and its target") << u"dangling.csv"_s << u"sub/later.csv"_s << true;
    // deeplink leads to sub/deep, so its parent is sub and the name means sub/x.csv. Striking out
    // "deeplink/.." as text would give x.csv, which a later row rules out.
    QTest::newRow("dot dot after a link, as the system reads it")
        << u"deeplink/../x.csv"_s << u"sub/x.csv"_s << true;
    QTest::newRow("two files") << u"a.csv"_s << u"b.csv"_s << false;
    QTest::newRow("two new names") << u"new1.csv"_s << u"new2.csv"_s << false;
    // makeFiles() makes no A.csv, so this row expects a file system that tells capitals from small
    // letters.
    QTest::newRow("letter case counts") << u"A.csv"_s << u"a.csv"_s << false;
    QTest::newRow("dot dot without the link") << u"deeplink/../x.csv"_s << u"x.csv"_s << false;
    // Equal as texts, but two empty names name no file.
    QTest::newRow("empty") << QString() << QString() << false;
}

void TestTextFile::sameFile()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    makeFiles();
    a.replace(u"@"_s, m_dir->path());
    b.replace(u"@"_s, m_dir->path());
    // Asked both ways round, as the answer must not depend on the order of the names.
    QCOMPARE(isSameFile(a, b), same);
    QCOMPARE(isSameFile(b, a), same);
}

void TestTextFile::historyFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("history");
    QTest::addColumn<bool>("isHistory");
    QTest::newRow("the history") << u"h.sqlite"_s << u"h.sqlite"_s << true;
    QTest::newRow("its write-ahead log") << u"h.sqlite-wal"_s << u"h.sqlite"_s << true;
    // makeFiles() makes no h.sqlite-shm, so the match has to rest on the name.
    QTest::newRow("its shared memory, not made yet") << u"h.sqlite-shm"_s << u"@/h.sqlite"_s << true;
    QTest::newRow("its journal") << u"sub/../h.sqlite-journal"_s << u"h.sqlite"_s << true;
    QTest::newRow("a link to it") << u"hl.sqlite"_s << u"h.sqlite"_s << true;
    // The log is named after the real file: h.sqlite-wal has to match although the history is
    // given as hl.sqlite.
    QTest::newRow("the log of the file a link leads to") << u"h.sqlite-wal"_s << u"hl.sqlite"_s << true;
    // Beginning with the history's name is not enough to belong to it.
    QTest::newRow("a name beside it") << u"h.sqlite.csv"_s << u"h.sqlite"_s << false;
    QTest::newRow("another file") << u"a.csv"_s << u"h.sqlite"_s << false;
    QTest::newRow("no history") << u"a.csv"_s << QString() << false;
}

void TestTextFile::historyFile()
{
    QFETCH(QString, path);
    QFETCH(QString, history);
    QFETCH(bool, isHistory);
    makeFiles();
    // Only history has its "@" replaced, so the path column has to stay relative.
    history.replace(u"@"_s, m_dir->path());
    QCOMPARE(isHistoryFile(path, history), isHistory);
}

// Runs on a QCoreApplication, so no display is needed. The .moc is included below because the
// Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
