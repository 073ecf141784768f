// SPDX-License-Identifier: MIT
#include "download/downloadlist.h"
#include "download/downloadrun.h"
#include "download/saveworktext.h"
#include "download/worktextfile.h"
#include "download/worktextindex.h"
#include "download/worktextreader.h"
#include "download/worktextwriter.h"
#include "scan/statstable.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "faildevice.h"
#include "filesizelimit.h"
#include "scriptedbrowser.h"

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened and an empty file both come back as empty bytes, so a check against
// known content also fails when the file is missing.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString fixture(const QString &name)
{
    // The bytes are decoded as UTF-8. A fixture that cannot be opened gives an empty string, not
    // an error.
    return QString::fromUtf8(readAll(QStringLiteral(TALLYWICK_FIXTURES "/worktext/") + name));
}

bool putFile(const QString &path, const QByteArray &bytes)
{
    // Opening with WriteOnly cuts an existing file to nothing first. The QFile closes when the
    // function returns, so the bytes are in the file by the time the caller goes on.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList entries(const QString &folder)
{
    // Hidden files are listed too, so a leftover temporary file or an index that was not expected
    // shows up in the comparisons.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// An edit page as the browser pane hands it over, with the three texts in place.
QString editPage(const QString &title, const QString &body, const QString &description)
{
    // The three texts go in raw, with no escaping. A row can therefore plant character references,
    // line breaks or even a field name in them and see what the reader makes of it.
    return u"<body>\r\n<form action=/works/7/update>\r\n<h1>Edit your work: <span>"_s + title
        + u"</span></h1>\r\n<textarea id=work_body name=\"work[body]\" rows=20>"_s + body
        + u"</textarea>\r\n<textarea name=\"work[description]\" rows=5>"_s + description
        + u"</textarea>\r\n</form>\r\n</body>"_s;
}

QByteArray fileBytes(const QString &title, const QString &body, const QString &description)
{
    // On disk the description comes before the body, the reverse of their order on the page. Two
    // line breaks follow each text, so with a one-line title and description the body starts on
    // the fifth line, which bodiesIn relies on.
    return (title + u"\r\n\r\n"_s + description + u"\r\n\r\n"_s + body + u"\r\n\r\n"_s).toUtf8();
}

// "base (from).txt" up to "base (to).txt".
QStringList numbered(const QString &base, int from, int to)
{
    // Both ends are included: 2 to 9 gives eight names. A start above the end gives an empty list.
    QStringList names;
    for (int n = from; n <= to; ++n)
        names << base + u" (%1).txt"_s.arg(n);
    return names;
}

QString workAddress(const QString &work)
{
    return u"http://market.test/works/"_s + work + u"/edit"_s;
}

// The texts of the folder's files by name ("name=body"), the index left out.
QStringList bodiesIn(const QString &folder)
{
    QStringList out;
    // Without QDir::Hidden the listing passes over hidden files, the index among them. Sorting by
    // name puts "Rain (2).txt" before "Rain.txt", because a space sorts before a dot; the expected
    // lists follow that order.
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        // The name is appended directly, so the folder has to be given with its trailing slash, as
        // downloadsFolderFor returns it.
        const QByteArray bytes = readAll(folder + name);
        const QList<QByteArray> lines = bytes.split('\n');
        // Index 4 is the fifth line, the body's first: title, blank, description, blank, body.
        // Trimming drops the '\r' left by splitting at '\n'. A file of fewer than five lines is
        // shown as "?" so that it still appears in the list.
        out << name + u'=' + (lines.size() > 4 ? QString::fromUtf8(lines.at(4)).trimmed() : u"?"_s);
    }
    return out;
}

} // namespace

// Test columns keep their values in a QVariant, so these enums must be known to the meta-type
// system before addColumn and QFETCH use them. The macro has to stand at global scope, hence after
// the unnamed namespace.
Q_DECLARE_METATYPE(WorkText::Status)
Q_DECLARE_METATYPE(SaveWorkTextResult::Status)

class TestWorkText : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in the order they are declared. A slot ending in _data is not
    // a test itself: it fills the table, and its namesake then runs once per row.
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
    void longestTitle_data();
    void longestTitle();
    void acrossRuns_data();
    void acrossRuns();
    void takenNames_data();
    void takenNames();
    void indexRead_data();
    void indexRead();
    void indexNotFollowedOut();
    void downloadRunsOneAfterAnother();
    void notSaved_data();
    void notSaved();
};

void TestWorkText::read_data()
{
    // The column names must match the variable names in the QFETCH lines of read(), since the
    // lookup is by that text at run time.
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
    // Markers match in any letter case, but the texts are cut from the page as it came: "RaIN"
    // must not turn into "rain". Attribute values without quotes are accepted as well.
    QTest::newRow("mixed letter case, texts keep theirs")
        << u"<H1>Edit Your Work: <Span>RaIN</sPaN></H1><TextArea Name=Work[Body]>DrOPS</TextArea>"
           "<TextArea Name=Work[Description]>A POEM</TEXTarea>"_s
        << WorkText::Ok << u"RaIN"_s << u"DrOPS"_s << u"A POEM"_s;
    // The two input fields carry the same names without quotes and stand earlier. Taking the first
    // match of either form would cut the wrong text, so the quoted form has to win wherever it
    // stands.
    QTest::newRow("quoted form taken though the plain one comes first")
        << u"<h1>Edit your work: <span>Rain</span></h1><input type=hidden name=work[body] value=x>"
           "<input name=work[description]><textarea name=\"work[body]\">Drops</textarea>"
           "<textarea name=\"work[description]\">A poem</textarea>"_s
        << WorkText::Ok << u"Rain"_s << u"Drops"_s << u"A poem"_s;
    // An empty text is a valid text. The status depends on whether the title's markers are found,
    // not on whether there is anything between them.
    QTest::newRow("empty text areas")
        << editPage(QString(), QString(), QString()) << WorkText::Ok << QString() << QString() << QString();
    QTest::newRow("empty title") << editPage(QString(), u"Drops"_s, u"A poem"_s) << WorkText::Ok << QString()
                                 << u"Drops"_s << u"A poem"_s;
    // A browser drops a line break that directly follows the opening textarea tag. The reader
    // works on the markup itself and keeps it, so the description still starts with "\r\n".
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
    // A missing body does not fail the read: it stays empty, the status is Ok, and the search for
    // the description still goes ahead.
    QTest::newRow("no body text area, description still read")
        << u"<h1>Edit your work: <span>Rain</span></h1><textarea name=\"work[description]\">A poem</textarea>"_s
        << WorkText::Ok << u"Rain"_s << QString() << u"A poem"_s;
    // Without a closing tag there is no telling where the text ends, so it is left empty and the
    // rest of the page is not taken for it.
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
    // The field name is there but no '>' follows it, so there is no point at which the text could
    // start. The result is the same as for a missing field.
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
    // The heading is found, but no closing span follows. Reading stops there: the body stays empty
    // although its text area is complete.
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
    // The error text and the status must agree: empty exactly when the status is Ok, so a caller
    // may rely on either one.
    QCOMPARE(work.errorString.isEmpty(), status == WorkText::Ok);
}

void TestWorkText::fileName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("name");

    // The limit of 248 bytes less the four of ".txt" leaves 244 for the title. That is 244 letters
    // "a", 122 letters of two bytes each, or 61 characters of four bytes each.
    const QString a244(244, u'a');
    const QString e122 = QString(u"\u00e9"_s).repeated(122);
    const QString smile = u"\U0001F600"_s;

    // Characters that are awkward in file names turn into short capital codes, and the spaces
    // around them stay. ":" becomes COL and "?" becomes QM.
    QTest::newRow("colon and question mark")
        << u"Rain: a song?"_s << QStringList() << u"RainCOL a songQM.txt"_s;
    QTest::newRow("ampersand and apostrophe")
        << u"Tom & Jerry's"_s << QStringList() << u"Tom AMP JerryQTs.txt"_s;
    QTest::newRow("asterisk") << u"5*5=25"_s << QStringList() << u"5AST5=25.txt"_s;
    QTest::newRow("double quotes") << u"Say \"hi\""_s << QStringList() << u"Say DQhiDQ.txt"_s;
    // Read in order, the codes are DQ, QT, AMP, QM, AST, COL, SL and BSL. They are joined with
    // nothing in between.
    QTest::newRow("every replaced character")
        << u"\"'&?*:/\\"_s << QStringList() << u"DQQTAMPQMASTCOLSLBSL.txt"_s;
    QTest::newRow("slash") << u"AC/DC"_s << QStringList() << u"ACSLDC.txt"_s;
    QTest::newRow("backslash") << u"C:\\temp"_s << QStringList() << u"CCOLBSLtemp.txt"_s;
    // The dots may stay because the slashes do not: with each "/" turned into SL, what is left is
    // a single file name and not a path.
    QTest::newRow("climbing out") << u"../../etc/passwd"_s << QStringList() << u"..SL..SLetcSLpasswd.txt"_s;
    // The _s literal takes its length from the array, so the NUL really is inside the title. It is
    // dropped with no code in its place.
    QTest::newRow("NUL removed") << u"Ra\0in"_s << QStringList() << u"Rain.txt"_s;
    // An empty title is no error. It gives a name made of the ending alone, which Unix treats as a
    // hidden file.
    QTest::newRow("empty title") << QString() << QStringList() << u".txt"_s;
    // Taken names are compared with their letter case, so "rain.txt" does not stand in the way of
    // "RaIn.txt".
    QTest::newRow("letter case kept") << u"RaIn"_s << QStringList {u"rain.txt"_s} << u"RaIn.txt"_s;
    // The plain name counts as the first, so numbering starts at 2.
    QTest::newRow("taken once") << u"Rain"_s << QStringList {u"Rain.txt"_s} << u"Rain (2).txt"_s;
    QTest::newRow("taken twice") << u"Rain"_s << QStringList {u"Rain.txt"_s, u"Rain (2).txt"_s}
                                 << u"Rain (3).txt"_s;
    // A number is tried only once the plain name is taken. A gap in front of a numbered name is
    // filled.
    QTest::newRow("only a numbered one taken")
        << u"Rain"_s << QStringList {u"Rain (2).txt"_s} << u"Rain.txt"_s;
    QTest::newRow("taken after the replacements")
        << u"Rain?"_s << QStringList {u"RainQM.txt"_s} << u"RainQM (2).txt"_s;
    // 248 bytes of UTF-8 at most (the temporary name that replaces the file later has ".XXXXXX"
    // more), cut only between characters.
    QTest::newRow("over-long ASCII title") << QString(300, u'a') << QStringList() << a244 + u".txt"_s;
    // The number takes room from the title, not from the limit: 240 letters + 4 for " (2)" + 4 for
    // ".txt" is 248.
    QTest::newRow("over-long, numbered")
        << QString(300, u'a') << QStringList {a244 + u".txt"_s} << QString(240, u'a') + u" (2).txt"_s;
    // With 2 to 9 taken the number grows a digit, so the title has to be cut again: 239 + 5 + 4 =
    // 248. A title cut once for all numbers would give 249 here.
    QTest::newRow("over-long, numbered ten")
        << QString(300, u'a') << QStringList {a244 + u".txt"_s} + numbered(QString(240, u'a'), 2, 9)
        << QString(239, u'a') + u" (10).txt"_s;
    QTest::newRow("over-long, two-byte letters")
        << QString(u"\u00e9"_s).repeated(200) << QStringList() << e122 + u".txt"_s;
    // One byte for "a" and 121 letters of two bytes make 243. The next letter would end at 245,
    // past the 244 allowed, so it goes entirely and the name is 247 bytes long.
    QTest::newRow("two-byte letter across the limit")
        << u"a"_s + QString(u"\u00e9"_s).repeated(200) << QStringList()
        << u"a"_s + QString(u"\u00e9"_s).repeated(121) + u".txt"_s;
    QTest::newRow("over-long, surrogate pairs")
        << smile.repeated(100) << QStringList() << smile.repeated(61) + u".txt"_s;
    // 242 bytes are used and the next character needs four, which would make 246. Both halves of
    // the surrogate pair are left out together, never just one.
    QTest::newRow("pair across the limit")
        << QString(242, u'a') + smile.repeated(3) << QStringList() << QString(242, u'a') + u".txt"_s;
    // The cut comes after the replacements, so it may fall inside a code: 81 times "AMP" is 243
    // bytes, and one more "A" fills the 244.
    QTest::newRow("over-long after the replacements")
        << QString(100, u'&') << QStringList() << u"AMP"_s.repeated(81) + u"A.txt"_s;
    // Half a surrogate pair has no UTF-8 form and becomes the replacement character U+FFFD. The
    // hex escape in the literal ends before the "z", which is no hex digit.
    QTest::newRow("lone surrogate") << u"a\xD800z"_s << QStringList() << u"a\uFFFDz.txt"_s;
}

void TestWorkText::fileName()
{
    QFETCH(QString, title);
    QFETCH(QStringList, taken);
    QFETCH(QString, name);

    const QString got = workTextFileName(title, QSet<QString>(taken.begin(), taken.end()));
    QCOMPARE(got, name);
    // The size is measured in UTF-8 bytes because Linux file systems limit names by bytes, while
    // QString::size counts UTF-16 units.
    QVERIFY(got.toUtf8().size() <= kMaxWorkTextNameBytes);
}

void TestWorkText::downloadsFolder_data()
{
    QTest::addColumn<QString>("programFolder");
    QTest::addColumn<QString>("downloads");

    // The result ends in a slash whether or not the program folder did, so callers can append a
    // file name directly. None of these folders has to exist for the answer.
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
    // The shape "writable" has no branch of its own: the folder made above is already what it
    // needs.
    if (shape == u"made") {
        QVERIFY(QDir().mkpath(program + u"/Downloads"_s));
    } else if (shape == u"under a file") {
        // A regular file stands where a parent folder would have to be, so no folder can be made
        // below it, whoever runs the test.
        QFile f(dir.filePath(u"plain"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        program = f.fileName() + u"/bin"_s;
    } else if (shape == u"file named Downloads") {
        QFile f(program + u"/Downloads"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (shape == u"read-only") {
        // The permission bits do not stop root, so under root the read-only folder would accept
        // Downloads and the row could not show the fallback.
        if (::geteuid() == 0)
            QSKIP("root may write into any folder");
        // Read and execute without write: the folder can be entered and listed, but nothing new
        // can be made in it.
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    }
    const QString user = dir.filePath(u"home/Downloads"_s);
    const QString chosen = chooseDownloadsFolder(program, user);
    // The permissions are given back before the comparison, because a failing QCOMPARE leaves the
    // function at once. In the row below a plain file there is nothing to change; the call fails
    // and its result is ignored.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The fallback is a subfolder of the user's own downloads folder, while the first choice is
    // used as it stands. Both come back with a trailing slash.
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
    // The body alone is 183,890 bytes of UTF-8: 34 bytes a line for one-digit numbers, up to 37
    // for four digits. The two-byte letter in each line gives short writes a chance to split a
    // character.
    for (int i = 0; i < 5000; ++i)
        work.body += u"Line %1 of the story, with an \u00e9.\r\n"_s.arg(i);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // A writer of its own fills a buffer that takes everything. Those bytes are the measure for
    // the limited devices, so the check is about short and failing writes and not about the
    // layout, which exactBytes covers.
    QVERIFY(WorkTextWriter().write(work, &buffer));
    const QByteArray whole = buffer.data();
    QVERIFY(whole.size() > 70000);
    WorkTextWriter writer;
    // The helper gets the expected bytes, the row's two limits, the writer and a call that runs it
    // on whatever device the helper supplies.
    checkOnFailDevice(
        whole, perWrite, capacity, writer, [&](QIODevice *device) { return writer.write(work, device); });
}

void TestWorkText::exactBytes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = downloadsFolderFor(dir.path());
    QSet<QString> names;

    // This overload gets no work address. The listing below, hidden files included, then shows the
    // text file alone, so such a save leaves no index behind.
    const SaveWorkTextResult r = SaveWorkText(fixture(u"edit-page.html"_s), folder, names);
    QVERIFY2(r.written(), qPrintable(r.errorString));
    QVERIFY(r.errorString.isEmpty());
    const QString name = u"Rain AMP ShineCOL DQNotesDQ for a Caf\u00e9.txt"_s;
    QCOMPARE(r.path, folder + name);
    QCOMPARE(entries(folder), QStringList {name});
    // The set receives the bare file name, not the path. Later saves of the same run pass it in
    // again to keep clear of that name.
    QCOMPARE(names, QSet<QString> {name});
    QCOMPARE(readAll(r.path), readAll(QStringLiteral(TALLYWICK_FIXTURES "/worktext/edit-page.txt")));
}

void TestWorkText::savedInsideFolder_data()
{
    QTest::addColumn<QString>("title");

    QTest::newRow("slashes") << u"AC/DC/live"_s;
    // This becomes "..SL..SLescaped.txt", an ordinary name inside the folder.
    QTest::newRow("climbing out with slashes") << u"../../escaped"_s;
    QTest::newRow("climbing out with backslashes") << u"..\\..\\escaped"_s;
    QTest::newRow("dot dot") << u".."_s;
    QTest::newRow("empty title") << QString();
    QTest::newRow("over-long title") << QString(400, u'w');
    // 90 characters of four bytes are 360 bytes, well over the limit, so the name is cut while the
    // text in the file is not.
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
    // The outer folder must hold Downloads and nothing else; a title that climbed out by one step
    // would leave its file here.
    QCOMPARE(entries(dir.path()), QStringList {u"Downloads"_s});
    QCOMPARE(entries(folder), QStringList {QFileInfo(r.path).fileName()});
    // Replacing and cutting concern the name alone. The first line of the file still has the title
    // in full, slashes and all.
    QCOMPARE(readAll(r.path), fileBytes(title, u"Drops"_s, u"A poem"_s));
}

void TestWorkText::sameTitleInOneRun()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = downloadsFolderFor(dir.path());
    // The one set is shared by the three saves. No address is given, so no file can be recognised
    // as the work's own, and each save needs a name that is still free.
    QSet<QString> names;

    const QStringList bodies {u"first"_s, u"second"_s, u"third"_s};
    QStringList paths;
    for (const QString &body : bodies) {
        const SaveWorkTextResult r = SaveWorkText(editPage(u"Rain?"_s, body, QString()), folder, names);
        QVERIFY2(r.written(), qPrintable(r.errorString));
        paths << r.path;
    }
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    QCOMPARE(paths,
        (QStringList {folder + u"RainQM.txt"_s, folder + u"RainQM (2).txt"_s, folder + u"RainQM (3).txt"_s}));
    for (int i = 0; i < bodies.size(); ++i)
        QCOMPARE(readAll(paths.at(i)), fileBytes(u"Rain?"_s, bodies.at(i), QString()));
    QCOMPARE(names.size(), 3);
}

void TestWorkText::longestTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("second"); // the work that saves it the second time: "-" nobody, "A" the first
    QTest::addColumn<QStringList>("after"); // the folder's text files at the end, "name=body"

    // The sample market's longest title makes a file name of exactly 255 bytes.
    const QString a255(255, u'a');
    // 128 letters of two bytes are 256 bytes. The plain name keeps 122 of them (244 bytes), the
    // numbered one 120 (240 bytes).
    const QString e128 = QString(u"\u00e9"_s).repeated(128);
    QTest::newRow("255 bytes, saved twice")
        << a255 << u"-"_s
        << QStringList {QString(240, u'a') + u" (2).txt=2"_s, QString(244, u'a') + u".txt=1"_s};
    // The same address both times means one file, now with the newer text. A cut name must be
    // found again as the work's own just like a short one.
    QTest::newRow("255 bytes, saved again by its work")
        << a255 << u"A"_s << QStringList {QString(244, u'a') + u".txt=2"_s};
    QTest::newRow("two-byte letters, saved twice")
        << e128 << u"-"_s
        << QStringList {QString(u"\u00e9"_s).repeated(120) + u" (2).txt=2"_s,
               QString(u"\u00e9"_s).repeated(122) + u".txt=1"_s};
}

void TestWorkText::longestTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, second);
    QFETCH(QStringList, after);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = downloadsFolderFor(dir.path());
    // Each save is a run of its own, as a second start of the tool would be.
    for (int run = 1; run <= 3; ++run) {
        // The set starts empty in each run, so names from earlier runs can be learned only from
        // what is in the folder.
        QSet<QString> names;
        const QString markup = editPage(title, QString::number(run), QString());
        // The first run always saves for work A. Later runs give that address only in the "A"
        // rows; in the others nobody is named, so A's file cannot be claimed and a number is
        // needed.
        const SaveWorkTextResult r = run == 1 || second == u"A"
            ? SaveWorkText(markup, folder, workAddress(u"A"_s), names)
            : SaveWorkText(markup, folder, names);
        QVERIFY2(r.written(), qPrintable(u"run %1: "_s.arg(run) + r.errorString));
        QVERIFY(QFileInfo(r.path).fileName().toUtf8().size() <= 255);
        // The listing is compared after the second run. The third only has to succeed, though in
        // the "-" rows it adds one more numbered file.
        if (run == 2)
            QCOMPARE(bodiesIn(folder), after);
    }
    // Every later save into the folder still works.
    QSet<QString> names;
    QVERIFY(SaveWorkText(editPage(u"Rain"_s, u"later"_s, QString()), folder, names).written());
}

void TestWorkText::acrossRuns_data()
{
    // Every work is titled "Rain"; its body says which work and which run wrote it ("A1": work A, run 1).
    QTest::addColumn<QStringList>("firstRun"); // the works saved in run 1, in order; "-": one nobody names
    QTest::addColumn<QStringList>("byHand"); // files put into the folder after run 1
    QTest::addColumn<QString>("work"); // saved in run 2
    QTest::addColumn<QString>("name"); // the file it gets
    QTest::addColumn<QStringList>("after"); // every file at the end, "name=body"

    // Run 1 recorded Rain.txt under A's address, so run 2 may write over it although the name is
    // in use.
    QTest::newRow("the same work replaces its own file")
        << QStringList {u"A"_s} << QStringList() << u"A"_s << u"Rain.txt"_s << QStringList {u"Rain.txt=A2"_s};
    QTest::newRow("another work of the same title gets the next name")
        << QStringList {u"A"_s} << QStringList() << u"B"_s << u"Rain (2).txt"_s
        << QStringList {u"Rain (2).txt=B2"_s, u"Rain.txt=A1"_s};
    // Nothing was saved before, so there is no record of who owns Rain.txt. An unknown file counts
    // as somebody else's and is kept.
    QTest::newRow("a file of a folder without an index is no work's")
        << QStringList() << QStringList {u"Rain.txt"_s} << u"A"_s << u"Rain (2).txt"_s
        << QStringList {u"Rain (2).txt=A2"_s, u"Rain.txt=hand"_s};
    QTest::newRow("a file the index does not hold is no work's")
        << QStringList {u"A"_s} << QStringList {u"Rain (2).txt"_s} << u"B"_s << u"Rain (3).txt"_s
        << QStringList {u"Rain (2).txt=hand"_s, u"Rain (3).txt=B2"_s, u"Rain.txt=A1"_s};
    // In run 1 B took Rain.txt and A had to take the number 2. In run 2 A passes over B's file and
    // stops at its own, so it keeps its number.
    QTest::newRow("its own file behind another's")
        << QStringList {u"B"_s, u"A"_s} << QStringList() << u"A"_s << u"Rain (2).txt"_s
        << QStringList {u"Rain (2).txt=A2"_s, u"Rain.txt=B1"_s};
    QTest::newRow("its own file behind one made by hand")
        << QStringList {u"B"_s, u"A"_s} << QStringList {u"Rain (3).txt"_s} << u"A"_s << u"Rain (2).txt"_s
        << QStringList {u"Rain (2).txt=A2"_s, u"Rain (3).txt=hand"_s, u"Rain.txt=B1"_s};
    // Without an address ownership can be neither recorded nor recognised, so each save gets a new
    // name, even for what may be the same work.
    QTest::newRow("a work nobody names replaces nothing")
        << QStringList {u"-"_s} << QStringList() << u"-"_s << u"Rain (2).txt"_s
        << QStringList {u"Rain (2).txt=-2"_s, u"Rain.txt=-1"_s};
    QTest::newRow("nor is its file replaced by a named work")
        << QStringList {u"-"_s} << QStringList() << u"A"_s << u"Rain (2).txt"_s
        << QStringList {u"Rain (2).txt=A2"_s, u"Rain.txt=-1"_s};
}

void TestWorkText::acrossRuns()
{
    QFETCH(QStringList, firstRun);
    QFETCH(QStringList, byHand);
    QFETCH(QString, work);
    QFETCH(QString, name);
    QFETCH(QStringList, after);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = downloadsFolderFor(dir.path());
    // The set is taken by reference because the save adds the name it used. "-" picks the overload
    // without an address, as for a work nobody can name.
    const auto save = [&](const QString &who, const QString &body, QSet<QString> &names) {
        const QString markup = editPage(u"Rain"_s, body, QString());
        return who == u"-" ? SaveWorkText(markup, folder, names)
                           : SaveWorkText(markup, folder, workAddress(who), names);
    };
    QSet<QString> run1;
    for (const QString &who : firstRun)
        QVERIFY(save(who, who + u'1', run1).written());
    // With an empty firstRun no save has made the folder yet, and the files made by hand need it.
    // On a folder that exists mkpath changes nothing and returns true.
    QVERIFY(QDir().mkpath(folder));
    // The bytes follow the layout of a real save with an empty description, so bodiesIn finds
    // "hand" on the fifth line.
    for (const QString &file : byHand)
        QVERIFY(putFile(folder + file, "Rain\r\n\r\n\r\n\r\nhand\r\n\r\n"));

    // A new set stands for a new start of the tool. The folder and its index are all that links
    // the two runs.
    QSet<QString> run2;
    const SaveWorkTextResult r = save(work, work + u'2', run2);
    QVERIFY2(r.written(), qPrintable(r.errorString));
    QCOMPARE(r.path, folder + name);
    // The set holds the one name given out in this run. Names that were merely found in the folder
    // are not added.
    QCOMPARE(run2, QSet<QString> {name});
    QCOMPARE(bodiesIn(folder), after);
    const WorkTextIndex index = WorkTextIndex::load(folder);
    if (work != u"-")
        QCOMPARE(index.workOf(name), workAddress(work));
    // Passing over a file must not record it for a work either, or a later run could overwrite it.
    for (const QString &file : byHand)
        QVERIFY(index.workOf(file).isEmpty());
}

void TestWorkText::takenNames_data()
{
    QTest::addColumn<QString>("kind");
    // In the rows set to true the index alone would allow overwriting. What really stands at the
    // name has to be looked at too.
    QTest::addColumn<bool>("ownedBefore"); // the index says Rain.txt is the work's
    QTest::newRow("a link to a file outside") << u"link"_s << false;
    QTest::newRow("a link to a file outside, where the work's file was") << u"link"_s << true;
    QTest::newRow("a link to nowhere") << u"dangling"_s << false;
    QTest::newRow("a link to a device") << u"device"_s << false;
    QTest::newRow("a folder") << u"folder"_s << true;
    QTest::newRow("a pipe") << u"fifo"_s << true;
}

void TestWorkText::takenNames()
{
    QFETCH(QString, kind);
    QFETCH(bool, ownedBefore);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = downloadsFolderFor(dir.path());
    QVERIFY(QDir().mkpath(folder));
    const QString outside = dir.filePath(u"outside.txt"_s);
    QVERIFY(putFile(outside, "kept"));
    // The POSIX calls below take bytes, so the path is converted to the file system's encoding.
    const QByteArray rain = QFile::encodeName(folder + u"Rain.txt"_s);
    // The index is written first, while Rain.txt does not exist yet. It says what an earlier run
    // of work A would have left.
    if (ownedBefore) {
        WorkTextIndex index;
        index.setWork(u"Rain.txt"_s, workAddress(u"A"_s));
        QString error;
        QVERIFY2(index.save(folder, error), qPrintable(error));
    }
    if (kind == u"link")
        QCOMPARE(::symlink(QFile::encodeName(outside).constData(), rain.constData()), 0);
    else if (kind == u"dangling")
        QCOMPARE(::symlink(QFile::encodeName(dir.filePath(u"later.txt"_s)).constData(), rain.constData()), 0);
    else if (kind == u"device")
        QCOMPARE(::symlink("/dev/null", rain.constData()), 0);
    else if (kind == u"folder")
        QVERIFY(QDir().mkdir(folder + u"Rain.txt"_s));
    else
        QCOMPARE(::mkfifo(rain.constData(), 0600), 0);
    // The word struct is needed because stat is also the name of a function.
    struct stat before
    {
    };
    // lstat looks at the link itself. stat would follow it, and would fail on the link to nowhere.
    QCOMPARE(::lstat(rain.constData(), &before), 0);

    QSet<QString> names;
    const SaveWorkTextResult r
        = SaveWorkText(editPage(u"Rain"_s, u"new"_s, QString()), folder, workAddress(u"A"_s), names);
    QVERIFY2(r.written(), qPrintable(r.errorString));
    // Whatever stands at the name counts as taken, so the save moves on to number 2. Opening the
    // pipe for writing would block until somebody read from it.
    QCOMPARE(r.path, folder + u"Rain (2).txt"_s);
    QCOMPARE(readAll(r.path), fileBytes(u"Rain"_s, u"new"_s, QString()));
    struct stat after
    {
    };
    QCOMPARE(::lstat(rain.constData(), &after), 0);
    QCOMPARE(after.st_mode, before.st_mode); // still the link, folder or pipe it was
    QCOMPARE(readAll(outside), QByteArray("kept"));
    // Writing through the link to nowhere would have created this target, so its absence shows
    // that the link was not followed.
    QVERIFY(!QFile::exists(dir.filePath(u"later.txt"_s)));
    // These are outside.txt and the Downloads folder.
    QCOMPARE(entries(dir.path()).size(), 2); // nothing made outside the folder
}

void TestWorkText::indexRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries"); // "name=work"
    const QByteArray good = "{\"format\": 1, \"files\": {\"Rain.txt\": \"w1\", \"Sun (2).txt\": \"w2\"}}";
    QTest::newRow("an index") << good << QStringList {u"Rain.txt=w1"_s, u"Sun (2).txt=w2"_s};
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("not JSON") << QByteArray("Rain.txt\tw1\n") << QStringList();
    // Three characters less leave the last string open. The first entry is still whole, but
    // nothing is taken from a damaged index: all or nothing.
    QTest::newRow("cut short") << good.left(good.size() - 3) << QStringList();
    QTest::newRow("a list") << QByteArray("[{\"Rain.txt\": \"w1\"}]") << QStringList();
    // The entries look right, but the format number is not the known one, so the whole index is
    // left unread.
    QTest::newRow("another format") << QByteArray("{\"format\": 2, \"files\": {\"Rain.txt\": \"w1\"}}")
                                    << QStringList();
    // Here names are judged one by one: a folder part, a leading dot, another ending, a NUL or an
    // empty name drops that entry, and ok.txt beside them stays.
    QTest::newRow("names outside the folder, hidden or not a text") << QByteArray(
        "{\"format\": 1, \"files\": {\"../Rain.txt\": \"w1\", \"sub/Rain.txt\": \"w1\", \".Rain.txt\": "
        "\"w1\","
        " \"Rain.csv\": \"w1\", \".txt\": \"w1\", \"Rain\\u0000.txt\": \"w1\", \"\": \"w1\", \"ok.txt\": "
        "\"w3\"}}") << QStringList {u"ok.txt=w3"_s};
    // A work has to be a string with something in it. A number, null, a list and an empty string
    // each drop their entry.
    QTest::newRow("works that are no text") << QByteArray(
        "{\"format\": 1, \"files\": {\"a.txt\": 7, \"b.txt\": \"\", \"c.txt\": null, \"d.txt\": [\"w\"]}}")
                                            << QStringList();
    QTest::newRow("files that are no object")
        << QByteArray("{\"format\": 1, \"files\": \"Rain.txt\"}") << QStringList();
}

void TestWorkText::indexRead()
{
    QFETCH(QByteArray, bytes);
    // Inside this function the name hides the helper entries() from the top of the file.
    QFETCH(QStringList, entries);
    const WorkTextIndex index = WorkTextIndex::fromBytes(bytes);
    QStringList got;
    for (auto it = index.entries().begin(); it != index.entries().end(); ++it)
        got << it.key() + u'=' + it.value();
    // Order counts in this comparison, so the index has to hand out its entries sorted by name:
    // Rain.txt before Sun (2).txt.
    QCOMPARE(got, entries);
    // What it holds, written and read back, is the same.
    QCOMPARE(WorkTextIndex::fromBytes(index.toBytes()).entries(), index.entries());
}

void TestWorkText::indexNotFollowedOut()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = downloadsFolderFor(dir.path());
    QVERIFY(QDir().mkpath(folder));
    const QString outside = dir.filePath(u"notes"_s);
    // This is a well-formed index that gives Rain.txt to work A. If it were read through the link,
    // the save below would overwrite the file made by hand.
    QVERIFY(
        putFile(outside, "{\"format\": 1, \"files\": {\"Rain.txt\": \"http://market.test/works/A/edit\"}}"));
    QVERIFY(QFile::link(outside, WorkTextIndex::pathIn(folder)));
    QVERIFY(putFile(folder + u"Rain.txt"_s, "a file of no work"));

    // The linked index is neither believed nor written through: the file is no work's.
    QSet<QString> names;
    const SaveWorkTextResult r
        = SaveWorkText(editPage(u"Rain"_s, u"new"_s, QString()), folder, workAddress(u"A"_s), names);
    QVERIFY2(r.written(), qPrintable(r.errorString));
    QCOMPARE(r.path, folder + u"Rain (2).txt"_s);
    QCOMPARE(readAll(folder + u"Rain.txt"_s), QByteArray("a file of no work"));
    // The same bytes as before: the save recorded its new file without writing through the link.
    QCOMPARE(readAll(outside),
        QByteArray("{\"format\": 1, \"files\": {\"Rain.txt\": \"http://market.test/works/A/edit\"}}"));
}

void TestWorkText::downloadRunsOneAfterAnother()
{
    // Two works of one title. The first run saves work 1 and fails on work 2, which stays ticked; the
    // user presses DOWNLOAD again: work 2 gets a name of its own, work 1's text stays.
    const QString root = u"http://market.test"_s;
    const QString address1 = root + u"/works/1-rain/edit"_s;
    const QString address2 = root + u"/works/2-rain/edit"_s;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = downloadsFolderFor(dir.path());
    ScriptedBrowser browser;
    StatsTable table;
    // Rows are labelled by the count so far plus one, so "1" and "2". The address goes into the
    // Item column.
    for (const QString &address : {address1, address2})
        table.setCell(table.appendRow(QString::number(table.rows() + 1)), StatsTable::Item, address);
    DownloadList list;
    list.refill(table, true);
    DownloadRun run(&browser, &list);
    run.setSiteRoot(root);
    run.setDownloadsFolder(folder);
    QSignalSpy finished(&run, &DownloadRun::finished);
    const auto runToEnd = [&] {
        // The spy keeps signals from earlier runs. Without clearing it the loop below would end at
        // once on the second run.
        finished.clear();
        run.start();
        // One round answers the page request that is waiting, if there is one, then lets queued
        // events run. The bound of 100 turns a run that never ends into a failed check instead of
        // a hang.
        for (int guard = 0; guard < 100 && finished.isEmpty(); ++guard) {
            if (!browser.pendingAddress().isEmpty())
                browser.complete();
            QTest::qWait(0);
        }
        // Anything but exactly one finished signal gives a default outcome, not the result of a
        // run.
        return finished.size() == 1 ? finished.last().at(0).value<DownloadOutcome>() : DownloadOutcome();
    };

    list.setAllTicked(true);
    browser.setPage(address1, editPage(u"Rain"_s, u"one, first"_s, QString()));
    // address2 has no page yet: it fails as a 404
    DownloadOutcome outcome = runToEnd();
    QCOMPARE(outcome.saved, 1);
    QCOMPARE(outcome.notSaved(), 1);
    // A saved work loses its tick and a failed one keeps it, so pressing the button again fetches
    // just what is still owed.
    QVERIFY(!list.isTicked(0));
    QVERIFY(list.isTicked(1));

    browser.setPage(address2, editPage(u"Rain"_s, u"two, first"_s, QString()));
    outcome = runToEnd();
    QCOMPARE(outcome.saved, 1);
    // Work 2 was alone in this run, so only the folder could tell it that Rain.txt belongs to work
    // 1.
    QCOMPARE(bodiesIn(folder), (QStringList {u"Rain (2).txt=two, first"_s, u"Rain.txt=one, first"_s}));

    // Both again, with newer texts: each replaces its own file.
    browser.setPage(address1, editPage(u"Rain"_s, u"one, second"_s, QString()));
    browser.setPage(address2, editPage(u"Rain"_s, u"two, second"_s, QString()));
    // Both lost their ticks when they were saved and have to be ticked again.
    list.setAllTicked(true);
    outcome = runToEnd();
    QCOMPARE(outcome.saved, 2);
    QCOMPARE(bodiesIn(folder), (QStringList {u"Rain (2).txt=two, second"_s, u"Rain.txt=one, second"_s}));
}

// What is wrong around the save: nothing, a regular file where a folder is needed, or a limit on
// file size that stops the write partway.
enum class Setup { Plain, FolderBelowAFile, FileSizeLimited };
Q_DECLARE_METATYPE(Setup)

void TestWorkText::notSaved_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<SaveWorkTextResult::Status>("status");

    // The finished file would be 20,022 bytes: 8 for the title, 10 for the description and 20,004
    // for the body, each with its line breaks. That is far above the limit of 4096, so the write
    // starts but cannot end.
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
    // The work's file of an earlier run, which a failed write must leave as it was.
    QSet<QString> earlier;
    // The earlier save names work A, so the failing one aims at this very Rain.txt and not at a
    // free name beside it.
    QVERIFY(SaveWorkText(
        editPage(u"Rain"_s, u"an earlier download"_s, QString()), folder, workAddress(u"A"_s), earlier)
                .written());
    const QByteArray old = readAll(folder + u"Rain.txt"_s);
    // Rain.txt is a regular file by now, so no folder can be made below it.
    if (setup == Setup::FolderBelowAFile)
        folder += u"Rain.txt/Downloads/"_s;
    const QStringList before = entries(dir.path() + u"/Downloads"_s);
    QSet<QString> names;

    SaveWorkTextResult r;
    if (setup == Setup::FileSizeLimited) {
        // The limit object lives for this one save. The block ends before the results are checked.
        FileSizeLimit limit(4096);
        QVERIFY(limit.active());
        r = SaveWorkText(markup, folder, workAddress(u"A"_s), names);
    } else {
        r = SaveWorkText(markup, folder, workAddress(u"A"_s), names);
    }

    QCOMPARE(r.status, status);
    QVERIFY(!r.written());
    QVERIFY(!r.errorString.isEmpty());
    // A path is reported only once a file name has been settled. The other failures come earlier
    // and leave it empty.
    QCOMPARE(r.path.isEmpty(), status != SaveWorkTextResult::NotWritten);
    if (status == SaveWorkTextResult::NotWritten)
        QCOMPARE(r.path, folder + u"Rain.txt"_s);
    // The message must name the folder, so the user can see which one could not be made.
    if (status == SaveWorkTextResult::FolderNotMade)
        QVERIFY2(r.errorString.contains(folder), qPrintable(r.errorString));
    // A failed save must not use up its name, or a second try in the same run would be pushed on
    // to a number.
    QVERIFY(names.isEmpty());
    // Hidden files are part of this listing, so a half-written temporary file left behind would
    // show.
    QCOMPARE(entries(dir.path() + u"/Downloads"_s), before);
    QCOMPARE(readAll(dir.path() + u"/Downloads/Rain.txt"_s), old);
}

// This main sets up a QCoreApplication, which gives qWait its event loop without needing a
// display. The moc file has to be included because the class with Q_OBJECT is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(TestWorkText)
#include "tst_worktext.moc"
