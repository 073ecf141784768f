// SPDX-License-Identifier: MIT
#include "browser/siteaddress.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestSiteAddress : public QObject
{
    Q_OBJECT
private slots:
    void resolve_data();
    void resolve();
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

QTEST_GUILESS_MAIN(TestSiteAddress)

#include "tst_siteaddress.moc"
