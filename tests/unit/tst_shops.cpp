// SPDX-License-Identifier: MIT
#include "shops/shopindex.h"
#include "shops/shoplist.h"
#include "shops/shopname.h"
#include "site/siteroot.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace Qt::StringLiterals;
using shops::Shop;
using shops::ShopList;

namespace {

// Bytes no tool would write by chance: a file that holds them is the one the test laid down.
const QByteArray kHistoryBytes
    = QByteArrayLiteral("SQLite format 3\0 today's history, byte for byte\x01\xff");
// Each kind of file has its own bytes, so filesHolding() can tell a moved history from a moved
// cookie file. The last byte is not valid UTF-8, so a rewrite as text would show.
const QByteArray kCookieBytes = QByteArrayLiteral("today's cookies: signed in\x02\xfe");
const QByteArray kCacheBytes = QByteArrayLiteral("today's cached picture\x03\xfd");

// Creates the parent folders first and replaces a file that is there; false also when fewer bytes
// than given were written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened gives a marker text, so a missing file does not pass for an empty
// one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(not readable)");
}

// Every file under `folder` that holds `bytes`.
QStringList filesHolding(const QString &folder, const QByteArray &bytes)
{
    QStringList found;
    // Hidden and system files are included, so a stray copy under a dot name is found too. Links
    // to folders are not followed, as that needs a flag of its own.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (readFile(path) == bytes)
            found << path;
    }
    return found;
}

// Keeps the order of the list, so the comparisons below check the order of the shops as well as
// their names.
QStringList namesOf(const QList<Shop> &shops)
{
    QStringList names;
    for (const Shop &s : shops)
        names << s.name;
    return names;
}

// The first shop shows up as an empty string, since it has no folder of its own under "shops".
QStringList foldersOf(const QList<Shop> &shops)
{
    QStringList folders;
    for (const Shop &s : shops)
        folders << s.folder;
    return folders;
}

} // namespace

// Tests of the list of shops against real folders. A ShopList is given a data and a cache folder;
// the index is shops.json in the data folder, and the shops after the first live under "shops" in
// both. To see what was really saved, many tests build a second ShopList on the same folders
// instead of asking the one that made the change.
class TestShops : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void names_data();
    void names();
    void sameShop_data();
    void sameShop();
    void newNames_data();
    void newNames();
    void mixedNameOnDiskIsKept();
    void folders_data();
    void folders();
    void todaysLayoutIsTheFirstShop();
    void defaultFoldersAreToday();
    void addRefuses_data();
    void addRefuses();
    void addWhereNoFolderCanBeMade();
    void renameKeepsTheFolder();
    void siteRootAndLastUsedAreKept();
    void unreadableIndex_data();
    void unreadableIndex();
    void hostileIndex();
    void linkedFolderIsLeftOut_data();
    void linkedFolderIsLeftOut();
    void unreadSiteRootIsKept_data();
    void unreadSiteRootIsKept();
    void twoListsAtOnce();
    void twoThreadsAddingAtOnce();

private:
    // Replaced by init(), which destroys the previous folder with all its files, so no test or row
    // sees what another one wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_data, m_cache;
};

void TestShops::initTestCase()
{
    // Moves the standard locations away from the user's real ones. defaultFoldersAreToday() builds
    // a list on the default folders and would otherwise look at the user's own data.
    QStandardPaths::setTestModeEnabled(true);
    // The application name is a part of the standard data and cache paths, so it is set before any
    // test asks for them.
    QCoreApplication::setApplicationName(u"tallywick"_s);
}

void TestShops::init()
{
    // Qt Test calls init() before each test and each data row, so every row starts with an empty
    // tree.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only the paths are set and neither folder is made, so a list must cope with folders that do
    // not exist yet.
    m_data = m_dir->filePath(u"share/tallywick"_s);
    m_cache = m_dir->filePath(u"cache/tallywick"_s);
}

void TestShops::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem"); // a part of the reason; empty: a valid name

    QTest::newRow("the first shop") << u"My shop"_s << QString();
    QTest::newRow("digits, dash, underscore") << u"Prints_2-b"_s << QString();
    QTest::newRow("accents") << u"Café Ünïcorn"_s << QString();
    QTest::newRow("accent typed apart") << u"Cafe\u0301"_s << QString();
    QTest::newRow("Cyrillic") << u"Кошки и собаки"_s << QString();
    QTest::newRow("Japanese") << u"猫の店"_s << QString();
    QTest::newRow("Devanagari with its vowel signs") << u"हिन्दी कला"_s << QString();
    QTest::newRow("Arabic-Indic digits") << u"متجر ١٢٣"_s << QString();
    // One character but two UTF-16 units, so the check has to go by code point; unit by unit it
    // would meet two surrogates and refuse them.
    QTest::newRow("letter outside the BMP") << u"\U0001D400rt"_s << QString();
    // The longest name allowed; the row of forty-one characters further down is the first one
    // refused.
    QTest::newRow("forty characters") << QString(40, u'x') << QString();

    QTest::newRow("empty") << QString() << u"cannot be empty"_s;
    QTest::newRow("leading space") << u" Prints"_s << u"cannot begin or end with a space"_s;
    QTest::newRow("trailing space") << u"Prints "_s << u"cannot begin or end with a space"_s;
    // The name is not trimmed first, so a single space is reported for its edges and not as empty.
    QTest::newRow("only a space") << u" "_s << u"cannot begin or end with a space"_s;
    QTest::newRow("two spaces") << u"My  shop"_s << u"two spaces in a row"_s;
    QTest::newRow("forty-one characters") << QString(41, u'x') << u"at most 40 characters; this one has 41"_s;
    QTest::newRow("slash") << u"Art/Prints"_s << u"\"/\" is none of them"_s;
    QTest::newRow("backslash") << u"Art\\Prints"_s << u"\"\\\" is none of them"_s;
    // The full stop is not an allowed character at all, which rules out "..", hidden names and
    // file extensions in one go.
    QTest::newRow("dot dot") << u".."_s << u"\".\" is none of them"_s;
    QTest::newRow("hidden file") << u".shop"_s << u"\".\" is none of them"_s;
    // A character that cannot be seen is named by its code, as quoting it would show the user
    // nothing.
    QTest::newRow("tab") << u"My\tshop"_s << u"U+0009 is none of them"_s;
    QTest::newRow("line break") << u"My\nshop"_s << u"U+000A is none of them"_s;
    // The length 7 is given because the text has a NUL after "My", where a search for the end
    // would stop.
    QTest::newRow("NUL") << QString::fromUtf16(u"My\0shop", 7) << u"U+0000 is none of them"_s;
    QTest::newRow("no-break space") << u"My\u00a0shop"_s << u"U+00A0 is none of them"_s;
    QTest::newRow("emoji") << u"Fox \U0001F98A"_s << u"\"\U0001F98A\" is none of them"_s;
    // Half a surrogate pair cannot be encoded, so the message shows U+FFFD in its place.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << u"\"\uFFFD\" is none of them"_s;
    // A combining mark is accepted after a letter, as in "accent typed apart" above, but not at
    // the start.
    QTest::newRow("mark with no letter") << u"\u0301a"_s << u"is none of them"_s;
    QTest::newRow("quote") << u"Tom's"_s << u"\"'\" is none of them"_s;
}

void TestShops::names()
{
    QFETCH(QString, name);
    QFETCH(QString, problem);
    const QString why = shops::nameProblem(name);
    if (problem.isEmpty())
        QVERIFY2(why.isEmpty(), qPrintable(why));
    else
        QVERIFY2(why.contains(problem), qPrintable(why));
    // A shop can be added under every valid name, and under no other.
    if (shops::sameName(name, shops::firstShopName()))
        return;
    ShopList list(m_data, m_cache);
    const shops::ShopChange added = list.add(name);
    QCOMPARE(added.ok, problem.isEmpty());
    if (!added.ok)
        QVERIFY2(added.errorString.contains(problem), qPrintable(added.errorString));
    else
        QCOMPARE(list.find(name)->folder, added.shop.folder);
}

// Pairs of spellings that count as one shop or as two. The comparison goes beyond plain lower
// case, so that names which read the same cannot stand side by side.
void TestShops::sameShop_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    QTest::newRow("case") << u"Prints"_s << u"PRINTS"_s << true;
    QTest::newRow("case of accents") << u"Café"_s << u"CAFÉ"_s << true;
    QTest::newRow("accent typed apart") << u"Café"_s << u"Cafe\u0301"_s << true;
    QTest::newRow("Cyrillic case") << u"Кошки"_s << u"кОШКИ"_s << true;
    // Spaces, dashes and accents do tell shops apart; only case and the form of the characters are
    // evened out.
    QTest::newRow("a space") << u"Shop 1"_s << u"Shop1"_s << false;
    QTest::newRow("dash and underscore") << u"a-b"_s << u"a_b"_s << false;
    QTest::newRow("accent") << u"Cafe"_s << u"Café"_s << false;
    // Case folding can change the length: the sharp s folds to "ss", so comparing letter by letter
    // would miss this pair.
    QTest::newRow("sharp s") << u"Straße"_s << u"STRASSE"_s << true;
    QTest::newRow("capital sharp s") << u"STRAẞE"_s << u"strasse"_s << true;
    // The ligature and the full-width forms below are compatibility characters; they count as the
    // plain letters and digits they stand for.
    QTest::newRow("ligature") << u"ﬁsh"_s << u"fish"_s << true;
    QTest::newRow("full-width letters") << u"Ｍａｉｎ"_s << u"main"_s << true;
    QTest::newRow("full-width digits") << u"Shop １"_s << u"shop 1"_s << true;
    // Folding turns the dotted capital into "i" followed by U+0307, which is the other text
    // exactly.
    QTest::newRow("dotted capital I") << u"İstanbul"_s << u"i\u0307stanbul"_s << true;
    QTest::newRow("Greek final sigma") << u"ΟΔΟΣ"_s << u"οδος"_s << true;
    QTest::newRow("Greek with a subscript iota") << u"ᾼ"_s << u"αι"_s << true;
    // These look alike but are U+0430 and U+0061, and the comparison leaves them different. Names
    // that mix scripts are held back by another rule, tested in newNames().
    QTest::newRow("a Cyrillic letter alone") << u"а"_s << u"a"_s << false;
}

void TestShops::sameShop()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(shops::sameName(a, b), same);
    ShopList list(m_data, m_cache);
    // The first of the two must be accepted in every row, so none of these names may match "My
    // shop".
    QVERIFY(list.add(a).ok);
    const shops::ShopChange second = list.add(b);
    QCOMPARE(second.ok, !same);
    if (same) {
        // The message quotes the name already in the list, not the spelling just typed, so the
        // user knows which shop is meant.
        QVERIFY2(
            second.errorString.contains(u"There is a shop named \"%1\" already"_s.arg(shops::cleanName(a))),
            qPrintable(second.errorString));
        // find() compares as add() does: the second spelling leads to the shop kept under the
        // first.
        QCOMPARE(list.find(b)->name, shops::cleanName(a));
    }
}

void TestShops::newNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem"); // the reason; empty: the name can be given

    QTest::newRow("Latin") << u"Main"_s << QString();
    QTest::newRow("Cyrillic") << u"Кошки и собаки"_s << QString();
    // Han, Hiragana and Katakana are ordinary together in Japanese, so the three count as one way
    // of writing; the next row allows Hangul with Han.
    QTest::newRow("Japanese: Han, Hiragana, Katakana") << u"猫のショップ"_s << QString();
    QTest::newRow("Korean: Hangul and Han") << u"고양이 商店"_s << QString();
    QTest::newRow("Arabic with its digits") << u"متجر ١٢٣"_s << QString();
    // Digits do not count towards the script; only letters do.
    QTest::newRow("Latin with Arabic-Indic digits") << u"Shop ١٢٣"_s << QString();
    QTest::newRow("full-width Latin") << u"Ｍａｉｎ 2"_s << QString();
    QTest::newRow("Devanagari with its vowel signs") << u"हिन्दी कला"_s << QString();

    QTest::newRow("Latin with a Cyrillic a")
        << u"M\u0430in"_s
        << u"its letters are of more than one script (\"M\" (U+004D) is Latin, \"\u0430\" (U+0430) is "
           "Cyrillic), and such a name can pass for another one; write it in one script"_s;
    QTest::newRow("Latin with a Greek omicron")
        << u"Sh\u03bfp"_s << u"(\"S\" (U+0053) is Latin, \"\u03bf\" (U+03BF) is Greek)"_s;
    // The last letter is a Latin "a" among Cyrillic ones. On screen the name equals the one
    // written wholly in Cyrillic, which is what the rule is there to prevent.
    QTest::newRow("Cyrillic with a Latin letter") << u"Кошкa"_s << u"\"a\" (U+0061) is Latin"_s;
    QTest::newRow("Han with Latin") << u"猫 Shop"_s << u"\"S\" (U+0053) is Latin"_s;
    // Each of the two may be combined with Han, yet not with the other.
    QTest::newRow("Hangul with Katakana") << u"고양이ネコ"_s << u"is Katakana"_s;
    // The message has no name for this script and calls it "another script"; the name is refused
    // all the same.
    QTest::newRow("a script without a name here")
        << u"Shop \u1200"_s << u"\"\u1200\" (U+1200) is of another script"_s;
    // Forbidden characters are reported before mixed scripts, so the user first hears about the
    // plainer mistake.
    QTest::newRow("an invalid name says that first") << u"M\u0430in!"_s << u"\"!\" is none of them"_s;
}

void TestShops::newNames()
{
    QFETCH(QString, name);
    QFETCH(QString, problem);
    // Applies to names about to be given. Names already in a list go by the milder nameProblem(),
    // as mixedNameOnDiskIsKept() shows.
    const QString why = shops::newNameProblem(name);
    if (problem.isEmpty())
        QVERIFY2(why.isEmpty(), qPrintable(why));
    else
        QVERIFY2(why.contains(problem), qPrintable(why));
    ShopList list(m_data, m_cache);
    const shops::ShopChange added = list.add(name);
    QCOMPARE(added.ok, problem.isEmpty());
    if (!problem.isEmpty()) {
        QCOMPARE(added.errorString, u"\"%1\" cannot be a shop's name: %2."_s.arg(name, why));
        // The index is not even created by a refused add().
        QVERIFY(!QFile::exists(list.indexPath()));
    }
    // A shop is not renamed to it either.
    const shops::ShopChange renamed = list.rename(QString(), name);
    // An empty folder means the first shop. The rename is refused in every row: a bad name for its
    // letters, and a good one because add() has just given it to another shop.
    QCOMPARE(renamed.ok, problem.isEmpty() && !added.ok);
    if (!problem.isEmpty())
        QCOMPARE(list.firstShop().name, u"My shop"_s);
}

void TestShops::mixedNameOnDiskIsKept()
{
    // A list written by hand, or by an earlier version, keeps its names: only a new one is refused.
    QVERIFY(QDir().mkpath(m_data + u"/shops/main"_s));
    // The folder is made above because an entry without its folder is not shown as a shop. The
    // Cyrillic letter is stored as UTF-8.
    QVERIFY(writeFile(m_data + u"/shops.json"_s,
        u"{\"format\": 1, \"shops\": [{\"folder\": \"main\", \"name\": \"M\u0430in\", "
        "\"siteRoot\": \"https://www.redbubble.com\"}]}"_s.toUtf8()));
    ShopList list(m_data, m_cache);
    QCOMPARE(namesOf(list.shops()), (QStringList {u"My shop"_s, u"M\u0430in"_s}));
    // U+0410 is the capital of U+0430, so this finds the shop by case folding; the all-Latin
    // "Main" below does not.
    QVERIFY(list.find(u"M\u0410IN"_s));
    QVERIFY(!list.find(u"Main"_s));
}

// Folder names wanted for given names; "taken" lists those that are in use already.
void TestShops::folders_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("folder");

    QTest::newRow("the first name") << u"My shop"_s << QStringList() << u"my-shop"_s;
    QTest::newRow("accents dropped") << u"Café Ünïcorn"_s << QStringList() << u"cafe-unicorn"_s;
    // A space, a dash and a space become one dash, not three.
    QTest::newRow("dashes and spaces") << u"a - b"_s << QStringList() << u"a-b"_s;
    QTest::newRow("underscore kept") << u"_Prints_"_s << QStringList() << u"_prints_"_s;
    // When nothing of the name can be written in the folder's alphabet, "shop" is used, so the
    // result is not empty.
    QTest::newRow("no Latin letter") << u"猫の店"_s << QStringList() << u"shop"_s;
    QTest::newRow("only dashes") << u"---"_s << QStringList() << u"shop"_s;
    QTest::newRow("taken") << u"My shop"_s << QStringList {u"my-shop"_s} << u"my-shop-2"_s;
    // The number starts at 2 and goes up until a name is free: "my-shop" and "my-shop-2" are
    // taken, so "my-shop-3".
    QTest::newRow("taken twice") << u"My shop"_s << QStringList {u"my-shop"_s, u"my-shop-2"_s}
                                 << u"my-shop-3"_s;
    QTest::newRow("long name cut") << QString(40, u'W') << QStringList() << QString(40, u'w');
    QTest::newRow("ligature spelt out") << u"ﬁne"_s << QStringList() << u"fine"_s;
}

void TestShops::folders()
{
    QFETCH(QString, name);
    QFETCH(QStringList, taken);
    QFETCH(QString, folder);
    // Guards the table itself: a row with an invalid name would test a case that add() does not
    // let through.
    QVERIFY2(shops::nameProblem(name).isEmpty(), qPrintable(shops::nameProblem(name)));
    // What is taken is asked through a callback, so this test needs no folders on disk.
    const QString made = shops::folderNameFor(name, [&](const QString &f) { return taken.contains(f); });
    QCOMPARE(made, folder);
    QVERIFY(shops::isFolderName(made));
    // With lower case only, two shops cannot fall into one folder on a file system that ignores
    // case.
    QCOMPARE(made, made.toLower());
    // Without a slash or a full stop the name cannot lead out of "shops" or make a hidden folder.
    QVERIFY(!made.contains(u'/') && !made.contains(u'.'));
}

void TestShops::todaysLayoutIsTheFirstShop()
{
    // The tool's folders as they were before shops.
    const QString history = m_data + u"/history.sqlite"_s;
    // Laid down in the profile folders of the first shop, so that any move or copy made while
    // shops are added can be noticed.
    const QString cookies = m_data + u"/QtWebEngine/tallywick/Cookies"_s;
    const QString cached = m_cache + u"/QtWebEngine/tallywick/Cache/data_0"_s;
    QVERIFY(writeFile(history, kHistoryBytes));
    QVERIFY(writeFile(cookies, kCookieBytes));
    QVERIFY(writeFile(cached, kCacheBytes));

    {
        ShopList list(m_data, m_cache);
        // No index yet is the normal state of a first start and not a problem to report.
        QCOMPARE(list.indexProblem(), QString());
        QCOMPARE(namesOf(list.shops()), QStringList {u"My shop"_s});
        const Shop first = list.lastUsed();
        QVERIFY(first.isFirst());
        QCOMPARE(first.name, u"My shop"_s);
        QCOMPARE(first.siteRoot, defaultSiteRoot());
        // The first shop's files sit directly in the data and cache folders, not under "shops", so
        // an existing history is used without being moved.
        QCOMPARE(first.historyPath(), history);
        QCOMPARE(first.profileStoragePath(), m_data + u"/QtWebEngine/tallywick"_s);
        QCOMPARE(first.cachePath(), m_cache + u"/QtWebEngine/tallywick"_s);
        QCOMPARE(first.profileName(), u"tallywick"_s);
        // Reading the list writes nothing.
        QVERIFY(!QFile::exists(list.indexPath()));

        // Three kinds of change, each of which writes the index. The block then ends, so the list
        // below knows only what reached the disk.
        QVERIFY(list.add(u"Second shop"_s).ok);
        QVERIFY(list.rename(first.folder, u"Prints"_s).ok);
        QVERIFY(list.setLastUsed(list.find(u"second shop"_s)->folder).ok);
    }

    ShopList list(m_data, m_cache);
    QCOMPARE(namesOf(list.shops()), (QStringList {u"Prints"_s, u"Second shop"_s}));
    const Shop first = list.firstShop();
    QCOMPARE(first.historyPath(), history);
    // The rename to "Prints" changed the name alone; the paths are still those of the old layout.
    QCOMPARE(first.profileStoragePath(), m_data + u"/QtWebEngine/tallywick"_s);
    QCOMPARE(first.cachePath(), m_cache + u"/QtWebEngine/tallywick"_s);
    // Today's files are where they were, as they were, and nowhere else.
    QCOMPARE(filesHolding(m_dir->path(), kHistoryBytes), QStringList {history});
    // A copy counts as a failure too: the only file with these bytes must be the one the test
    // wrote.
    QCOMPARE(filesHolding(m_dir->path(), kCookieBytes), QStringList {cookies});
    QCOMPARE(filesHolding(m_dir->path(), kCacheBytes), QStringList {cached});

    // The last shop used was set before the block ended, so this value comes from the index.
    const Shop second = list.lastUsed();
    QCOMPARE(second.name, u"Second shop"_s);
    QCOMPARE(second.folder, u"second-shop"_s);
    QCOMPARE(second.historyPath(), m_data + u"/shops/second-shop/history.sqlite"_s);
    QCOMPARE(second.profileStoragePath(), m_data + u"/shops/second-shop/QtWebEngine/tallywick"_s);
    QCOMPARE(second.cachePath(), m_cache + u"/shops/second-shop/QtWebEngine/tallywick"_s);
    // The profile has a name of its own for each shop, while its storage keeps the same subfolders
    // inside the shop's folder.
    QCOMPARE(second.profileName(), u"tallywick-second-shop"_s);
    // add() creates the data folder itself, so the shop can be used at once.
    QVERIFY(QFileInfo(second.dataFolder).isDir());
}

void TestShops::defaultFoldersAreToday()
{
    // Where the history and the profile have always been (HistoryStore::defaultPath(), the named
    // profile's own folders) is where the first shop finds them.
    const ShopList list;
    // The first shop is there without an index or any folder, so the paths can be compared without
    // creating anything.
    const Shop first = list.firstShop();
    QCOMPARE(first.historyPath(),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/history.sqlite"_s);
    QCOMPARE(first.profileStoragePath(),
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/QtWebEngine/tallywick"_s);
    QCOMPARE(first.cachePath(),
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/QtWebEngine/tallywick"_s);
}

void TestShops::addRefuses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("siteRoot");
    QTest::addColumn<QString>("reason");

    // The first shop has no entry in an index yet, but its name is reserved all the same, whatever
    // the case.
    QTest::newRow("the first shop's name")
        << u"my SHOP"_s << QString() << u"There is a shop named \"My shop\" already; choose another name."_s;
    QTest::newRow("another shop's name")
        << u"PRINTS"_s << QString() << u"There is a shop named \"Prints\" already; choose another name."_s;
    QTest::newRow("invalid name")
        << u"a/b"_s << QString()
        << u"\"a/b\" cannot be a shop's name: a shop's name can hold letters, digits, "
           "spaces, \"-\" and \"_\"; \"/\" is none of them."_s;
    // The name is fine here; a bad site root is enough to refuse the whole shop.
    QTest::newRow("site root with a path")
        << u"Other"_s << u"https://example.com/shop"_s << u"without a path"_s;
}

void TestShops::addRefuses()
{
    QFETCH(QString, name);
    QFETCH(QString, siteRoot);
    QFETCH(QString, reason);
    ShopList list(m_data, m_cache);
    QVERIFY(list.add(u"Prints"_s).ok);
    // Taken after "Prints" was added, so there is an index whose bytes can be compared.
    const QByteArray before = readFile(list.indexPath());
    const shops::ShopChange refused = list.add(name, siteRoot);
    QVERIFY(!refused.ok);
    QVERIFY2(refused.errorString.contains(reason), qPrintable(refused.errorString));
    // Nothing changed: the list, its file, the folders.
    QCOMPARE(namesOf(list.shops()), (QStringList {u"My shop"_s, u"Prints"_s}));
    QCOMPARE(readFile(list.indexPath()), before);
    // A refused add() leaves no empty folder behind. It would otherwise turn up as a shop, since
    // folders under "shops" count even when the index does not list them.
    QCOMPARE(
        QDir(m_data + u"/shops"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList {u"prints"_s});
}

void TestShops::addWhereNoFolderCanBeMade()
{
    ShopList list(m_data, m_cache);
    QVERIFY(list.add(u"Prints"_s).ok);
    const QByteArray before = readFile(list.indexPath());
    QVERIFY(QDir(m_data + u"/shops"_s).removeRecursively());
    // A plain file where the folder should be makes creating a subfolder fail for any user, which
    // taking away write permission would not do for root.
    QVERIFY(writeFile(m_data + u"/shops"_s, kHistoryBytes));
    const shops::ShopChange refused = list.add(u"Other"_s);
    QVERIFY(!refused.ok);
    QVERIFY2(
        refused.errorString.contains(u"could not be made; check that the disk has room and can be written"_s),
        qPrintable(refused.errorString));
    // The index is as before, so no entry was saved for a shop whose folder could not be made.
    QCOMPARE(readFile(list.indexPath()), before);
    QCOMPARE(readFile(m_data + u"/shops"_s), kHistoryBytes);
    // "Prints" is still in the unchanged index, but its folder was removed above, so it is not
    // listed.
    QCOMPARE(namesOf(list.shops()), QStringList {u"My shop"_s});
}

void TestShops::renameKeepsTheFolder()
{
    ShopList list(m_data, m_cache);
    const Shop alpha = list.add(u"Alpha"_s).shop;
    QVERIFY(writeFile(alpha.historyPath(), kHistoryBytes));
    // Shops are addressed by folder and not by name, because the folder stays the same when the
    // name changes.
    const shops::ShopChange renamed = list.rename(alpha.folder, u"Beta"_s);
    QVERIFY(renamed.ok);
    QCOMPARE(renamed.shop.folder, u"alpha"_s);
    // The history stays where it was, since its path is built from the folder and not from the
    // name.
    QCOMPARE(renamed.shop.historyPath(), alpha.historyPath());
    QVERIFY(!list.find(u"alpha"_s));
    QCOMPARE(list.find(u"BETA"_s)->folder, u"alpha"_s);
    // Its own name in another case is still its own.
    QVERIFY(list.rename(alpha.folder, u"BETA"_s).ok);
    // The new spelling is really stored; a name that matches only itself is not taken for a clash.
    QCOMPARE(list.find(u"beta"_s)->name, u"BETA"_s);
    // The old name is free again, and its folder is not: the new shop's records are its own.
    const Shop newAlpha = list.add(u"alpha"_s).shop;
    // "alpha" is still the folder of the shop now called "BETA", so the new one gets the next free
    // name and cannot open the other's history.
    QCOMPARE(newAlpha.folder, u"alpha-2"_s);
    QVERIFY(newAlpha.historyPath() != alpha.historyPath());
    QCOMPARE(readFile(alpha.historyPath()), kHistoryBytes);
    // Another shop's name, or a gone shop, is refused.
    const shops::ShopChange clash = list.rename(newAlpha.folder, u"My Shop"_s);
    QVERIFY(!clash.ok);
    QVERIFY2(clash.errorString.contains(u"There is a shop named \"My shop\" already"_s),
        qPrintable(clash.errorString));
    QVERIFY(!list.rename(u"nowhere"_s, u"Gamma"_s).ok);
    // rename() applies the same rules to a name as add(): the space in front is refused.
    QVERIFY(!list.rename(newAlpha.folder, u" Gamma"_s).ok);
    // A new list read from disk: the refused renames left no trace, and the shops stay in the
    // order they were added.
    QCOMPARE(namesOf(ShopList(m_data, m_cache).shops()), (QStringList {u"My shop"_s, u"BETA"_s, u"alpha"_s}));
}

void TestShops::siteRootAndLastUsedAreKept()
{
    {
        ShopList list(m_data, m_cache);
        const shops::ShopChange market = list.add(u"Sample"_s, u"http://127.0.0.1:8080/"_s);
        QVERIFY(market.ok);
        // The slash at the end is dropped, so one site has one written form.
        QCOMPARE(market.shop.siteRoot, u"http://127.0.0.1:8080"_s);
        QVERIFY(list.setLastUsed(market.shop.folder).ok);
        // A shop that does not exist is refused and does not displace the last good choice, which
        // is read back below.
        QVERIFY(!list.setLastUsed(u"nowhere"_s).ok);
    }
    ShopList list(m_data, m_cache);
    QCOMPARE(list.lastUsed().name, u"Sample"_s);
    QCOMPARE(list.lastUsed().siteRoot, u"http://127.0.0.1:8080"_s);
    QCOMPARE(list.firstShop().siteRoot, defaultSiteRoot());
    // A last shop whose folder has gone: the first one opens, and the others are still there.
    QVERIFY(QDir(list.lastUsed().dataFolder).removeRecursively());
    // A change made while the last shop's folder is gone must not fail or bring that shop back.
    QVERIFY(list.add(u"Other"_s).ok);
    list.reload();
    QVERIFY(list.lastUsed().isFirst());
    QCOMPARE(namesOf(list.shops()), (QStringList {u"My shop"_s, u"Other"_s}));
}

// Ways an index can be of no use. The missing one is the odd one out: it is treated as a first
// start and not as damage.
void TestShops::unreadableIndex_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("not JSON") << u"bytes"_s;
    QTest::newRow("a JSON array") << u"array"_s;
    QTest::newRow("a newer format") << u"format"_s;
    // Valid JSON followed by 2 MiB of spaces, so only the size can be the reason to refuse it.
    QTest::newRow("far too large") << u"large"_s;
    QTest::newRow("a folder") << u"folder"_s;
    QTest::newRow("missing") << u"missing"_s;
}

void TestShops::unreadableIndex()
{
    QFETCH(QString, kind);
    const QString index = m_data + u"/shops.json"_s;
    // Stays empty for the two kinds that are not files, the folder and the missing index.
    QByteArray bytes;
    if (kind == u"bytes")
        bytes = "{\"format\": 1, \"shops\": [{\"folder\": \"alpha\", \"na";
    else if (kind == u"array")
        bytes = "[{\"folder\": \"alpha\", \"name\": \"A\"}]";
    else if (kind == u"format")
        bytes = "{\"format\": 2, \"shops\": [{\"folder\": \"alpha\", \"name\": \"A\"}]}";
    else if (kind == u"large")
        bytes = "{\"format\": 1, \"shops\": []}" + QByteArray(2 * 1024 * 1024, ' ');
    // The folder at the index's path is not empty, so a plain file cannot simply be renamed over
    // it; it has to be moved away first.
    if (kind == u"folder")
        QVERIFY(QDir().mkpath(index + u"/inside"_s));
    else if (kind != u"missing")
        QVERIFY(writeFile(index, bytes));
    // Each shop has a history, to show at the end that rebuilding the list did not touch the
    // shops' own files.
    QVERIFY(writeFile(m_data + u"/shops/alpha/history.sqlite"_s, kHistoryBytes));
    QVERIFY(writeFile(m_data + u"/shops/beta/history.sqlite"_s, kCookieBytes));

    ShopList list(m_data, m_cache);
    // True on both sides only for the missing index; each other kind must report a problem.
    QCOMPARE(list.indexProblem().isEmpty(), kind == u"missing");
    if (kind != u"missing")
        QVERIFY2(list.indexProblem().contains(u"could not be read"_s), qPrintable(list.indexProblem()));
    // The shops are their folders, named after them; nothing was written yet.
    QCOMPARE(namesOf(list.shops()), (QStringList {u"My shop"_s, u"alpha"_s, u"beta"_s}));
    QCOMPARE(list.find(u"alpha"_s)->historyPath(), m_data + u"/shops/alpha/history.sqlite"_s);
    // Reading alone leaves the damaged file in place; it is moved only when a change is about to
    // write a new one.
    if (kind != u"folder" && kind != u"missing")
        QCOMPARE(readFile(index), bytes);

    // A change puts the file aside, under a name of its own, and makes a new list.
    QVERIFY(list.add(u"Gamma"_s).ok);
    QCOMPARE(list.indexProblem().contains(u"put aside"_s), kind != u"missing");
    // The folder is moved with its contents, so nothing inside is lost.
    if (kind == u"folder")
        QVERIFY(QFileInfo(index + u".damaged/inside"_s).isDir());
    else if (kind != u"missing")
        QCOMPARE(readFile(index + u".damaged"_s), bytes);
    ShopList again(m_data, m_cache);
    QCOMPARE(again.indexProblem(), QString());
    // The names rebuilt from the folders are now written down with the new shop, and the next list
    // reads them without a problem.
    QCOMPARE(namesOf(again.shops()), (QStringList {u"My shop"_s, u"alpha"_s, u"beta"_s, u"Gamma"_s}));
    QCOMPARE(readFile(m_data + u"/shops/alpha/history.sqlite"_s), kHistoryBytes);
    QCOMPARE(readFile(m_data + u"/shops/beta/history.sqlite"_s), kCookieBytes);

    // Damaged once more: the first file put aside stays as it is.
    if (kind == u"bytes") {
        QVERIFY(writeFile(index, "garbage"));
        ShopList third(m_data, m_cache);
        // The name "Gamma" went with the damaged index, so the shop is known by its folder "gamma"
        // until it is renamed here.
        QVERIFY(third.rename(third.find(u"gamma"_s)->folder, u"Delta"_s).ok);
        QCOMPARE(readFile(index + u".damaged"_s), bytes);
        // The second damaged file gets the next free name, as writing over ".damaged" would
        // destroy the first one.
        QCOMPARE(readFile(index + u".damaged-2"_s), QByteArray("garbage"));
        QCOMPARE(namesOf(ShopList(m_data, m_cache).shops()),
            (QStringList {u"My shop"_s, u"alpha"_s, u"beta"_s, u"Delta"_s}));
    }
}

void TestShops::hostileIndex()
{
    QFile hostile(QFINDTESTDATA(TALLYWICK_FIXTURES "/shops/hostile.json"));
    QVERIFY(hostile.open(QIODevice::ReadOnly));
    QVERIFY(writeFile(m_data + u"/shops.json"_s, hostile.readAll()));
    // All five folders exist, so one that is missing from the list was left out by a rule and not
    // for want of a folder. ".hidden" and "Upper" have names the tool does not make; "unlisted"
    // has such a name and counts as a shop.
    for (const QString &folder : {u"alpha"_s, u"beta"_s, u"unlisted"_s, u".hidden"_s, u"Upper"_s})
        QVERIFY(QDir().mkpath(m_data + u"/shops/"_s + folder));
    // A real folder beside "shops": if an entry led there, it could not be dropped merely because
    // nothing was found.
    QVERIFY(QDir().mkpath(m_data + u"/outside"_s));

    ShopList list(m_data, m_cache);
    // The file as a whole can be read; bad entries are dealt with one by one and do not make it
    // count as damaged.
    QCOMPARE(list.indexProblem(), QString());
    const QList<Shop> all = list.shops();
    // Only folders inside "shops" that the tool could have made are shops; names are valid and one
    // a shop; a shop on an unreadable site root is left out, and said so.
    QCOMPARE(foldersOf(all), (QStringList {QString(), u"beta"_s, u"unlisted"_s}));
    QCOMPARE(namesOf(all), (QStringList {u"Prints"_s, u"beta"_s, u"unlisted"_s}));
    QCOMPARE(all.at(1).siteRoot, u"http://127.0.0.1:8080"_s);
    // Only the shop with the bad site root is reported; the other entries are passed over without
    // a message.
    QCOMPARE(list.problems().size(), 1);
    QVERIFY2(list.problems().constFirst().contains(u"\"javascript:alert(1)\""_s),
        qPrintable(list.problems().join(u'\n')));
    QVERIFY(list.lastUsed().isFirst());
    for (const Shop &s : all) {
        QVERIFY(shops::nameProblem(s.name).isEmpty());
        QVERIFY(s.historyPath().startsWith(m_data + u'/'));
        // cleanPath() changes nothing, so the path holds no ".." and no doubled slash.
        QCOMPARE(QDir::cleanPath(s.historyPath()), s.historyPath());
    }
}

// Each row replaces one folder by a symbolic link, at one of the places a shop's path passes
// through.
void TestShops::linkedFolderIsLeftOut_data()
{
    QTest::addColumn<QString>("link"); // under the test's folder: the one replaced by a link
    QTest::addColumn<bool>("dangling");

    QTest::newRow("the shop's folder") << u"share/tallywick/shops/alpha"_s << false;
    QTest::newRow("the shop's folder, to nowhere") << u"share/tallywick/shops/alpha"_s << true;
    // A link in the cache tree is enough to leave the shop out, even with its data folder in
    // order.
    QTest::newRow("the shop's cache folder") << u"cache/tallywick/shops/alpha"_s << false;
    // This link lies above all added shops, so each of them is left out; the first shop is not
    // under it and stays.
    QTest::newRow("the folder of the shops") << u"share/tallywick/shops"_s << false;
}

void TestShops::linkedFolderIsLeftOut()
{
    QFETCH(QString, link);
    QFETCH(bool, dangling);
    Shop alpha;
    {
        ShopList list(m_data, m_cache);
        alpha = list.add(u"Alpha"_s).shop;
        QVERIFY(list.add(u"Beta"_s).ok);
        QVERIFY(list.setLastUsed(alpha.folder).ok);
        QVERIFY(writeFile(alpha.historyPath(), kHistoryBytes));
    }
    // Someone moves the folder elsewhere and leaves a link in its place.
    const QString place = m_dir->filePath(link);
    const QString elsewhere = m_dir->filePath(u"elsewhere"_s);
    // Makes sure there is something to move: a cache folder, for one, need not exist before the
    // shop is first opened.
    QVERIFY(QDir().mkpath(place));
    QVERIFY(QDir().rename(place, elsewhere));
    // QFile::link() takes the target first and the place of the link second.
    QVERIFY(QFile::link(dangling ? m_dir->filePath(u"nowhere"_s) : elsewhere, place));

    ShopList list(m_data, m_cache);
    // Only the row that links the whole "shops" folder ends this way; the others end in "/alpha".
    const bool everyShop = link.endsWith(u"/shops"_s);
    QCOMPARE(
        foldersOf(list.shops()), everyShop ? QStringList {QString()} : (QStringList {QString(), u"beta"_s}));
    QVERIFY(!list.find(u"Alpha"_s));
    // The last shop used was "Alpha"; as it is left out, the first shop opens instead.
    QVERIFY(list.lastUsed().isFirst());
    const QString said
        = u"The shop folder %1 of the shop \"Alpha\" is a symbolic link, and the tool does not "
          "follow it: the shop is left out until the link is replaced by the folder itself (move "
          "the folder it points to there)."_s.arg(QDir::toNativeSeparators(place));
    // The full sentence is looked for as one entry of the list, so it must name the link itself,
    // even when that lies above the shop's folder.
    QVERIFY2(list.problems().contains(said), qPrintable(list.problems().join(u'\n')));
    QCOMPARE(list.indexProblem(), QString());
    const shops::ShopChange renamed = list.rename(alpha.folder, u"Gamma"_s);
    QVERIFY(!renamed.ok);
    // A change to the shop fails with the same explanation, not with a message that no such shop
    // exists.
    QCOMPARE(renamed.errorString, said);
    QVERIFY(!list.setLastUsed(alpha.folder).ok);
    // Nor does another shop take its folder or its name, and the list keeps it.
    if (!everyShop) {
        // The name stays reserved while the shop is left out; otherwise two shops would share it
        // once the folder is back.
        const shops::ShopChange other = list.add(u"alpha"_s);
        QVERIFY(!other.ok);
        QVERIFY2(other.errorString.contains(u"There is a shop named \"Alpha\" already"_s),
            qPrintable(other.errorString));
        // This add() writes the index anew, so it also tests that the entry of the shop left out
        // survives the writing.
        QVERIFY(list.add(u"Delta"_s).ok);
        QVERIFY(list.find(u"Delta"_s)->folder != alpha.folder);
    }

    // The folder itself back in its place: the shop is there again, as it was.
    QVERIFY(QFile::remove(place));
    QVERIFY(QDir().rename(elsewhere, place));
    // The list does not watch the disk; the folder put back is noticed only on reading again.
    list.reload();
    QCOMPARE(list.problems(), QStringList());
    QCOMPARE(list.find(u"alpha"_s)->folder, alpha.folder);
    QCOMPARE(readFile(list.find(u"alpha"_s)->historyPath()), kHistoryBytes);
}

// Site roots that cannot be used, written as JSON so that a value other than a text can be tried
// too.
void TestShops::unreadSiteRootIsKept_data()
{
    QTest::addColumn<QString>("folder"); // the shop whose site root is damaged; empty: the first shop
    QTest::addColumn<QByteArray>("siteRoot"); // as JSON
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("reason");

    QTest::newRow("ftp") << u"alpha"_s << QByteArray("\"ftp://example.com\"") << u"\"ftp://example.com\""_s
                         << u"only http and https addresses can be scanned"_s;
    QTest::newRow("no scheme") << u"alpha"_s << QByteArray("\"www.example.com\"") << u"\"www.example.com\""_s
                               << u"give the scheme and the host"_s;
    QTest::newRow("a path") << u"alpha"_s << QByteArray("\"https://example.com/shop\"")
                            << u"\"https://example.com/shop\""_s << u"without a path"_s;
    // An empty text is a wrong value like the others and is not taken for the default site.
    QTest::newRow("empty") << u"alpha"_s << QByteArray("\"\"") << u"\"\""_s << u"give the scheme"_s;
    QTest::newRow("not a text") << u"alpha"_s << QByteArray("null") << u"null"_s << u"it is not a text"_s;
    QTest::newRow("the first shop's") << QString() << QByteArray("\"file:///etc\"") << u"\"file:///etc\""_s
                                      << u"give the scheme and the host"_s;
}

void TestShops::unreadSiteRootIsKept()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, siteRoot);
    QFETCH(QString, shown);
    QFETCH(QString, reason);
    QVERIFY(QDir().mkpath(m_data + u"/shops/alpha"_s));
    const QByteArray good = "\"http://127.0.0.1:8080\"";
    // One shop gets the bad value and the other the good one, depending on the row, which is why
    // exactly one problem is expected. The value goes in as it is, so null stays without quotes.
    const QByteArray index
        = "{\"format\": 1, \"shops\": [{\"folder\": \"\", \"name\": \"Prints\", \"siteRoot\": "
        + (folder.isEmpty() ? siteRoot : good)
        + "}, {\"folder\": \"alpha\", \"name\": \"Alpha\", \"siteRoot\": "
        + (folder.isEmpty() ? good : siteRoot) + "}], \"lastUsed\": \"alpha\"}";
    QVERIFY(writeFile(m_data + u"/shops.json"_s, index));

    ShopList list(m_data, m_cache);
    QCOMPARE(list.indexProblem(), QString());
    QCOMPARE(list.problems().size(), 1);
    const QString problem = list.problems().constFirst();
    const QString name = folder.isEmpty() ? u"Prints"_s : u"Alpha"_s;
    QVERIFY2(
        problem.startsWith(u"The list of shops %1 gives the shop \"%2\" the site root %3, which is not an "
                           "http(s) address the tool can visit ("_s.arg(
                               QDir::toNativeSeparators(list.indexPath()), name, shown)),
        qPrintable(problem));
    QVERIFY2(problem.contains(reason), qPrintable(problem));
    QVERIFY2(problem.contains(defaultSiteRoot()), qPrintable(problem));
    if (folder.isEmpty()) {
        // The first shop is always there; the tool is told its site when it starts.
        QCOMPARE(namesOf(list.shops()), (QStringList {u"Prints"_s, u"Alpha"_s}));
        // Only the first shop's site root is bad in this row, so the last shop used still opens on
        // its own site.
        QCOMPARE(list.lastUsed().siteRoot, u"http://127.0.0.1:8080"_s);
    } else {
        // Never opened on another site than its own: left out until its site root is put right.
        QCOMPARE(namesOf(list.shops()), QStringList {u"Prints"_s});
        // "Alpha" has its folder and is named as the last shop used, but it is left out, so the
        // choice falls back to the first shop.
        QVERIFY(list.lastUsed().isFirst());
        QVERIFY(!list.find(u"Alpha"_s));
        QVERIFY(problem.contains(u"The shop is left out"_s));
    }
    // A change to the list writes the site root back as the file had it.
    QVERIFY(list.add(u"Gamma"_s).ok);
    // Key, colon, one space and the raw value: the spacing the list writes is part of what is
    // searched for.
    const QByteArray kept = "\"siteRoot\": " + siteRoot;
    QVERIFY2(readFile(list.indexPath()).contains(kept), readFile(list.indexPath()).constData());
    ShopList again(m_data, m_cache);
    // The same message after saving and reading again: the bad value was not quietly replaced by
    // the default.
    QCOMPARE(again.problems(), list.problems());
}

void TestShops::twoListsAtOnce()
{
    // Two programs that read the list before either changed it.
    ShopList first(m_data, m_cache);
    ShopList second(m_data, m_cache);
    QVERIFY(first.add(u"One"_s).ok);
    // The second list was read before "One" existed. It must read the index again before it
    // writes, or its own change would drop "One".
    QVERIFY(second.add(u"Two"_s).ok);
    // The clash is with a shop that only the other list added, so names too are checked against
    // what is on disk now.
    const shops::ShopChange again = second.add(u"ONE"_s);
    QVERIFY(!again.ok);
    QVERIFY(again.errorString.contains(u"There is a shop named \"One\" already"_s));
    QVERIFY(first.setLastUsed(first.find(u"One"_s)->folder).ok);
    // Comes after the other list set the last shop used, and must not write back its own older
    // idea of it.
    QVERIFY(second.rename(QString(), u"Prints"_s).ok);
    ShopList fresh(m_data, m_cache);
    QCOMPARE(namesOf(fresh.shops()), (QStringList {u"Prints"_s, u"One"_s, u"Two"_s}));
    QCOMPARE(fresh.lastUsed().name, u"One"_s);
}

void TestShops::twoThreadsAddingAtOnce()
{
    // Each list is used on its own thread, as two programs would: the lock file and the reading again
    // before each change keep every shop both add.
    constexpr int kEach = 12;
    // Both threads only read these copies, so they need no lock.
    const QString data = m_data, cache = m_cache;
    // One list for each thread, compared after both have ended, so the checks run on the main
    // thread and the threads share nothing they write to.
    QStringList failures[2];
    const auto adder = [&](int which) {
        // Built inside the thread, so no ShopList is used by two threads; they meet only in the
        // files.
        ShopList list(data, cache);
        for (int i = 0; i < kEach; ++i) {
            // The thread's number is in the name, from "Shop 0 0" to "Shop 1 11", so no refusal
            // can come from a real clash of names.
            const shops::ShopChange c = list.add(u"Shop %1 %2"_s.arg(which).arg(i));
            if (!c.ok)
                failures[which] << c.errorString;
        }
    };
    std::thread a(adder, 0);
    std::thread b(adder, 1);
    // Both joins come before the failures are read; until then a thread may still be adding to its
    // list.
    a.join();
    b.join();
    QCOMPARE(failures[0], QStringList());
    QCOMPARE(failures[1], QStringList());
    const QList<Shop> all = ShopList(m_data, m_cache).shops();
    // The first shop and twelve from each thread make 25; fewer would mean that one thread wrote
    // over the other's change.
    QCOMPARE(all.size(), 1 + 2 * kEach);
    const QStringList names = namesOf(all);
    for (int which = 0; which < 2; ++which) {
        for (int i = 0; i < kEach; ++i)
            QVERIFY(names.contains(u"Shop %1 %2"_s.arg(which).arg(i)));
    }
    const QStringList folders = foldersOf(all);
    // A set drops duplicates, so equal sizes show that no two shops were given the same folder.
    QCOMPARE(QSet<QString>(folders.begin(), folders.end()).size(), folders.size());
}

// No window is opened and no web profile is loaded, only paths are compared, so an application
// without a GUI is enough.
QTEST_GUILESS_MAIN(TestShops)
#include "tst_shops.moc"
