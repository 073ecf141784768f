// SPDX-License-Identifier: MIT
#include "cli/reportline.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks that reportText() keeps printable text and writes control characters, line separators and
// backslashes as visible escapes, one table row per case.
class TestReportLine : public QObject
{
    Q_OBJECT
private slots:
    void escaped_data();
    void escaped();
};

void TestReportLine::escaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("printed");
    QTest::newRow("plain") << u"http://127.0.0.1:8080/mybubble/art?page=2"_s
                           << u"http://127.0.0.1:8080/mybubble/art?page=2"_s;
    QTest::newRow("letters beyond ASCII") << u"Caf\u00e9 \u65e5\u672c"_s << u"Caf\u00e9 \u65e5\u672c"_s;
    QTest::newRow("terminal escape") << u"\x1b[31mred\x1b[0m"_s << u"\\x1b[31mred\\x1b[0m"_s;
    // Left raw, the line feed would start a second line that reads like one of the report's own.
    QTest::newRow("a new line of the report")
        << u"x\npage 1: 9999 works\r"_s << u"x\\x0apage 1: 9999 works\\x0d"_s;
    QTest::newRow("tab and delete") << u"a\tb\x7f"_s << u"a\\x09b\\x7f"_s;
    QTest::newRow("C1 controls") << u"a\u0085b\u009bc"_s << u"a\\u0085b\\u009bc"_s;
    QTest::newRow("line separators") << u"a\u2028b\u2029"_s << u"a\\u2028b\\u2029"_s;
    // Doubling the backslash keeps a typed "\x1b" distinct from an escaped control character.
    QTest::newRow("backslash") << u"a\\x1b"_s << u"a\\\\x1b"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestReportLine::escaped()
{
    QFETCH(QString, text);
    QFETCH(QString, printed);
    QCOMPARE(reportText(text), printed);
}

QTEST_GUILESS_MAIN(TestReportLine)
#include "tst_reportline.moc"
