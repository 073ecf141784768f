// SPDX-License-Identifier: MIT
#include "browser/markupform.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks markupForm(), which rewrites LF, CR and CR LF breaks as CR LF and drops the quotes around
// attribute values built from ASCII letters, digits, '-', '_' and '.', while leaving the quotes in
// comments and raw text elements alone. Qt Test fills a slot's table from its _data partner, then
// runs the slot once per row. The tables share the two columns made by addColumns(), and check()
// fetches them for the current row, so the two helpers must agree on column names and types.
// listingPage() has no table and compares one whole page instead.
class TestMarkupForm : public QObject
{
    Q_OBJECT
private slots:
    void lineBreaks_data();
    void lineBreaks();
    void attributeValues_data();
    void attributeValues();
    void rawText_data();
    void rawText();
    void brokenMarkup_data();
    void brokenMarkup();
    void listingPage();
    void largeInputs_data();
    void largeInputs();

private:
    // The helpers stay outside the slots section because Qt Test runs private slots without
    // arguments as tests of their own.
    static void addColumns();
    static void check();
};

void TestMarkupForm::addColumns()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
}

// QFETCH finds the columns by name in the current row, so this works only inside a test that has a
// table. A failed QCOMPARE returns from this helper, not from the caller; that is harmless while
// the calling slots do nothing after it. The failure is reported at this line, so the row name is
// what identifies the input.
void TestMarkupForm::check()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(markupForm(input), expected);
}

// Breaks are rewritten wherever they stand, including tags, quoted values, scripts and comments,
// where the markup itself is otherwise kept. CR LF has to be taken as one unit, or input already
// in the wanted form would grow.
void TestMarkupForm::lineBreaks_data()
{
    addColumns();
    // QString's == treats null and empty as equal, so this row does not tell which of the two
    // comes back.
    QTest::newRow("empty answer") << QString() << QString();
    QTest::newRow("text without breaks") << u"<p>plain</p>"_s << u"<p>plain</p>"_s;
    QTest::newRow("LF") << u"a\nb"_s << u"a\r\nb"_s;
    QTest::newRow("CR LF kept") << u"a\r\nb"_s << u"a\r\nb"_s;
    QTest::newRow("lone CR") << u"a\rb"_s << u"a\r\nb"_s;
    // Only CR followed by LF is a pair. Here the order is reversed, so LF gives one CR LF and CR
    // gives another.
    QTest::newRow("LF then CR is two breaks") << u"a\n\rb"_s << u"a\r\n\r\nb"_s;
    // The first CR is followed by another CR and stands alone; the second pairs with the LF. That
    // makes two breaks from three characters.
    QTest::newRow("CR CR LF is two breaks") << u"a\r\r\nb"_s << u"a\r\n\r\nb"_s;
    QTest::newRow("blank lines") << u"\n\n"_s << u"\r\n\r\n"_s;
    QTest::newRow("break at the start and end") << u"\nx\r"_s << u"\r\nx\r\n"_s;
    QTest::newRow("between tags") << u"<ul>\n<li>1</li>\n</ul>"_s << u"<ul>\r\n<li>1</li>\r\n</ul>"_s;
    QTest::newRow("inside a tag") << u"<div\nid=\"x\">"_s << u"<div\r\nid=x>"_s;
    QTest::newRow("inside a value") << u"<p title=\"a\nb\">"_s << u"<p title=\"a\r\nb\">"_s;
    QTest::newRow("inside a script") << u"<script>a();\nb();</script>"_s
                                     << u"<script>a();\r\nb();</script>"_s;
    QTest::newRow("inside a comment") << u"<!--a\rb-->"_s << u"<!--a\r\nb-->"_s;
}

void TestMarkupForm::lineBreaks()
{
    check();
}

// Quotes go only if the value is non-empty, holds nothing but simple characters, and is followed
// by white space, '>' or the end of the input. Each value is judged by itself, so one tag can come
// out with both kinds.
void TestMarkupForm::attributeValues_data()
{
    addColumns();
    QTest::newRow("id") << u"<div id=\"stats\">"_s << u"<div id=stats>"_s;
    QTest::newRow("class") << u"<li class=\"title\">x</li>"_s << u"<li class=title>x</li>"_s;
    QTest::newRow("every simple character") << u"<a x=\"Az-09_.q\">"_s << u"<a x=Az-09_.q>"_s;
    QTest::newRow("digits only") << u"<td colspan=\"2\">"_s << u"<td colspan=2>"_s;
    QTest::newRow("several attributes")
        << u"<img src=\"a.png\" alt=\"\" width=\"10\">"_s << u"<img src=a.png alt=\"\" width=10>"_s;
    QTest::newRow("path keeps quotes") << u"<a href=\"/works/1/edit\">"_s << u"<a href=\"/works/1/edit\">"_s;
    QTest::newRow("address keeps quotes")
        << u"<a href=\"https://example.com/x\">"_s << u"<a href=\"https://example.com/x\">"_s;
    QTest::newRow("space keeps quotes") << u"<p class=\"a b\">"_s << u"<p class=\"a b\">"_s;
    // The letter test has to be ASCII only; a Unicode-aware one would accept the accented letter
    // and drop the quotes.
    QTest::newRow("non-ASCII letter keeps quotes")
        << u"<p title=\"caf\u00e9\">"_s << u"<p title=\"caf\u00e9\">"_s;
    QTest::newRow("empty value keeps quotes") << u"<img alt=\"\">"_s << u"<img alt=\"\">"_s;
    QTest::newRow("boolean attribute as serialized") << u"<p hidden=\"\">"_s << u"<p hidden=\"\">"_s;
    QTest::newRow("attribute without value") << u"<input disabled id=\"q\">"_s << u"<input disabled id=q>"_s;
    QTest::newRow("ampersand entity")
        << u"<a title=\"Tom &amp; Jerry\">"_s << u"<a title=\"Tom &amp; Jerry\">"_s;
    QTest::newRow("entity without spaces") << u"<a id=\"a&amp;b\">"_s << u"<a id=\"a&amp;b\">"_s;
    QTest::newRow("quote entity") << u"<a title=\"say &quot;hi&quot;\" id=\"x\">"_s
                                  << u"<a title=\"say &quot;hi&quot;\" id=x>"_s;
    QTest::newRow("nbsp entity") << u"<span title=\"&nbsp;\">"_s << u"<span title=\"&nbsp;\">"_s;
    QTest::newRow("gt inside a value")
        << u"<a title=\"a>b\" id=\"x\">y</a>"_s << u"<a title=\"a>b\" id=x>y</a>"_s;
    // Neither '<' nor '>' has a meaning inside a quoted value. If the scan left the tag at the
    // inner '>', the id after it would be taken for text and keep its quotes.
    QTest::newRow("tag inside a value") << u"<a title=\"<div id=&quot;q&quot;>\" id=\"x\">"_s
                                        << u"<a title=\"<div id=&quot;q&quot;>\" id=x>"_s;
    QTest::newRow("upper-case names")
        << u"<DIV ID=\"Stats\" CLASS=\"A B\">"_s << u"<DIV ID=Stats CLASS=\"A B\">"_s;
    QTest::newRow("value case kept") << u"<li class=\"TiTle\">"_s << u"<li class=TiTle>"_s;
    QTest::newRow("single quotes simple") << u"<div id='x'>"_s << u"<div id=x>"_s;
    QTest::newRow("single quotes around double") << u"<p title='a \"b\"'>"_s << u"<p title='a \"b\"'>"_s;
    // In HTML a slash inside an unquoted value belongs to the value, so it does not end the tag.
    QTest::newRow("already unquoted") << u"<div id=x class=a/b>"_s << u"<div id=x class=a/b>"_s;
    QTest::newRow("spaces around equals") << u"<div id = \"x\">"_s << u"<div id = x>"_s;
    // Without quotes the slash would become part of the value, giving "a/" in place of "a". With a
    // space before the slash, as two rows below, the quotes can go.
    QTest::newRow("value before a slash keeps quotes") << u"<br class=\"a\"/>"_s << u"<br class=\"a\"/>"_s;
    // Dropping the first pair would give a=xb=y, a single attribute. The second value is followed
    // by '>' and loses its quotes.
    QTest::newRow("value glued to the next keeps quotes") << u"<p a=\"x\"b=\"y\">"_s << u"<p a=\"x\"b=y>"_s;
    QTest::newRow("self-closing after a space") << u"<br class=\"a\" />"_s << u"<br class=a />"_s;
    QTest::newRow("end tag") << u"<b id=\"a\">x</b>"_s << u"<b id=a>x</b>"_s;
    QTest::newRow("text with quotes untouched")
        << u"<p>He said \"x=\"y\"\" &amp; left</p>"_s << u"<p>He said \"x=\"y\"\" &amp; left</p>"_s;
    // A comment ends at "-->", not at the first '>'. The unquoted id after it shows that the scan
    // picks up ordinary markup again at the right place.
    QTest::newRow("gt inside a comment")
        << u"<!-- a > b <i id=\"x\"> --><i id=\"y\">"_s << u"<!-- a > b <i id=\"x\"> --><i id=y>"_s;
    QTest::newRow("comment untouched")
        << u"<!-- <div id=\"x\"> --><i id=\"y\">"_s << u"<!-- <div id=\"x\"> --><i id=y>"_s;
}

void TestMarkupForm::attributeValues()
{
    check();
}

// Inside a raw text element nothing counts as a tag until the matching end tag, so quotes there
// stay. The start tag itself is ordinary and its attributes are still rewritten. Many rows end
// with an extra tag whose id shows whether the scan left raw text where it should.
void TestMarkupForm::rawText_data()
{
    addColumns();
    QTest::newRow("script text") << u"<script>if (a<b) s = '<div id=\"y\">';</script><i id=\"z\">"_s
                                 << u"<script>if (a<b) s = '<div id=\"y\">';</script><i id=z>"_s;
    QTest::newRow("script attributes")
        << u"<script id=\"s1\" src=\"/a.js\"></script>"_s << u"<script id=s1 src=\"/a.js\"></script>"_s;
    QTest::newRow("style text") << u"<style>a[title=\"x\"] > b {}</style><b class=\"c\">"_s
                                << u"<style>a[title=\"x\"] > b {}</style><b class=c>"_s;
    QTest::newRow("upper-case script")
        << u"<SCRIPT>a<b id=\"c\"></Script><i id=\"d\">"_s << u"<SCRIPT>a<b id=\"c\"></Script><i id=d>"_s;
    // The name must be complete: "</scripts" begins with "</script" but goes on with a letter, so
    // the script continues up to the real end tag.
    QTest::newRow("end tag with a longer name is text")
        << u"<script>\"</scripts><b id=\"x\">\"</script><i id=\"y\">"_s
        << u"<script>\"</scripts><b id=\"x\">\"</script><i id=y>"_s;
    QTest::newRow("end tag of another raw element is text")
        << u"<style></script><b id=\"x\"></style>"_s << u"<style></script><b id=\"x\"></style>"_s;
    QTest::newRow("end tag followed by a space")
        << u"<script>x</script ><i id=\"y\">"_s << u"<script>x</script ><i id=y>"_s;
    QTest::newRow("script never ended") << u"<script><b id=\"x\">"_s << u"<script><b id=\"x\">"_s;
    // The end of the input after the closing quote counts like '>', so the quotes go even though
    // the tag is unfinished.
    QTest::newRow("script tag never closed") << u"<script id=\"a\""_s << u"<script id=a"_s;
    QTest::newRow("noscript text") << u"<noscript><img src=\"x\"></noscript>"_s
                                   << u"<noscript><img src=\"x\"></noscript>"_s;
    QTest::newRow("iframe text") << u"<iframe src=\"/f\"><b id=\"x\"></iframe>"_s
                                 << u"<iframe src=\"/f\"><b id=\"x\"></iframe>"_s;
    // plaintext has no end tag in HTML, so the apparent one is text and the rest of the input
    // stays as it is.
    QTest::newRow("plaintext to the end") << u"<plaintext><b id=\"x\"></plaintext><i id=\"y\">"_s
                                          << u"<plaintext><b id=\"x\"></plaintext><i id=\"y\">"_s;
    // The serializer escapes the text of these, so their markup is ordinary.
    QTest::newRow("textarea is not raw") << u"<textarea id=\"t\">&lt;b&gt;</textarea><i id=\"y\">"_s
                                         << u"<textarea id=t>&lt;b&gt;</textarea><i id=y>"_s;
    QTest::newRow("name starting like script") << u"<scripts><b id=\"x\">"_s << u"<scripts><b id=x>"_s;
    // U+017F folds to 's' under Unicode case rules. Names must be compared by ASCII case only, or
    // this element would pass for noscript and its content for raw text.
    QTest::newRow("long s is not an s") << u"<no\u017Fcript><b id=\"x\">"_s << u"<no\u017Fcript><b id=x>"_s;
}

void TestMarkupForm::rawText()
{
    check();
}

// Unfinished or malformed input must come through without losing characters, apart from quotes
// that may go by the usual rule.
void TestMarkupForm::brokenMarkup_data()
{
    addColumns();
    QTest::newRow("lone lt") << u"<"_s << u"<"_s;
    QTest::newRow("lt in text") << u"a < b"_s << u"a < b"_s;
    QTest::newRow("lt before a digit") << u"<3 <b id=\"x\">"_s << u"<3 <b id=x>"_s;
    QTest::newRow("tag name only") << u"<div"_s << u"<div"_s;
    QTest::newRow("end tag unterminated") << u"</div"_s << u"</div"_s;
    QTest::newRow("equals at the end") << u"<div id="_s << u"<div id="_s;
    QTest::newRow("equals then gt") << u"<p a=>x"_s << u"<p a=>x"_s;
    QTest::newRow("quote never closed") << u"<div id=\"x"_s << u"<div id=\"x"_s;
    QTest::newRow("quote never closed swallows the rest")
        << u"<div id=\"a\" title=\"b><i id=c>"_s << u"<div id=a title=\"b><i id=c>"_s;
    // The title value runs to the next quote and is "b><i id=". What follows, c", is then an
    // attribute name within the same div tag, so its quote is kept.
    QTest::newRow("quote closing late")
        << u"<div id=\"a\" title=\"b><i id=\"c\">"_s << u"<div id=a title=\"b><i id=\"c\">"_s;
    QTest::newRow("tag never closed") << u"<div id=\"x\""_s << u"<div id=x"_s;
    QTest::newRow("comment never closed") << u"<!-- <b id=\"x\">"_s << u"<!-- <b id=\"x\">"_s;
    // "<!" without "--" opens a comment that ends at the first '>'. The quotes before that point
    // stay and those in the next tag go.
    QTest::newRow("bogus comment") << u"<!x <b id=\"q\"><i id=\"y\">"_s << u"<!x <b id=\"q\"><i id=y>"_s;
    QTest::newRow("question mark") << u"<?x a=\"b\"?><i id=\"y\">"_s << u"<?x a=\"b\"?><i id=y>"_s;
    QTest::newRow("empty end tag") << u"</><i id=\"y\">"_s << u"</><i id=y>"_s;
    // An equals sign where a name should begin is part of that name, so ="x" is no value and keeps
    // its quotes.
    QTest::newRow("equals starting a name") << u"<p =\"x\" id=\"y\">"_s << u"<p =\"x\" id=y>"_s;
    // The _s literal carries its length, so the NUL really reaches markupForm() and does not cut
    // the string short.
    QTest::newRow("nul in a value") << u"<p id=\"\u0000\">"_s << u"<p id=\"\u0000\">"_s;
    QTest::newRow("lone surrogate") << u"<p id=\"\xD800\">\xDC00"_s << u"<p id=\"\xD800\">\xDC00"_s;
}

void TestMarkupForm::brokenMarkup()
{
    check();
}

// The shape of a real body: what the readers search for must come out as they expect it.
void TestMarkupForm::listingPage()
{
    // Mixes the rules in one body: simple class and id values lose their quotes, the href keeps
    // them for its slashes, and the script keeps its '<' and quoted markup while its line break
    // still becomes CR LF.
    const QString body = u"<body class=\"account\">\n<div id=\"stats\">\n<table>\n<tbody>\n"
                         u"<tr class=\"work-row\"><td><a href=\"/works/17/edit\">Sunset &amp; Sea</a></td>"
                         u"<td class=\"views\">1,234</td></tr>\n</tbody>\n</table>\n</div>\n"
                         u"<script>var n = 1 < 2 ? \"<li class='x'>\" : '';\n</script>\n</body>"_s;
    const QString expected = u"<body class=account>\r\n<div id=stats>\r\n<table>\r\n<tbody>\r\n"
                             u"<tr class=work-row><td><a href=\"/works/17/edit\">Sunset &amp; Sea</a></td>"
                             u"<td class=views>1,234</td></tr>\r\n</tbody>\r\n</table>\r\n</div>\r\n"
                             u"<script>var n = 1 < 2 ? \"<li class='x'>\" : '';\r\n</script>\r\n</body>"_s;
    QCOMPARE(markupForm(body), expected);
}

// Shapes that make a careless scan go back over the text again and again; a quadratic pass would not
// finish these in the test's time.
void TestMarkupForm::largeInputs_data()
{
    addColumns();
    // Large enough that work growing with n squared means about 40 billion steps, against some
    // hundred thousand for a single pass.
    const qsizetype n = 200000;
    QTest::newRow("many lt") << QString(n, u'<') << QString(n, u'<');
    // Each "</" might begin the end tag, so a candidate must be rejected after a few characters,
    // without searching ahead.
    QTest::newRow("many end tags in a script") << (u"<script>"_s + u"</"_s.repeated(n) + u"</script>"_s)
                                               << (u"<script>"_s + u"</"_s.repeated(n) + u"</script>"_s);
    // No "-->" follows, so the first comment takes the whole input. Searching for the end again
    // from each "<!--" would be quadratic.
    QTest::newRow("many unclosed comments") << u"<!--"_s.repeated(n) << u"<!--"_s.repeated(n);
    QTest::newRow("many bogus comments") << u"<!"_s.repeated(n) << u"<!"_s.repeated(n);
    QTest::newRow("many attributes") << (u"<p"_s + u" a=\"b\""_s.repeated(n) + u">"_s)
                                     << (u"<p"_s + u" a=b"_s.repeated(n) + u">"_s);
    // The opening quote is never matched, so everything after it is one value. Giving up on it and
    // restarting at the next '<' would repeat the search.
    QTest::newRow("many quotes never closed")
        << (u"<p a=\""_s + u"<p a="_s.repeated(n)) << (u"<p a=\""_s + u"<p a="_s.repeated(n));
    QTest::newRow("many line breaks") << QString(n, u'\r') << u"\r\n"_s.repeated(n);
}

void TestMarkupForm::largeInputs()
{
    check();
}

// No GUI application is created, so the test needs no display. The moc file is included below
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestMarkupForm)
#include "tst_markupform.moc"
