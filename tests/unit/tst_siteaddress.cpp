// SPDX-License-Identifier: MIT
#include "site/availability.h"
#include "site/category.h"
#include "site/siteaddress.h"
#include "site/siteroot.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestSiteAddress : public QObject
{
    Q_OBJECT
private slots:
    void resolve_data();
    void resolve();
    void onSite_data();
    void onSite();
    void siteRoot_data();
    void siteRoot();
    void categories_data();
    void categories();
    void accountAddresses();
    void notPublic_data();
    void notPublic();
};

void TestSiteAddress::resolve_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("expected"); // empty: refused

    const QString root = u"http://127.0.0.1:8080"_s;
    QTest::newRow("path joined as it stands")
        << root << u"/mybubble/art?page=2"_s << u"http://127.0.0.1:8080/mybubble/art?page=2"_s;
    QTest::newRow("path with odd characters kept")
        << root << u"/works/1-a%20b/edit?x=%7e"_s << u"http://127.0.0.1:8080/works/1-a%20b/edit?x=%7e"_s;
    QTest::newRow("absolute on the same site") << root << u"http://127.0.0.1:8080/mybubble/art?page=3"_s
                                               << u"http://127.0.0.1:8080/mybubble/art?page=3"_s;
    QTest::newRow("relative to the root")
        << root << u"mybubble/art?page=2"_s << u"http://127.0.0.1:8080/mybubble/art?page=2"_s;
    QTest::newRow("query only") << root << u"?page=2"_s << u"http://127.0.0.1:8080?page=2"_s;
    QTest::newRow("default port spelled out")
        << u"https://www.example.com"_s << u"https://www.example.com:443/a"_s
        << u"https://www.example.com:443/a"_s;
    QTest::newRow("host in capitals")
        << u"https://www.example.com"_s << u"https://WWW.EXAMPLE.COM/a"_s << u"https://www.example.com/a"_s;
    // Glued to the root as text these would name another host; as links they are paths on the site.
    QTest::newRow("at sign stays a path")
        << root << u"@other.host/x"_s << u"http://127.0.0.1:8080/@other.host/x"_s;
    QTest::newRow("dot stays a path")
        << root << u".other.host/x"_s << u"http://127.0.0.1:8080/.other.host/x"_s;
    QTest::newRow("scheme-relative") << root << u"//other.host/x"_s << QString();
    QTest::newRow("backslashes count as slashes") << root << u"/\\other.host/x"_s << QString();
    QTest::newRow("tab inside the slashes") << root << u"/\t/other.host/x"_s << QString();
    QTest::newRow("other host") << root << u"http://other.host/x"_s << QString();
    QTest::newRow("other port") << root << u"http://127.0.0.1:9090/x"_s << QString();
    QTest::newRow("other scheme") << root << u"https://127.0.0.1:8080/x"_s << QString();
    QTest::newRow("script") << root << u"javascript:alert(1)"_s << QString();
    QTest::newRow("file") << root << u"file:///etc/passwd"_s << QString();
    QTest::newRow("data") << root << u"data:text/html,<b>x</b>"_s << QString();
    QTest::newRow("root without a scheme") << u"127.0.0.1"_s << u"/x"_s << QString();
}

void TestSiteAddress::resolve()
{
    QFETCH(QString, root);
    QFETCH(QString, link);
    QFETCH(QString, expected);
    const SiteAddress a = resolveOnSite(root, link);
    QCOMPARE(a.address, expected);
    QCOMPARE(a.ok(), !expected.isEmpty());
    if (!a.ok())
        QVERIFY2(a.errorString.contains(root), qPrintable(a.errorString));
}

void TestSiteAddress::onSite_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("onSite");
    QTest::newRow("a page of the site") << u"http://127.0.0.1:8080/mybubble/art?page=2"_s << true;
    QTest::newRow("the root itself") << u"http://127.0.0.1:8080"_s << true;
    QTest::newRow("another port of the same host") << u"http://127.0.0.1:8081/mybubble/art"_s << false;
    QTest::newRow("another host") << u"http://127.0.0.2:8080/mybubble/art"_s << false;
    QTest::newRow("another scheme") << u"https://127.0.0.1:8080/mybubble/art"_s << false;
    QTest::newRow("the browser's error page") << u"chrome-error://chromewebdata/"_s << false;
}

void TestSiteAddress::onSite()
{
    QFETCH(QString, address);
    QFETCH(bool, onSite);
    QCOMPARE(isOnSite(u"http://127.0.0.1:8080"_s, address), onSite);
}

void TestSiteAddress::siteRoot_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected"); // empty: refused
    QTest::addColumn<QString>("errorHas");

    QTest::newRow("plain") << u"https://www.redbubble.com"_s << u"https://www.redbubble.com"_s << QString();
    QTest::newRow("trailing slash dropped")
        << u"https://www.redbubble.com/"_s << u"https://www.redbubble.com"_s << QString();
    QTest::newRow("port kept") << u"http://127.0.0.1:8080"_s << u"http://127.0.0.1:8080"_s << QString();
    QTest::newRow("scheme lower-cased") << u"HTTPS://Example.com"_s << u"https://example.com"_s << QString();
    QTest::newRow("ipv6") << u"http://[::1]:9000/"_s << u"http://[::1]:9000"_s << QString();
    QTest::newRow("with a path") << u"https://www.redbubble.com/mybubble"_s << QString()
                                 << u"without a path"_s;
    QTest::newRow("with a query") << u"https://www.redbubble.com/?x=1"_s << QString() << u"\"?\""_s;
    QTest::newRow("with a fragment") << u"https://www.redbubble.com#top"_s << QString() << u"\"#\""_s;
    QTest::newRow("no scheme") << u"www.redbubble.com"_s << QString() << u"scheme and the host"_s;
    QTest::newRow("other scheme") << u"ftp://www.redbubble.com"_s << QString() << u"only http and https"_s;
    QTest::newRow("user info") << u"https://me:secret@www.redbubble.com"_s << QString() << u"user name"_s;
    QTest::newRow("empty") << QString() << QString() << u"scheme and the host"_s;
}

void TestSiteAddress::siteRoot()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QFETCH(QString, errorHas);
    QString errorString;
    const std::optional<QString> root = normalizedSiteRoot(input, &errorString);
    QCOMPARE(root.value_or(QString()), expected);
    if (!errorHas.isEmpty())
        QVERIFY2(errorString.contains(errorHas), qPrintable(errorString));
    QCOMPARE(normalizedSiteRoot(defaultSiteRoot()), std::optional<QString>(defaultSiteRoot()));
}

void TestSiteAddress::categories_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("firstPage");
    QTest::addColumn<QString>("rowPage"); // the listing page of a row whose "Page" cell is "002"

    const QString root = u"http://market.test"_s;
    QTest::newRow("art") << int(Category::Art) << u"art"_s << u"Art"_s << root + u"/mybubble/art"_s
                         << root + u"/mybubble/art?page=002"_s;
    QTest::newRow("clothing") << int(Category::Clothing) << u"clothing"_s << u"Clothing"_s
                              << root + u"/mybubble/clothing"_s << root + u"/mybubble/clothing?page=002"_s;
    QTest::newRow("calendars") << int(Category::Calendars) << u"calendars"_s << u"Calendars"_s
                               << root + u"/mybubble/calendars"_s << root + u"/mybubble/calendars?page=002"_s;
    QTest::newRow("writing") << int(Category::Writing) << u"writing"_s << u"Writing"_s
                             << root + u"/mybubble/writing"_s << root + u"/mybubble/writing?page=002"_s;
}

void TestSiteAddress::categories()
{
    QFETCH(int, category);
    QFETCH(QString, word);
    QFETCH(QString, caption);
    QFETCH(QString, firstPage);
    QFETCH(QString, rowPage);
    const auto c = Category(category);
    QCOMPARE(pathWord(c), word);
    QCOMPARE(categoryFromPathWord(word), std::optional<Category>(c));
    QCOMPARE(categoryCaption(c), caption);
    QCOMPARE(listingAddress(u"http://market.test"_s, c), firstPage);
    QCOMPARE(listingAddress(u"http://market.test"_s, c, u"002"_s), rowPage);
}

void TestSiteAddress::accountAddresses()
{
    QCOMPARE(homeAddress(u"http://127.0.0.1:8080"_s), u"http://127.0.0.1:8080/mybubble"_s);
    QCOMPARE(categoryFromPathWord(u"Art"_s), std::nullopt); // the words are matched as they are
    QCOMPARE(categoryFromPathWord(QString()), std::nullopt);
}

void TestSiteAddress::notPublic_data()
{
    QTest::addColumn<QString>("saleable");
    QTest::addColumn<bool>("notPublic");
    QTest::newRow("not visible") << u"Not Visible"_s << true;
    QTest::newRow("not available") << u"Not available in any shape or size"_s << true;
    QTest::newRow("capitals") << u"NOT FOR SALE"_s << true;
    QTest::newRow("visible") << u"Visible"_s << false;
    QTest::newRow("available") << u"Available on 12 products"_s << false;
    QTest::newRow("word run on") << u"Nothing"_s << false;
    QTest::newRow("leading space") << u" Not Visible"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestSiteAddress::notPublic()
{
    QFETCH(QString, saleable);
    QFETCH(bool, notPublic);
    QCOMPARE(isNotPublic(saleable), notPublic);
}

QTEST_GUILESS_MAIN(TestSiteAddress)

#include "tst_siteaddress.moc"
