// SPDX-License-Identifier: MIT
#include "download/saveworktext.h"
#include "download/worktextfile.h"
#include "download/worktextreader.h"
#include "download/worktextwriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "faildevice.h"
#include "filesizelimit.h"

using namespace Qt::StringLiterals;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString fixture(const QString &name)
{
    return QString::fromUtf8(readAll(QStringLiteral(TALLYWICK_FIXTURES "/worktext/") + name));
}

bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// An edit page as the browser pane hands it over, with the three texts in place.
QString editPage(const QString &title, const QString &body, const QString &description)
{
    return u"<body>\r\n<form action=/works/7/update>\r\n<h1>Edit your work: <span>"_s + title
        + u"</span></h1>\r\n<textarea id=work_body name=\"work[body]\" rows=20>"_s + body
        + u"</textarea>\r\n<textarea name=\"work[description]\" rows=5>"_s + description
        + u"</textarea>\r\n</form>\r\n</body>"_s;
}

QByteArray fileBytes(const QString &title, const QString &body, const QString &description)
{
    return (title + u"\r\n\r\n"_s + description + u"\r\n\r\n"_s + body + u"\r\n\r\n"_s).toUtf8();
}

} // namespace

Q_DECLARE_METATYPE(WorkText::Status)
Q_DECLARE_METATYPE(SaveWorkTextResult::Status)

class TestWorkText : public QObject
{
    Q_OBJECT
private slots:
    void shortAndFailingDevice_data();
    void shortAndFailingDevice();
    void read_data();
    void read();
    void fileName_data();
    void fileName();
    void downloadsFolder_data();
    void downloadsFolder();
    void chosenDownloadsFolder_data();
    void chosenDownloadsFolder();
    void exactBytes();
    void savedInsideFolder_data();
    void savedInsideFolder();
    void sameTitleInOneRun();
    void earlierRunReplaced();
    void notSaved_data();
    void notSaved();
};

void TestWorkText::read_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<WorkText::Status>("status");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("description");

    QTest::newRow("small letters")
        << u"<h1>edit your work: <span>Rain</span></h1><textarea name=\"work[body]\">Drops</textarea>"
           "<textarea name=\"work[description]\">A poem</textarea>"_s
        << WorkText::Ok << u"Rain"_s << u"Drops"_s << u"A poem"_s;
    QTest::newRow("capitals")
        << u"<H1>EDIT YOUR WORK: <SPAN>Rain</SPAN></H1><TEXTAREA NAME=\"WORK[BODY]\">Drops</TEXTAREA>"
           "<TEXTAREA NAME=\"WORK[DESCRIPTION]\">A poem</TEXTAREA>"_s
        << WorkText::Ok << u"Rain"_s << u"Drops"_s << u"A poem"_s;
    QTest::newRow("mixed letter case, texts keep theirs")
        << u"<H1>Edit Your Work: <Span>RaIN</sPaN></H1><TextArea Name=Work[Body]>DrOPS</TextArea>"
           "<TextArea Name=Work[Description]>A POEM</TEXTarea>"_s
        << WorkText::Ok << u"RaIN"_s << u"DrOPS"_s << u"A POEM"_s;
    QTest::newRow("quoted form taken though the plain one comes first")
        << u"<h1>Edit your work: <span>Rain</span></h1><input type=hidden name=work[body] value=x>"
           "<input name=work[description]><textarea name=\"work[body]\">Drops</textarea>"
           "<textarea name=\"work[description]\">A poem</textarea>"_s
        << WorkText::Ok << u"Rain"_s << u"Drops"_s << u"A poem"_s;
    QTest::newRow("empty text areas")
        << editPage(QString(), QString(), QString()) << WorkText::Ok << QString() << QString() << QString();
    QTest::newRow("empty title") << editPage(QString(), u"Drops"_s, u"A poem"_s) << WorkText::Ok << QString()
                                 << u"Drops"_s << u"A poem"_s;
    QTest::newRow("line breaks kept")
        << editPage(u"Two\r\nlines"_s, u"one\r\n\r\ntwo\r\n"_s, u"\r\nd\r\n"_s) << WorkText::Ok
        << u"Two\r\nlines"_s << u"one\r\n\r\ntwo\r\n"_s << u"\r\nd\r\n"_s;
    // Decoding comes after cutting: an escaped end marker inside a text does not end it.
    QTest::newRow("references decoded after cutting")
        << editPage(u"Tom &amp; Jerry&#39;s &lt;/span&gt;"_s, u"a &lt;/textarea&gt; b&nbsp;&#x1F600;"_s,
               u"&quot;x&quot; &copy;"_s)
        << WorkText::Ok << u"Tom & Jerry's </span>"_s << u"a </textarea> b\u00a0\U0001F600"_s
        << u"\"x\" &copy;"_s;
    // A letter whose lower case is two characters long must not shift the cuts.
    QTest::newRow("dotted capital I before the heading")
        << u"<p>\u0130stanbul \u0130\u0130\u0130</p>"_s + editPage(u"Rain"_s, u"Drops"_s, u"A poem"_s)
        << WorkText::Ok << u"Rain"_s << u"Drops"_s << u"A poem"_s;
    QTest::newRow("no body text area, description still read")
        << u"<h1>Edit your work: <span>Rain</span></h1><textarea name=\"work[description]\">A poem</textarea>"_s
        << WorkText::Ok << u"Rain"_s << QString() << u"A poem"_s;
    QTest::newRow("body text area never closed")
        << u"<h1>Edit your work: <span>Rain</span></h1><textarea name=\"work[body]\">Drops"_s << WorkText::Ok
        << u"Rain"_s << QString() << QString();
    QTest::newRow("no description text area")
        << u"<h1>Edit your work: <span>Rain</span></h1><textarea name=\"work[body]\">Drops</textarea>"_s
        << WorkText::Ok << u"Rain"_s << u"Drops"_s << QString();
    QTest::newRow("description text area never closed")
        << u"<h1>Edit your work: <span>Rain</span></h1><textarea name=\"work[body]\">Drops</textarea>"
           "<textarea name=\"work[description]\">A poem"_s
        << WorkText::Ok << u"Rain"_s << u"Drops"_s << QString();
    QTest::newRow("description opening tag never ends")
        << u"<h1>Edit your work: <span>Rain</span></h1><textarea name=\"work[body]\">Drops</textarea>"
           "<textarea name=\"work[description]\""_s
        << WorkText::Ok << u"Rain"_s << u"Drops"_s << QString();
    // The description is looked for from the first character of the body text on, so a field name
    // written in the body is taken for the description's.
    QTest::newRow("description looked for from the body text on")
        << editPage(u"Rain"_s, u"see name=\"work[description]\" here"_s, u"A poem"_s) << WorkText::Ok
        << u"Rain"_s << u"see name=\"work[description]\" here"_s
        << u"\r\n<textarea name=\"work[description]\" rows=5>A poem"_s;
    QTest::newRow("sign-in page") << fixture(u"sign-in.html"_s) << WorkText::NoTitleStart << QString()
                                  << QString() << QString();
    QTest::newRow("empty markup") << QString() << WorkText::NoTitleStart << QString() << QString()
                                  << QString();
    QTest::newRow("title never ends")
        << u"<h1>Edit your work: <span>Rain</h1><textarea name=\"work[body]\">Drops</textarea>"_s
        << WorkText::NoTitleEnd << QString() << QString() << QString();
}

void TestWorkText::read()
{
    QFETCH(QString, markup);
    QFETCH(WorkText::Status, status);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QString, description);

    const WorkText work = readWorkText(markup);
    QCOMPARE(work.status, status);
    QCOMPARE(work.title, title);
    QCOMPARE(work.body, body);
    QCOMPARE(work.description, description);
    QCOMPARE(work.errorString.isEmpty(), status == WorkText::Ok);
}

void TestWorkText::fileName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("name");

    const QString a251(251, u'a');
    const QString e125 = QString(u"\u00e9"_s).repeated(125);
    const QString smile = u"\U0001F600"_s;

    QTest::newRow("colon and question mark")
        << u"Rain: a song?"_s << QStringList() << u"RainCOL a songQM.txt"_s;
    QTest::newRow("ampersand and apostrophe")
        << u"Tom & Jerry's"_s << QStringList() << u"Tom AMP JerryQTs.txt"_s;
    QTest::newRow("asterisk") << u"5*5=25"_s << QStringList() << u"5AST5=25.txt"_s;
    QTest::newRow("double quotes") << u"Say \"hi\""_s << QStringList() << u"Say DQhiDQ.txt"_s;
    QTest::newRow("every replaced character")
        << u"\"'&?*:/\\"_s << QStringList() << u"DQQTAMPQMASTCOLSLBSL.txt"_s;
    QTest::newRow("slash") << u"AC/DC"_s << QStringList() << u"ACSLDC.txt"_s;
    QTest::newRow("backslash") << u"C:\\temp"_s << QStringList() << u"CCOLBSLtemp.txt"_s;
    QTest::newRow("climbing out") << u"../../etc/passwd"_s << QStringList() << u"..SL..SLetcSLpasswd.txt"_s;
    QTest::newRow("NUL removed") << u"Ra\0in"_s << QStringList() << u"Rain.txt"_s;
    QTest::newRow("empty title") << QString() << QStringList() << u".txt"_s;
    QTest::newRow("letter case kept") << u"RaIn"_s << QStringList {u"rain.txt"_s} << u"RaIn.txt"_s;
    QTest::newRow("taken once") << u"Rain"_s << QStringList {u"Rain.txt"_s} << u"Rain (2).txt"_s;
    QTest::newRow("taken twice") << u"Rain"_s << QStringList {u"Rain.txt"_s, u"Rain (2).txt"_s}
                                 << u"Rain (3).txt"_s;
    QTest::newRow("only a numbered one taken")
        << u"Rain"_s << QStringList {u"Rain (2).txt"_s} << u"Rain.txt"_s;
    QTest::newRow("taken after the replacements")
        << u"Rain?"_s << QStringList {u"RainQM.txt"_s} << u"RainQM (2).txt"_s;
    // 255 bytes of UTF-8 at most, cut only between characters.
    QTest::newRow("over-long ASCII title") << QString(300, u'a') << QStringList() << a251 + u".txt"_s;
    QTest::newRow("over-long, numbered")
        << QString(300, u'a') << QStringList {a251 + u".txt"_s} << QString(247, u'a') + u" (2).txt"_s;
    QTest::newRow("over-long, two-byte letters")
        << QString(u"\u00e9"_s).repeated(200) << QStringList() << e125 + u".txt"_s;
    QTest::newRow("over-long, surrogate pairs")
        << smile.repeated(100) << QStringList() << smile.repeated(62) + u".txt"_s;
    QTest::newRow("pair across the limit")
        << QString(249, u'a') + smile.repeated(3) << QStringList() << QString(249, u'a') + u".txt"_s;
    QTest::newRow("over-long after the replacements")
        << QString(100, u'&') << QStringList() << u"AMP"_s.repeated(83) + u"AM.txt"_s;
    QTest::newRow("lone surrogate") << u"a\xD800z"_s << QStringList() << u"a\uFFFDz.txt"_s;
}

void TestWorkText::fileName()
{
    QFETCH(QString, title);
    QFETCH(QStringList, taken);
    QFETCH(QString, name);

    const QString got = workTextFileName(title, QSet<QString>(taken.begin(), taken.end()));
    QCOMPARE(got, name);
    QVERIFY(got.toUtf8().size() <= 255);
}

void TestWorkText::downloadsFolder_data()
{
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("downloads");

    QTest::newRow("ordinary folder") << u"/opt/tallywick"_s << u"/opt/tallywick/Downloads/"_s;
    QTest::newRow("trailing slash not doubled") << u"/opt/tallywick/"_s << u"/opt/tallywick/Downloads/"_s;
    QTest::newRow("root folder") << u"/"_s << u"/Downloads/"_s;
}

void TestWorkText::downloadsFolder()
{
    QFETCH(QString, programFolder);
    QFETCH(QString, downloads);
    QCOMPARE(downloadsFolderFor(programFolder), downloads);
}

void TestWorkText::chosenDownloadsFolder_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("inProgramFolder");
    QTest::newRow("folder the user can write") << u"writable"_s << true;
    QTest::newRow("Downloads made already") << u"made"_s << true;
    QTest::newRow("program folder is not a folder") << u"under a file"_s << false;
    QTest::newRow("a file named Downloads") << u"file named Downloads"_s << false;
    QTest::newRow("folder of the system") << u"read-only"_s << false;
}

void TestWorkText::chosenDownloadsFolder()
{
    QFETCH(QString, shape);
    QFETCH(bool, inProgramFolder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString program = dir.filePath(u"bin"_s);
    QVERIFY(QDir().mkpath(program));
    if (shape == u"made") {
        QVERIFY(QDir().mkpath(program + u"/Downloads"_s));
    } else if (shape == u"under a file") {
        QFile f(dir.filePath(u"plain"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        program = f.fileName() + u"/bin"_s;
    } else if (shape == u"file named Downloads") {
        QFile f(program + u"/Downloads"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (shape == u"read-only") {
        if (::geteuid() == 0)
            QSKIP("root may write into any folder");
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    }
    const QString user = dir.filePath(u"home/Downloads"_s);
    const QString chosen = chooseDownloadsFolder(program, user);
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(chosen, inProgramFolder ? program + u"/Downloads/"_s : user + u"/Tallywick Stats/"_s);
}

void TestWorkText::shortAndFailingDevice_data()
{
    addFailDeviceRows();
}

void TestWorkText::shortAndFailingDevice()
{
    QFETCH(qint64, perWrite);
    QFETCH(qint64, capacity);
    WorkText work;
    work.title = u"Rain & Shine"_s;
    work.description = u"A caf\u00e9 story"_s;
    for (int i = 0; i < 5000; ++i)
        work.body += u"Line %1 of the story, with an \u00e9.\r\n"_s.arg(i);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(WorkTextWriter().write(work, &buffer));
    const QByteArray whole = buffer.data();
    QVERIFY(whole.size() > 70000);
    WorkTextWriter writer;
    checkOnFailDevice(
        whole, perWrite, capacity, writer, [&](QIODevice *device) { return writer.write(work, device); });
}

void TestWorkText::exactBytes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = downloadsFolderFor(dir.path());
    QSet<QString> names;

    const SaveWorkTextResult r = SaveWorkText(fixture(u"edit-page.html"_s), folder, names);
    QVERIFY2(r.written(), qPrintable(r.errorString));
    QVERIFY(r.errorString.isEmpty());
    const QString name = u"Rain AMP ShineCOL DQNotesDQ for a Caf\u00e9.txt"_s;
    QCOMPARE(r.path, folder + name);
    QCOMPARE(entries(folder), QStringList {name});
    QCOMPARE(names, QSet<QString> {name});
    QCOMPARE(readAll(r.path), readAll(QStringLiteral(TALLYWICK_FIXTURES "/worktext/edit-page.txt")));
}

void TestWorkText::savedInsideFolder_data()
{
    QTest::addColumn<QString>("title");

    QTest::newRow("slashes") << u"AC/DC/live"_s;
    QTest::newRow("climbing out with slashes") << u"../../escaped"_s;
    QTest::newRow("climbing out with backslashes") << u"..\\..\\escaped"_s;
    QTest::newRow("dot dot") << u".."_s;
    QTest::newRow("empty title") << QString();
    QTest::newRow("over-long title") << QString(400, u'w');
    QTest::newRow("over-long title of surrogate pairs") << u"\U0001F327"_s.repeated(90);
}

void TestWorkText::savedInsideFolder()
{
    QFETCH(QString, title);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Not yet there, and named without a trailing slash: it is created, and the file lands in it.
    const QString folder = dir.filePath(u"Downloads"_s);
    QSet<QString> names;

    const SaveWorkTextResult r = SaveWorkText(editPage(title, u"Drops"_s, u"A poem"_s), folder, names);
    QVERIFY2(r.written(), qPrintable(r.errorString));
    QCOMPARE(QFileInfo(r.path).absolutePath(), folder);
    QCOMPARE(entries(dir.path()), QStringList {u"Downloads"_s});
    QCOMPARE(entries(folder), QStringList {QFileInfo(r.path).fileName()});
    QCOMPARE(readAll(r.path), fileBytes(title, u"Drops"_s, u"A poem"_s));
}

void TestWorkText::sameTitleInOneRun()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = downloadsFolderFor(dir.path());
    QSet<QString> names;

    const QStringList bodies {u"first"_s, u"second"_s, u"third"_s};
    QStringList paths;
    for (const QString &body : bodies) {
        const SaveWorkTextResult r = SaveWorkText(editPage(u"Rain?"_s, body, QString()), folder, names);
        QVERIFY2(r.written(), qPrintable(r.errorString));
        paths << r.path;
    }
    QCOMPARE(paths,
        (QStringList {folder + u"RainQM.txt"_s, folder + u"RainQM (2).txt"_s, folder + u"RainQM (3).txt"_s}));
    for (int i = 0; i < bodies.size(); ++i)
        QCOMPARE(readAll(paths.at(i)), fileBytes(u"Rain?"_s, bodies.at(i), QString()));
    QCOMPARE(names.size(), 3);
}

void TestWorkText::earlierRunReplaced()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = downloadsFolderFor(dir.path());
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(putFile(folder + u"Rain.txt"_s, QByteArray(5000, 'o')));
    QSet<QString> names; // a new run

    const SaveWorkTextResult r = SaveWorkText(editPage(u"Rain"_s, u"new"_s, QString()), folder, names);
    QVERIFY2(r.written(), qPrintable(r.errorString));
    QCOMPARE(r.path, folder + u"Rain.txt"_s);
    QCOMPARE(readAll(r.path), fileBytes(u"Rain"_s, u"new"_s, QString()));
    QCOMPARE(entries(folder), QStringList {u"Rain.txt"_s});
}

enum class Setup { Plain, FolderBelowAFile, FileSizeLimited };
Q_DECLARE_METATYPE(Setup)

void TestWorkText::notSaved_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<SaveWorkTextResult::Status>("status");

    const QString poem = editPage(u"Rain"_s, QString(20000, u'x'), u"A poem"_s);
    QTest::newRow("sign-in page") << fixture(u"sign-in.html"_s) << Setup::Plain
                                  << SaveWorkTextResult::NotAnEditPage;
    QTest::newRow("title never ends")
        << u"<h1>Edit your work: <span>Rain"_s << Setup::Plain << SaveWorkTextResult::NoTitleEnd;
    QTest::newRow("folder below a regular file")
        << poem << Setup::FolderBelowAFile << SaveWorkTextResult::FolderNotMade;
    QTest::newRow("disk refuses more bytes midway")
        << poem << Setup::FileSizeLimited << SaveWorkTextResult::NotWritten;
}

void TestWorkText::notSaved()
{
    QFETCH(QString, markup);
    QFETCH(Setup, setup);
    QFETCH(SaveWorkTextResult::Status, status);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString folder = downloadsFolderFor(dir.path());
    QVERIFY(QDir().mkpath(folder));
    // A file of an earlier run that a failed write must leave as it was.
    const QByteArray old = "Rain\r\n\r\nan earlier download\r\n\r\n\r\n\r\n";
    QVERIFY(putFile(folder + u"Rain.txt"_s, old));
    if (setup == Setup::FolderBelowAFile)
        folder += u"Rain.txt/Downloads/"_s;
    const QStringList before = entries(dir.path() + u"/Downloads"_s);
    QSet<QString> names;

    SaveWorkTextResult r;
    if (setup == Setup::FileSizeLimited) {
        FileSizeLimit limit(4096);
        QVERIFY(limit.active());
        r = SaveWorkText(markup, folder, names);
    } else {
        r = SaveWorkText(markup, folder, names);
    }

    QCOMPARE(r.status, status);
    QVERIFY(!r.written());
    QVERIFY(!r.errorString.isEmpty());
    QCOMPARE(r.path.isEmpty(), status != SaveWorkTextResult::NotWritten);
    if (status == SaveWorkTextResult::NotWritten)
        QCOMPARE(r.path, folder + u"Rain.txt"_s);
    if (status == SaveWorkTextResult::FolderNotMade)
        QVERIFY2(r.errorString.contains(folder), qPrintable(r.errorString));
    QVERIFY(names.isEmpty());
    QCOMPARE(entries(dir.path() + u"/Downloads"_s), before);
    QCOMPARE(readAll(dir.path() + u"/Downloads/Rain.txt"_s), old);
}

QTEST_GUILESS_MAIN(TestWorkText)
#include "tst_worktext.moc"
