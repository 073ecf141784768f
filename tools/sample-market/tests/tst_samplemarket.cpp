// SPDX-License-Identifier: MIT
#include "commandline.h"
#include "earnings/salesreportreader.h"
#include "samplemarket.h"

#include <QBuffer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

// Checks the sample market by sending it real HTTP requests over the loopback interface and
// comparing the answers with accounts generated directly from the same settings. A server test
// usually starts a market, signs in, and then hands the session cookie to every request itself,
// because the network manager stores none. Served listings are also read back with patterns kept
// here, and sales reports go through the earnings reader, so the format is checked apart from the
// code that writes it. Faults are switched on the running market between requests. The last tests
// run the built program as a process of its own. Registering Settings as a metatype lets it be a
// column in the data tables.
Q_DECLARE_METATYPE(samplemarket::Settings)

using namespace Qt::StringLiterals;
using namespace samplemarket;

namespace {

// Long enough to tell a hang from a slow machine; no test measures time.
constexpr int kWaitMs = 30000;

using CountMap = QMap<QString, int>;

// Cookies go only where a test puts them.
class NoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    // Dropping the cookies here leaves the inherited jar empty, so the manager has none to add to
    // a request. The raw header set in request() is then the only source of a session. With an
    // ordinary jar, a get() meant to be signed out would carry the cookie of an earlier sign-in.
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// A copy of what the tests look at in an answer. It has to be a copy, because finish() deletes the
// QNetworkReply before it returns.
struct Reply
{
    // Stays false when the wait timed out, which tells a server that hangs from one that closed
    // the connection: both give status 0.
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0; // 0: no HTTP answer at all
    QByteArray contentType, location, setCookie, disposition;
    QByteArray body;
};

// Takes ownership of the reply, waits until it is finished and copies it out. The wait spins the
// event loop of this thread, where the market object of a server test lives too, so a plain
// blocking wait would keep the request from being answered.
Reply finish(QNetworkReply *r)
{
    // Deletes the reply on return. No deleteLater() is needed, since this runs in the test's own
    // call and not in a slot called by the reply.
    std::unique_ptr<QNetworkReply> owner(r);
    // A finished reply does not emit the signal again, so waiting for it then would last the whole
    // kWaitMs.
    if (!r->isFinished()) {
        QSignalSpy spy(r, &QNetworkReply::finished);
        spy.wait(kWaitMs);
    }
    Reply out;
    out.finished = r->isFinished();
    out.error = r->error();
    // Without an HTTP answer the attribute is an invalid QVariant, and toInt() turns that into 0.
    // The closed-connection tests rely on this value.
    out.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.contentType = r->rawHeader("Content-Type");
    out.location = r->rawHeader("Location");
    out.setCookie = r->rawHeader("Set-Cookie");
    out.disposition = r->rawHeader("Content-Disposition");
    out.body = r->readAll();
    return out;
}

// Redirects are left to the tests: a followed redirect would show the sign-in page with status 200
// where a test expects 302, and the Set-Cookie header on the answer to a sign-in would be lost
// behind the page it leads to.
QNetworkRequest request(const QUrl &url, const QByteArray &cookie)
{
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // An empty cookie means no Cookie header at all, which is how the tests ask for a page while
    // signed out.
    if (!cookie.isEmpty())
        req.setRawHeader("Cookie", cookie);
    return req;
}

// Undoes the site's escaping. The ampersand has to come last: a title that really reads "&lt;" is
// served as "&amp;lt;", and replacing the ampersand first would turn it into "&lt;" and then into
// "<". Done in this order it comes back as "&lt;".
QString unescape(QString s)
{
    return s.replace(u"&lt;"_s, u"<"_s)
        .replace(u"&gt;"_s, u">"_s)
        .replace(u"&quot;"_s, u"\""_s)
        .replace(u"&amp;"_s, u"&"_s);
}

// A count as the site writes it, read back; -1 when its digits are not grouped by threes.
qint64 readCount(const QString &text)
{
    // Accepts "999" and "1,234,567". "1234" fails, because after at most three digits the pattern
    // wants a comma or the end.
    static const QRegularExpression grouped(u"^\\d{1,3}(,\\d{3})*$"_s);
    // The second condition rejects leading zeros such as "012" or "0,123", while a lone "0" passes
    // because it is one character long.
    if (!grouped.match(text).hasMatch() || (text.size() > 1 && text.startsWith(u'0')))
        return -1;
    return QString(text).remove(u',').toLongLong();
}

// What a listing page shows, read with patterns of its own, so that a change of the served shape
// shows up here rather than in the tool.
struct Row
{
    // Equals the id of the work in the row, taken from the address of its thumbnail.
    qint64 thumbId = 0;
    QString editPath, title, availability, commentsPath;
    bool unpublished = false, commentsAsLink = false, hasViewsLine = false;
    // The counts that every row must show start at -1, so one that was not read cannot pass for a
    // real zero. Views start at 0 because a row may leave that line out, and hasViewsLine tells
    // the two cases apart.
    qint64 sales = -1, comments = -1, favoritings = -1, views = 0;
};

// The parsed form of one page. The stats counts hold for the whole category, while the rows are
// those of this page only, so the two can be compared only after all pages have been collected.
struct ListingPage
{
    QString problem; // empty when the page has the expected shape
    qint64 total = -1, publicCount = -1, privateCount = -1, views = -1;
    QList<Row> rows;
    // Path of the following page with its query, empty on the last page. The loops that walk a
    // category end on that.
    QString next;
};

// Reads the page as a list of lines with a cursor that moves forward one line per expectation. The
// first line that differs ends the reading with `problem` set, and what was read before it stays
// in the result. The check is strict on purpose: an extra, missing or reordered line is a failure
// even where a browser would show the same page.
ListingPage readListing(const QByteArray &html)
{
    const QStringList lines = QString::fromUtf8(html).split(u'\n');
    ListingPage page;
    qsizetype i = lines.indexOf(u"<body>"_s);
    // Past the last line this gives an empty string, so a page that breaks off fails at the next
    // pattern.
    const auto line = [&]() -> QString { return i < lines.size() ? lines.at(i) : QString(); };
    const auto fail = [&](const QString &what) {
        page.problem = what % u" at line " % QString::number(i + 1) % u": " % line();
        return page;
    };
    // Matches the whole current line and moves on whether or not it matched. A caller that wants
    // to try a second pattern on the same line must step back itself, as the views line below
    // does. Alternatives in a pattern need a group of their own, since the added anchors would
    // otherwise bind to the first and the last one only.
    const auto expect = [&](const QString &pattern, QRegularExpressionMatch &m) {
        m = QRegularExpression(u'^' + pattern + u'$').match(line());
        ++i;
        return m.hasMatch();
    };
    // True when the word fits the number: 1 with "sale" and 0 or 2 with "sales" pass, 1 with
    // "sales" and 2 with "sale" do not.
    const auto singularAgrees
        = [](qint64 n, const QString &word, const QString &one) { return (n == 1) == (word == one); };
    QRegularExpressionMatch m;
    if (i < 0)
        return fail(u"no <body>"_s);
    // Skips whatever the page shows before its stats block, so that part may change without
    // touching this reader.
    while (i < lines.size() && !line().startsWith(u"<div id=\"stats\">"))
        ++i;
    // Digits and commas are accepted loosely here. readCount() then checks the grouping and leaves
    // -1 for a badly grouped number, which the comparison with the counted rows brings to light.
    if (!expect(
            u"<div id=\"stats\">([\\d,]+) total, ([\\d,]+) public, ([\\d,]+) private, ([\\d,]+) views</div>"_s,
            m))
        return fail(u"stats block"_s);
    page.total = readCount(m.captured(1));
    page.publicCount = readCount(m.captured(2));
    page.privateCount = readCount(m.captured(3));
    page.views = readCount(m.captured(4));
    if (!expect(u"<table class=\"works\"><tbody>"_s, m))
        return fail(u"table start"_s);
    // Each pass consumes one table row up to its closing tag. A category without works goes
    // straight to the end of the table, so no rows is a valid page.
    while (line() == u"<tr>") {
        Row r;
        ++i;
        if (!expect(u"<td class=\"thumb\"><img src=\"/thumbs/(\\d+)\\.png\" alt=\"\"></td>"_s, m))
            return fail(u"thumb cell"_s);
        r.thumbId = m.captured(1).toLongLong();
        if (!expect(u"<td class=\"details\"><ul>"_s, m))
            return fail(u"details cell"_s);
        // The title may hold no angle bracket, so an unescaped one in the served page fails here.
        // The closing tag of each list item stands on the next line, which is why it gets an
        // expectation of its own below.
        if (!expect(u"<li class=\"title\"><a href=\"([^\"]+)\">([^<>]*)</a>"
                    u"( <span class=\"publication_state\">\\(unpublished\\)</span>)?"_s,
                m))
            return fail(u"title line"_s);
        r.editPath = unescape(m.captured(1));
        r.title = unescape(m.captured(2));
        // Asks whether the optional group took part in the match at all, which is what tells an
        // unpublished work from the others.
        r.unpublished = m.hasCaptured(3);
        // The two expectations run in this order and the second overwrites the match, so the
        // capture read below is the one of the created_at line.
        if (!expect(u"</li>"_s, m) || !expect(u"<li class=\"created_at\">([^<>]*)"_s, m))
            return fail(u"created_at line"_s);
        r.availability = unescape(m.captured(1));
        if (!expect(u"</li>"_s, m) || !expect(u"<li>([\\d,]+) (sales?)"_s, m)
            || !singularAgrees(readCount(m.captured(1)), m.captured(2), u"sale"_s))
            return fail(u"sales line"_s);
        r.sales = readCount(m.captured(1));
        // Two forms are allowed: a link to the comments with a singular or plural word, and plain
        // text with the plural only. Groups are numbered across both, so the link fills 1 to 3 and
        // the plain text fills 4.
        if (!expect(u"</li>"_s, m)
            || !expect(
                u"<li>(?:<a href=\"([^\"]+)#comments\">([\\d,]+) (comments?)</a>|([\\d,]+) comments)"_s, m))
            return fail(u"comments line"_s);
        r.commentsAsLink = m.hasCaptured(2);
        if (r.commentsAsLink) {
            r.commentsPath = unescape(m.captured(1));
            r.comments = readCount(m.captured(2));
            if (!singularAgrees(r.comments, m.captured(3), u"comment"_s))
                return fail(u"comments word"_s);
        } else {
            r.comments = readCount(m.captured(4));
        }
        if (!expect(u"</li>"_s, m) || !expect(u"<li>([\\d,]+) favoritings"_s, m))
            return fail(u"favoritings line"_s);
        r.favoritings = readCount(m.captured(1));
        if (!expect(u"</li>"_s, m))
            return fail(u"favoritings end"_s);
        // The views item is optional, and when it is there the list and the cell close on the same
        // line.
        if (expect(u"<li>([\\d,]+) (views?) </li></ul></td>"_s, m)) {
            r.hasViewsLine = true;
            r.views = readCount(m.captured(1));
            if (!singularAgrees(r.views, m.captured(2), u"view"_s))
                return fail(u"views word"_s);
        } else {
            // The failed attempt above has already moved past this line, so the cursor goes back
            // to read the same line again as the end of the list.
            --i; // no views item: the list ends here
            if (!expect(u"</ul></td>"_s, m))
                return fail(u"views line"_s);
        }
        if (!expect(u"</tr>"_s, m))
            return fail(u"row end"_s);
        page.rows.append(r);
    }
    if (!expect(u"</tbody></table>"_s, m))
        return fail(u"table end"_s);
    // The pagination list is there only when a next page exists, so its absence is no problem and
    // leaves `next` empty.
    if (line() == u"<ul class=\"pagination\">") {
        ++i;
        if (!expect(u"<li class=\"next\"><a href=\"([^\"]+)\">Next</a></li>"_s, m))
            return fail(u"next line"_s);
        page.next = unescape(m.captured(1));
        if (!expect(u"</ul>"_s, m))
            return fail(u"pagination end"_s);
    }
    // Every line has to be used up. Even a newline after the closing tag would make one more,
    // empty entry in the list and fail the last condition.
    if (!expect(u"</div>"_s, m) || !expect(u"</body></html>"_s, m) || i != lines.size())
        return fail(u"page end"_s);
    return page;
}

// Returns the text still escaped, so a caller can first check that no bare angle bracket is in it.
// When the element is missing the result is a text that itself holds angle brackets, which a
// served text does not, so it cannot be taken for an empty field.
QString textareaText(const QByteArray &html, const QString &id)
{
    // The text spans several lines, hence the option that lets the dot match newlines. The lazy
    // quantifier stops at the first closing tag; a greedy one would run from the body's element
    // into the description's. The id goes into the pattern as it is, so it must hold no pattern
    // characters.
    const QRegularExpression pattern(
        u"<textarea id=\""_s % id % u"\" name=\"[^\"]+\" rows=\"\\d+\" cols=\"80\">(.*?)</textarea>",
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = pattern.match(QString::fromUtf8(html));
    return m.hasMatch() ? m.captured(1) : u"<no textarea>"_s;
}

// Leaves `accounts` empty, so the market has one account made from `seed` and the default user and
// password, the ones signedIn() then reads back from the market's settings.
Settings settingsWith(quint32 seed, const CountMap &works, int perPage)
{
    Settings s;
    s.seed = seed;
    s.worksPerCategory = works;
    s.worksPerPage = perPage;
    return s;
}

// The two accounts of the demo.
Settings twoAccounts()
{
    Settings s;
    // User, password and seed of each account. The first entry equals the defaults of Settings, so
    // its pages can be compared with those of a market with one account.
    s.accounts = {{u"demo"_s, u"demo"_s, 1}, {u"second"_s, u"second"_s, 2}};
    return s;
}

// Percent-encoding matters for more than odd letters: a plus in a form body is read as a space, so
// a password holding one has to be sent as %2B.
QByteArray signInFields(const AccountSettings &account)
{
    return "user=" + QUrl::toPercentEncoding(account.user)
        + "&password=" + QUrl::toPercentEncoding(account.password);
}

// Works in the order of categories() and, within a category, in listing order. Two lists made from
// the same account can therefore be compared item by item.
QList<Work> allWorks(const Account &account)
{
    QList<Work> all;
    for (const QString &c : categories())
        all += account.works(c);
    return all;
}

// A report's lines as the earnings read them; `ok` false with the reader's message when it refused.
struct ReadReport
{
    bool ok = false;
    QString message;
    QList<earnings::SalesLine> lines;
};

// The buffer must be open for reading before the reader gets it. Everything needed is copied into
// the result, as both the buffer and the report end with this function.
ReadReport readReport(const QByteArray &csv)
{
    QBuffer buffer;
    buffer.setData(csv);
    buffer.open(QIODevice::ReadOnly);
    const earnings::SalesReport report = earnings::readSalesReport(buffer);
    return {report.ok, report.message(), report.lines};
}

// Units not cancelled per title, as a reader of the report links them.
QMap<QString, qint64> unitsByTitle(const QList<earnings::SalesLine> &lines)
{
    // Works that share a title are summed, just as listingSalesByTitle() does, since a report
    // names works by title and not by id. A title whose lines are all cancelled gets no entry,
    // because the map is touched only inside the condition. Titles are trimmed because a report
    // may carry one with a space at its end.
    QMap<QString, qint64> units;
    for (const earnings::SalesLine &l : lines) {
        if (!l.isCancelled())
            units[l.work.trimmed()] += l.quantity;
    }
    return units;
}

// What tells a line from another across reports: its six fields and its repeat among the lines
// sharing them.
QStringList identities(const QList<earnings::SalesLine> &lines)
{
    // The result runs parallel to the input: entry i belongs to line i.
    // salesOfANewDayAreNewLines() uses that to get from an identity back to its line.
    QStringList out;
    QHash<QString, int> seen;
    for (const earnings::SalesLine &l : lines) {
        // Status and ship date are left out because they change as the days go by, and a line must
        // keep its identity when they do.
        const QString key = QStringList {QString::number(l.orderNumber), l.orderDate.toString(Qt::ISODate),
            l.work, l.product, QString::number(l.quantity), QString::number(l.retailPrice)}
                                .join(u'|');
        // The counter starts at 0 and is raised before use, so two lines with equal fields end in
        // "#1" and "#2" and stay distinct.
        out.append(key % u'#' % QString::number(++seen[key]));
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order declared, with init() before and cleanup() after
// every data row. A slot whose name ends in _data fills the table for the test named before the
// suffix. Each row therefore starts without a market, and a test that needs one calls start()
// itself.
class TestSampleMarket : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void groupedCount_data();
    void groupedCount();
    void escaping_data();
    void escaping();
    void slug_data();
    void slug();
    void accountInvariants_data();
    void accountInvariants();
    void defaultAccountHoldsTheHardCases();
    void sameSeedSameAccount();
    void daysGoBy_data();
    void daysGoBy();
    void sameDaySameAccount();
    void dayOnARunningMarket();

    void signInForm();
    void signIn_data();
    void signIn();
    void rememberMe_data();
    void rememberMe();
    void rememberedSessionsOutliveTheMarket();
    void severalAccounts();
    void accountPages_data();
    void accountPages();
    void sessionsOfTwoAccounts();
    void rememberedSessionsKeepTheirAccount();
    void faultsHoldForEveryAccount();
    void protectedPages_data();
    void protectedPages();
    void publicPages_data();
    void publicPages();
    void notFound_data();
    void notFound();
    void listingPagesAgreeWithAccount_data();
    void listingPagesAgreeWithAccount();
    void editPage_data();
    void editPage();
    void sameSeedGivesIdenticalBytes();
    void salesReportAgreesWithListing_data();
    void salesReportAgreesWithListing();
    void salesOfANewDayAreNewLines();
    void salesPeriods();

    void failStatus_data();
    void failStatus();
    void delayedAnswer();
    void delayedAnswerAfterClientLeft();
    void markupAtEndOfListing();
    void closedConnection_data();
    void closedConnection();
    void sessionExpires_data();
    void sessionExpires();
    void openMode();
    void failedEditPage();
    void redirectsAway();

    void bindsLoopbackOnly();
    void listenFailure();

    void commandLine_data();
    void commandLine();
    void programListensAndServes();
    void programServesSeveralAccounts();
    void programRejectsBadOptions_data();
    void programRejectsBadOptions();

private:
    // False when the market could not listen. Until this has been called in a test, m_market is
    // null and url(), get(), post() and the sign-in helpers must not be used.
    bool start(const Settings &settings = {});
    QUrl url(const QString &pathAndQuery) const;
    Reply get(const QString &pathAndQuery, const QByteArray &cookie = {});
    Reply post(const QString &path, const QByteArray &form);
    QByteArray signedIn(bool rememberMe = false);
    QByteArray signedInAs(const AccountSettings &account, bool rememberMe = false);
    QMap<QString, qint64> listingSalesByTitle(const QByteArray &cookie);

    std::unique_ptr<SampleMarket> m_market;
    // Made anew for each data row, so no connection kept open to an earlier market is used again
    // for a new one.
    std::unique_ptr<QNetworkAccessManager> m_nam;
};

void TestSampleMarket::init()
{
    m_nam = std::make_unique<QNetworkAccessManager>();
    // The jar is a child of the manager and goes away with it.
    m_nam->setCookieJar(new NoCookieJar(m_nam.get()));
}

void TestSampleMarket::cleanup()
{
    // The client goes first, so its open connections and replies are gone before the server they
    // talk to is destroyed.
    m_nam.reset();
    m_market.reset();
}

bool TestSampleMarket::start(const Settings &settings)
{
    // The new market is constructed before the assignment destroys the old one. The tests that
    // restart a market on the same sessions file reset m_market first, so the old one is gone
    // before the new one reads the file.
    m_market = std::make_unique<SampleMarket>(settings);
    // Port 0 lets the system pick a free port, so test runs side by side do not collide. The port
    // is read back through siteRootText().
    return m_market->listen(0);
}

// Joins plain text, so the argument must begin with a slash and may carry a query. The market must
// be listening, as the port is part of the root.
QUrl TestSampleMarket::url(const QString &pathAndQuery) const
{
    return QUrl(m_market->siteRootText() + pathAndQuery);
}

Reply TestSampleMarket::get(const QString &pathAndQuery, const QByteArray &cookie)
{
    return finish(m_nam->get(request(url(pathAndQuery), cookie)));
}

Reply TestSampleMarket::post(const QString &path, const QByteArray &form)
{
    // No cookie is sent along. The only form posted here is the sign-in, which needs no session.
    QNetworkRequest req = request(url(path), {});
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded"_ba);
    return finish(m_nam->post(req, form));
}

// The "name=value" pair to send back, or empty when signing in failed.
QByteArray TestSampleMarket::signedIn(bool rememberMe)
{
    // The settings come from the market and not from the test, so this signs in to the first
    // account even when a test gave a list of accounts.
    const Settings &s = m_market->settings();
    QByteArray form
        = "user=" + QUrl::toPercentEncoding(s.user) + "&password=" + QUrl::toPercentEncoding(s.password);
    if (rememberMe)
        form += "&remember_me=1";
    const Reply r = post(u"/signin"_s, form);
    // Success is told by the redirect, since a refused sign-in answers 200 with the form again.
    // From "session=TOKEN; Path=/; HttpOnly" the part before the first semicolon is what a browser
    // would send back.
    return r.status == 302 ? r.setCookie.split(';').constFirst() : QByteArray();
}

QByteArray TestSampleMarket::signedInAs(const AccountSettings &account, bool rememberMe)
{
    // Same rule as in signedIn(), but for an account of the caller's choice, which is what the
    // tests with several accounts need.
    const Reply r = post(u"/signin"_s, signInFields(account) + (rememberMe ? "&remember_me=1" : ""));
    return r.status == 302 ? r.setCookie.split(';').constFirst() : QByteArray();
}

// The sales counts of every work the listing pages show, read from the served pages, summed per title.
QMap<QString, qint64> TestSampleMarket::listingSalesByTitle(const QByteArray &cookie)
{
    // Follows the next links as a browser would and does not compute page addresses, so a broken
    // link shows up as missing sales.
    QMap<QString, qint64> sales;
    for (const QString &category : categories()) {
        QString address = u"/mybubble/"_s + category;
        // The bound ends the walk if next links ever form a loop.
        for (int pages = 0; !address.isEmpty() && pages < 1000; ++pages) {
            const ListingPage page = readListing(get(address, cookie).body);
            // An empty map stands for an unreadable page, so that a partial sum is not taken for a
            // result.
            if (!page.problem.isEmpty())
                return {};
            for (const Row &r : page.rows) {
                // Titles without sales are left out, which matches unitsByTitle(): a report has no
                // line for a work that was not sold.
                if (r.sales > 0)
                    sales[r.title] += r.sales;
            }
            address = page.next;
        }
    }
    return sales;
}

void TestSampleMarket::groupedCount_data()
{
    // The column type is checked against each value streamed into a row, and qint64 is a long
    // long. The numbers below therefore carry the LL suffix; a plain int would not be accepted.
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0LL << u"0"_s;
    QTest::newRow("one") << 1LL << u"1"_s;
    QTest::newRow("three digits") << 999LL << u"999"_s;
    QTest::newRow("first group") << 1000LL << u"1,000"_s;
    QTest::newRow("four nines") << 9999LL << u"9,999"_s;
    QTest::newRow("five digits") << 10000LL << u"10,000"_s;
    QTest::newRow("forty thousand") << 40000LL << u"40,000"_s;
    QTest::newRow("six digits") << 123456LL << u"123,456"_s;
    QTest::newRow("two groups") << 1234567LL << u"1,234,567"_s;
    // The sign stands before the grouping and does not count as a digit.
    QTest::newRow("negative") << -1234LL << u"-1,234"_s;
}

void TestSampleMarket::groupedCount()
{
    QFETCH(qint64, count);
    QFETCH(QString, text);
    // The qualified name is needed because inside the class the plain one finds the test slot of
    // the same name.
    QCOMPARE(samplemarket::groupedCount(count), text);
}

void TestSampleMarket::escaping_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("attribute");
    QTest::newRow("plain") << u"Sunset"_s << u"Sunset"_s << u"Sunset"_s;
    QTest::newRow("ampersand") << u"Tom & Jerry"_s << u"Tom &amp; Jerry"_s << u"Tom &amp; Jerry"_s;
    // A title that holds a reference as literal text must have its ampersand escaped again,
    // otherwise a browser would show a bare ampersand in its place.
    QTest::newRow("reference stays literal") << u"&amp;"_s << u"&amp;amp;"_s << u"&amp;amp;"_s;
    QTest::newRow("angle brackets") << u"<b>"_s << u"&lt;b&gt;"_s << u"&lt;b&gt;"_s;
    // Double quotes are escaped only for attributes, which the pages write in double quotes. The
    // apostrophe can stay as it is in both places.
    QTest::newRow("quotes") << u"\"Day\" 'Out'"_s << u"\"Day\" 'Out'"_s << u"&quot;Day&quot; 'Out'"_s;
    QTest::newRow("non-ASCII") << u"Caf\u00e9"_s << u"Caf\u00e9"_s << u"Caf\u00e9"_s;
}

void TestSampleMarket::escaping()
{
    QFETCH(QString, raw);
    QFETCH(QString, text);
    QFETCH(QString, attribute);
    QCOMPARE(escapeText(raw), text);
    QCOMPARE(escapeAttribute(raw), attribute);
}

void TestSampleMarket::slug_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("slug");
    QTest::newRow("words") << u"Sunset over the Bay"_s << u"sunset-over-the-bay"_s;
    // A run of separators gives one hyphen, so " & " does not become three. The apostrophe
    // vanishes without leaving a hyphen: "Jerry's" becomes "jerrys".
    QTest::newRow("punctuation runs") << u"Tom & Jerry's \"Day\" Out"_s << u"tom-jerrys-day-out"_s;
    QTest::newRow("edges") << u"  ?Why: not!  "_s << u"why-not"_s;
    QTest::newRow("accents dropped") << u"Caf\u00e9 \u00dcn\u00efcode"_s << u"cafe-unicode"_s;
    QTest::newRow("digits kept") << u"Calendar 2012"_s << u"calendar-2012"_s;
    QTest::newRow("slashes") << u"Up/Down\\Back"_s << u"up-down-back"_s;
    // When no character survives, the slug falls back to a fixed word, so that the address of a
    // work does not end in a bare hyphen.
    QTest::newRow("nothing left") << u"\u590f\u306e\u591c"_s << u"work"_s;
    QTest::newRow("empty") << QString() << u"work"_s;
    // Five words with their hyphens take 54 characters. The sixth would go past the limit of 60,
    // so it is dropped whole instead of being cut in the middle.
    QTest::newRow("long is cut at a word end")
        << u"aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee fffffffff gggggggggg"_s
        << u"aaaaaaaaaa-bbbbbbbbbb-cccccccccc-dddddddddd-eeeeeeeeee"_s;
    // With no hyphen to go back to, the cut is made at exactly 60 characters.
    QTest::newRow("long word is cut") << QString(70, u'x') << QString(60, u'x');
    // Here the limit falls right at the hyphen, so the last whole word must be kept although the
    // text was too long.
    QTest::newRow("cut right before a word") << QString(60, u'x') + u" y" << QString(60, u'x');
}

void TestSampleMarket::slug()
{
    QFETCH(QString, title);
    QFETCH(QString, slug);
    QCOMPARE(slugFromTitle(title), slug);
}

void TestSampleMarket::accountInvariants_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<CountMap>("works");
    QTest::addColumn<int>("perPage");
    // Kept apart from the requested size because generation raises a size below one to one, as the
    // row with 0 shows.
    QTest::addColumn<int>("expectedPerPage");
    QTest::newRow("defaults") << 1u << defaultWorksPerCategory() << 25 << 25;
    QTest::newRow("another seed") << 987654321u << defaultWorksPerCategory() << 25 << 25;
    QTest::newRow("largest seed") << 0xFFFFFFFFu << defaultWorksPerCategory() << 25 << 25;
    QTest::newRow("no works") << 1u << CountMap {} << 25 << 25;
    QTest::newRow("one work each") << 5u
                                   << CountMap {{u"art"_s, 1}, {u"clothing"_s, 1}, {u"calendars"_s, 1},
                                          {u"writing"_s, 1}}
                                   << 25 << 25;
    // With 25 works per page these counts give 1, 2, 2 and 3 pages, so both a page that is just
    // full and a page with a single work on it are covered.
    QTest::newRow("page boundaries") << 3u
                                     << CountMap {{u"art"_s, 25}, {u"clothing"_s, 26}, {u"calendars"_s, 50},
                                            {u"writing"_s, 51}}
                                     << 25 << 25;
    QTest::newRow("one per page") << 9u << CountMap {{u"art"_s, 7}, {u"writing"_s, 3}} << 1 << 1;
    QTest::newRow("page size below one") << 9u << CountMap {{u"art"_s, 4}} << 0 << 1;
    QTest::newRow("negative count") << 9u << CountMap {{u"art"_s, -4}, {u"writing"_s, 2}} << 25 << 25;
    QTest::newRow("large") << 11u << CountMap {{u"art"_s, 3000}, {u"writing"_s, 700}} << 100 << 100;
}

// Works on generated accounts alone, without a server, and checks the rules that the page tests
// build on: unique ids, page numbers that follow from the position, and totals that can be
// recomputed from the works.
void TestSampleMarket::accountInvariants()
{
    QFETCH(quint32, seed);
    QFETCH(CountMap, works);
    QFETCH(int, perPage);
    QFETCH(int, expectedPerPage);
    static const QRegularExpression slugShape(u"^[a-z0-9]+(-[a-z0-9]+)*$"_s);

    const Account account = Account::generate(seed, works, perPage);
    QCOMPARE(account.worksPerPage(), expectedPerPage);
    // Shared by all categories, because a work is looked up by its id alone and the same id in two
    // categories would be ambiguous.
    QSet<qint64> ids;
    for (const QString &category : categories()) {
        const QList<Work> list = account.works(category);
        // A negative count gives no works, and a category missing from the map reads as 0.
        const int expectedCount = qMax(0, works.value(category));
        QCOMPARE(list.size(), expectedCount);
        // Rounds up and gives at least one page: 26 works at 25 per page make (26 + 24) / 25 = 2,
        // and no works still make 1, since an empty category has a page to show.
        QCOMPARE(
            account.pageCount(category), qMax(1, (expectedCount + expectedPerPage - 1) / expectedPerPage));
        Totals sum;
        for (qsizetype i = 0; i < list.size(); ++i) {
            const Work &w = list.at(i);
            QVERIFY2(!ids.contains(w.id), qPrintable(QString::number(w.id)));
            ids.insert(w.id);
            QCOMPARE(w.category, category);
            // Pages count from 1: at 25 per page the work at index 24 is on page 1 and the one at
            // index 25 on page 2.
            QCOMPARE(w.page, int(i / expectedPerPage) + 1);
            QVERIFY2(slugShape.match(w.slug).hasMatch(), qPrintable(w.slug));
            QCOMPARE(w.editPath(), u"/works/%1-%2/edit"_s.arg(w.id).arg(w.slug));
            QCOMPARE(w.publicPath(), u"/works/%1-%2"_s.arg(w.id).arg(w.slug));
            QVERIFY(!w.title.isEmpty());
            QVERIFY(w.sales >= 0 && w.comments >= 0 && w.favoritings >= 0 && w.views >= 0);
            if (!w.hasViewsLine)
                QCOMPARE(w.views, 0); // else the totals could not be read off the rows
            // The plain form of the comments line knows only the plural word, so a work with
            // exactly one comment has to use the link form.
            if (!w.commentsAsLink)
                QVERIFY(w.comments != 1);
            // Privacy has two sources. A piece of writing is private when it is unpublished and
            // has no availability text, while in the other categories an empty availability text
            // is what makes a work private. Only writing carries a body.
            if (category == u"writing") {
                QVERIFY(w.availability.isEmpty());
                QCOMPARE(w.isPrivate(), w.unpublished);
                QVERIFY2(w.body.contains(u'\n'), qPrintable(w.body));
            } else {
                QVERIFY(!w.unpublished);
                QVERIFY(w.body.isEmpty());
                QCOMPARE(w.isPrivate(), w.availability.isEmpty());
            }
            // An HTML parser drops a newline that directly follows the opening textarea tag, so a
            // text starting with one would not come back from the edit page as it was.
            QVERIFY(!w.body.startsWith(u'\n') && !w.description.startsWith(u'\n'));
            const std::optional<Work> byId = account.work(w.id);
            QVERIFY(byId);
            QCOMPARE(byId->editPath(), w.editPath());
            ++sum.total;
            // The conditional picks which of the two counters is raised, so each work lands in
            // exactly one of them.
            ++(w.isPrivate() ? sum.privateCount : sum.publicCount);
            sum.views += w.views;
        }
        const Totals t = account.totals(category);
        QCOMPARE(t.total, sum.total);
        QCOMPARE(t.publicCount, sum.publicCount);
        QCOMPARE(t.privateCount, sum.privateCount);
        QCOMPARE(t.views, sum.views);
        qsizetype onPages = 0;
        for (int p = 1; p <= account.pageCount(category); ++p) {
            const QList<Work> page = account.worksOnPage(category, p);
            // Only the last page may hold fewer works than the page size.
            QVERIFY(p == account.pageCount(category) || page.size() == expectedPerPage);
            for (const Work &w : page)
                QCOMPARE(w.page, p);
            onPages += page.size();
        }
        QCOMPARE(onPages, list.size());
        // A page past the last one is an empty list, not an error.
        QVERIFY(account.worksOnPage(category, account.pageCount(category) + 1).isEmpty());
    }
    // No work may have the id 0, since the faults that name a work by id use 0 for "none".
    QVERIFY(!account.work(0));
    QVERIFY(account.works(u"sculpture"_s).isEmpty());
}

// The default account is meant to contain the cases that are hard for a reader of the site. This
// test pins them down, so a change to the generator cannot quietly drop one and leave the tests
// that rely on it with nothing to check.
void TestSampleMarket::defaultAccountHoldsTheHardCases()
{
    const Account account = Account::generate(Settings().seed, Settings().worksPerCategory);
    const QList<Work> all = allWorks(account);
    const auto any = [&](const std::function<bool(const Work &)> &p) {
        return std::any_of(all.cbegin(), all.cend(), p);
    };

    for (const QString &needle :
        {u"&"_s, u"'"_s, u"\""_s, u":"_s, u"?"_s, u"*"_s, u"/"_s, u"\\"_s, u"<"_s, u">"_s, u"&amp;"_s})
        QVERIFY2(any([&](const Work &w) { return w.title.contains(needle); }), qPrintable(needle));
    QVERIFY(any([](const Work &w) {
        return std::any_of(
            w.title.cbegin(), w.title.cend(), [](QChar c) { return c.unicode() > 0x7f && c.isLetter(); });
    }));
    QVERIFY(any([](const Work &w) { return w.title.size() > 300; }));
    QVERIFY(any([](const Work &w) { return w.slug == u"work"; }));
    for (const QString &category : categories()) {
        // Each category has to hold the same title twice, so that code which identifies a work by
        // its title alone gets caught.
        QSet<QString> seen;
        bool twice = false;
        for (const Work &w : account.works(category)) {
            twice = twice || seen.contains(w.title);
            seen.insert(w.title);
        }
        QVERIFY2(twice, qPrintable(category));
    }
    // Values around the points where the written form changes: 9,999 and 10,000 differ in their
    // number of digits, while 0 and 1 decide between the plural and the singular word. It is
    // enough that one of the four counts of one work has the value.
    for (const qint64 n : {0LL, 1LL, 9999LL, 10000LL, 40000LL}) {
        QVERIFY2(any([n](const Work &w) {
            return w.sales == n || w.comments == n || w.favoritings == n || w.views == n;
        }),
            qPrintable(QString::number(n)));
    }
    QVERIFY(
        any([](const Work &w) { return w.sales == 1; }) && any([](const Work &w) { return w.sales > 1; }));
    QVERIFY(any([](const Work &w) { return w.views == 1 && w.hasViewsLine; }));
    QVERIFY(any([](const Work &w) { return w.comments == 1; }));
    QVERIFY(any([](const Work &w) { return w.commentsAsLink; })
        && any([](const Work &w) { return !w.commentsAsLink; }));
    QVERIFY(any([](const Work &w) { return !w.hasViewsLine; }));
    QVERIFY(any([](const Work &w) { return w.category != u"writing" && w.isPrivate(); }));
    QVERIFY(any([](const Work &w) { return w.unpublished; }));
    QVERIFY(any([](const Work &w) { return w.category == u"writing" && !w.unpublished; }));
    QVERIFY(any([](const Work &w) { return w.availability == u"Available on 1 product"; }));
    QVERIFY(any([](const Work &w) { return w.body.contains(u'&') || w.body.contains(u'<'); }));
    QVERIFY(any([](const Work &w) { return w.description.isEmpty(); })
        && any([](const Work &w) { return !w.description.isEmpty(); }));
    // Several pages are needed to test next links. Calendars are exempt because they fit on one
    // page, which the "calendars page 2" row of notFound_data() relies on.
    for (const QString &category : categories())
        QVERIFY2(account.pageCount(category) > 1 || category == u"calendars", qPrintable(category));
}

// Compares the rendered pages and not only the works, so anything in the output that depended on
// time or on memory order would show as well.
void TestSampleMarket::sameSeedSameAccount()
{
    const CountMap works = defaultWorksPerCategory();
    const Account a = Account::generate(42, works);
    const Account b = Account::generate(42, works);
    const Account other = Account::generate(43, works);
    // Becomes true if any page differs for another seed. Without it, a generator that ignored the
    // seed would pass.
    bool differs = false;
    for (const QString &category : categories()) {
        for (int p = 1; p <= a.pageCount(category); ++p) {
            QCOMPARE(listingPage(a, category, p), listingPage(b, category, p));
            differs = differs || listingPage(a, category, p) != listingPage(other, category, p);
        }
    }
    QVERIFY(differs);
    // Another category's count leaves a category's works as they were, apart from their ids.
    CountMap moreArt = works;
    // Fewer art works shift the ids of the categories behind them, so only the titles are
    // compared.
    moreArt[u"art"_s] = 3;
    const QList<Work> writing = Account::generate(42, moreArt).works(u"writing"_s);
    for (qsizetype i = 0; i < writing.size(); ++i)
        QCOMPARE(writing.at(i).title, a.works(u"writing"_s).at(i).title);
}

void TestSampleMarket::daysGoBy_data()
{
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("category");
    for (int day : {1, 2, 7}) {
        for (const QString &category : categories())
            QTest::newRow(qPrintable(u"day %1, %2"_s.arg(day).arg(category))) << day << category;
    }
}

// Compares one day with the day before it. Per category a day adds one public work at the end,
// hides one that was public, and lets public works gain counts.
void TestSampleMarket::daysGoBy()
{
    QFETCH(int, day);
    QFETCH(QString, category);
    const Settings s;
    const Account before = Account::generate(s.seed, s.worksPerCategory, s.worksPerPage, day - 1);
    const Account after = Account::generate(s.seed, s.worksPerCategory, s.worksPerPage, day);
    const QList<Work> then = before.works(category);
    const QList<Work> now = after.works(category);
    QCOMPARE(now.size(), then.size() + 1);

    // The works of the day before keep their place, title and address; only public works gain.
    qint64 gained = 0;
    int hidden = 0;
    // Walks the two days by index, which works because the new work is appended and the old ones
    // keep their places.
    for (qsizetype i = 0; i < then.size(); ++i) {
        const Work &a = then.at(i);
        const Work &b = now.at(i);
        QCOMPARE(b.id, a.id);
        QCOMPARE(b.title, a.title);
        QCOMPARE(b.editPath(), a.editPath());
        QCOMPARE(b.page, a.page);
        QVERIFY(b.views >= a.views && b.sales >= a.sales && b.favoritings >= a.favoritings
            && b.comments >= a.comments);
        // A private work cannot be visited or bought, so its views and sales stand still, and it
        // does not become public again.
        if (a.isPrivate()) {
            QVERIFY(b.isPrivate());
            QCOMPARE(b.views, a.views);
            QCOMPARE(b.sales, a.sales);
        }
        if (!a.hasViewsLine)
            QCOMPARE(b.views, 0);
        if (b.comments == 1)
            QVERIFY(b.commentsAsLink);
        // Adds 1 for a work that was public the day before and is private now. Exactly one is
        // expected over the whole category.
        hidden += !a.isPrivate() && b.isPrivate();
        gained += (b.views - a.views) + (b.sales - a.sales) + (b.favoritings - a.favoritings);
    }
    QCOMPARE(hidden, 1);
    QVERIFY(gained > 0);

    // The new work comes last, public, with an id no other work of the account has.
    const Work &added = now.constLast();
    QVERIFY(!added.isPrivate());
    QCOMPARE(added.category, category);
    QCOMPARE(added.page, after.pageCount(category));
    // The new id must be higher than those of all categories, not just its own, or it could
    // collide with a work listed elsewhere.
    for (const Work &w : allWorks(before))
        QVERIFY(w.id < added.id);
    QCOMPARE(after.work(added.id)->title, added.title);
    QCOMPARE(after.totals(category).total, before.totals(category).total + 1);
    // One work was hidden and the new one is public, so the private count rises by one and the
    // public count stays the same.
    QCOMPARE(after.totals(category).privateCount, before.totals(category).privateCount + 1);
}

void TestSampleMarket::sameDaySameAccount()
{
    const Settings s;
    const Account a = Account::generate(s.seed, s.worksPerCategory, s.worksPerPage, 5);
    const Account b = Account::generate(s.seed, s.worksPerCategory, s.worksPerPage, 5);
    // Leaves the day out, to show that the default is the same as day 0.
    const Account first = Account::generate(s.seed, s.worksPerCategory, s.worksPerPage);
    const Account zero = Account::generate(s.seed, s.worksPerCategory, s.worksPerPage, 0);
    for (const QString &category : categories()) {
        for (int p = 1; p <= a.pageCount(category); ++p)
            QCOMPARE(listingPage(a, category, p), listingPage(b, category, p));
        for (int p = 1; p <= first.pageCount(category); ++p)
            QCOMPARE(listingPage(zero, category, p), listingPage(first, category, p));
    }
    // A category without works gets none as the days go by.
    const Account empty = Account::generate(s.seed, {{u"art"_s, 0}}, 25, 3);
    QVERIFY(empty.works(u"art"_s).isEmpty());
    QVERIFY(empty.works(u"writing"_s).isEmpty());
}

void TestSampleMarket::dayOnARunningMarket()
{
    QVERIFY(start());
    const QByteArray cookie = signedIn();
    QVERIFY(!cookie.isEmpty());
    // Page 3 is the last art page of day 0, as the row for page 4 in notFound_data() shows.
    const Reply dayZero = get(u"/mybubble/art?page=3"_s, cookie);
    QCOMPARE(dayZero.status, 200);
    m_market->setDay(1);
    QCOMPARE(m_market->settings().day, 1);
    const Settings s;
    const Account later = Account::generate(s.seed, s.worksPerCategory, s.worksPerPage, 1);
    // Still signed in; the page shows the day's account.
    const Reply dayOne = get(u"/mybubble/art?page=3"_s, cookie);
    QCOMPARE(dayOne.status, 200);
    // Compared with an account generated apart from the market, so moving to a day while running
    // must give the same result as starting on that day.
    QCOMPARE(dayOne.body, listingPage(later, u"art"_s, 3));
    QVERIFY(dayOne.body != dayZero.body);
    const Work added = later.works(u"art"_s).constLast();
    // The work of the new day can be opened at once with the session from before the change.
    QCOMPARE(get(added.editPath(), cookie).status, 200);
}

// User and password hold markup characters because the form prints the demo credentials on the
// page, where they have to appear escaped.
void TestSampleMarket::signInForm()
{
    Settings s;
    s.user = u"ann <a>"_s;
    s.password = u"p&ss"_s;
    QVERIFY(start(s));
    const Reply r = get(u"/signin"_s);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.contentType, "text/html; charset=utf-8"_ba);
    for (const QByteArray &piece : {"name=\"user\""_ba, "name=\"password\""_ba, "type=\"password\""_ba,
             "name=\"remember_me\" type=\"checkbox\""_ba, "action=\"/signin\" method=\"post\""_ba,
             "<code>ann &lt;a&gt;</code>"_ba, "<code>p&amp;ss</code>"_ba, "Remember me"_ba})
        QVERIFY2(r.body.contains(piece), piece.constData());
    QVERIFY(!r.body.contains("Wrong user name or password"));
    QVERIFY(r.body.startsWith("<!DOCTYPE html>\n"));
    QVERIFY(r.body.contains("<meta charset=\"utf-8\">"));
}

void TestSampleMarket::signIn_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right") << u"demo"_s << u"demo"_s << "user=demo&password=demo"_ba << true;
    QTest::newRow("fields in another order")
        << u"demo"_s << u"demo"_s << "password=demo&user=demo"_ba << true;
    // The decoded values are "the artist" and "a+b c": a plus stands for a space and only %2B for
    // a real plus.
    QTest::newRow("plus is a space, %2B a plus")
        << u"the artist"_s << u"a+b c"_s << "user=the+artist&password=a%2Bb+c"_ba << true;
    // The plus is sent unencoded and arrives as a space, so "a b" is compared with "a+b" and
    // refused.
    QTest::newRow("plus is not a plus") << u"demo"_s << u"a+b"_s << "user=demo&password=a+b"_ba << false;
    QTest::newRow("UTF-8") << u"J\u00fcrgen"_s << u"\u00e9t\u00e9"_s
                           << "user=J%C3%BCrgen&password=%C3%A9t%C3%A9"_ba << true;
    QTest::newRow("wrong password") << u"demo"_s << u"demo"_s << "user=demo&password=dem"_ba << false;
    // The plus at the end decodes to a space. Input is not trimmed, so the password no longer
    // matches.
    QTest::newRow("trailing space") << u"demo"_s << u"demo"_s << "user=demo&password=demo+"_ba << false;
    QTest::newRow("wrong user") << u"demo"_s << u"demo"_s << "user=Demo&password=demo"_ba << false;
    QTest::newRow("no password") << u"demo"_s << u"demo"_s << "user=demo"_ba << false;
    QTest::newRow("empty body") << u"demo"_s << u"demo"_s << QByteArray() << false;
}

void TestSampleMarket::signIn()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, form);
    QFETCH(bool, accepted);
    Settings s;
    s.user = user;
    s.password = password;
    QVERIFY(start(s));

    const Reply r = post(u"/signin"_s, form);
    // A refusal is the form again with status 200 and a message, and it sets no cookie.
    if (!accepted) {
        QCOMPARE(r.status, 200);
        QVERIFY(r.body.contains("<p class=\"error\">Wrong user name or password</p>"));
        QVERIFY(r.body.contains("name=\"password\""));
        QVERIFY(r.setCookie.isEmpty());
        return;
    }
    QCOMPARE(r.status, 302);
    QCOMPARE(r.location, "/mybubble"_ba);
    // The token is sixteen hex digits, a hyphen and a decimal number. As the pattern covers the
    // whole header, it also shows that a sign-in without "Remember me" sets no Max-Age.
    static const QRegularExpression cookieShape(u"^session=[0-9a-f]{16}-\\d+; Path=/; HttpOnly$"_s);
    QVERIFY2(cookieShape.match(QString::fromLatin1(r.setCookie)).hasMatch(), r.setCookie.constData());

    // The redirect's target opens with the new cookie, and not without it.
    const QByteArray cookie = r.setCookie.split(';').constFirst();
    QCOMPARE(get(u"/mybubble"_s, cookie).status, 200);
    QCOMPARE(get(u"/mybubble"_s).status, 302);
}

void TestSampleMarket::rememberMe_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<bool>("persistent");
    QTest::newRow("not ticked") << QByteArray() << false;
    QTest::newRow("ticked") << "&remember_me=1"_ba << true;
    QTest::newRow("ticked, another value") << "&remember_me=on"_ba << true;
    // The value decides, not the mere presence of the field: "0" counts as not ticked, while "on",
    // which browsers send for a checkbox without a value, counts as ticked.
    QTest::newRow("unticked value") << "&remember_me=0"_ba << false;
}

void TestSampleMarket::rememberMe()
{
    QFETCH(QByteArray, extra);
    QFETCH(bool, persistent);
    QVERIFY(start());
    const Reply r = post(u"/signin"_s, "user=demo&password=demo" + extra);
    QCOMPARE(r.status, 302);
    // 30 days of 24 hours at 3600 seconds are 2,592,000, the value of kRememberMeSeconds.
    QCOMPARE(r.setCookie.contains("; Max-Age=2592000"), persistent);
    const QList<QNetworkCookie> cookies = QNetworkCookie::parseCookies(r.setCookie);
    QCOMPARE(cookies.size(), 1);
    const QNetworkCookie &c = cookies.constFirst();
    QCOMPARE(c.name(), "session"_ba);
    QCOMPARE(c.path(), u"/"_s);
    QVERIFY(c.isHttpOnly());
    // Without an expiry it is a cookie for the browser's run only, which Qt calls a session
    // cookie.
    QCOMPARE(c.isSessionCookie(), !persistent);
    if (persistent) {
        const qint64 seconds = QDateTime::currentDateTimeUtc().secsTo(c.expirationDate());
        // Parsing turns Max-Age into a point in time, and a moment passes before it is compared
        // with the clock. The rest is therefore at most 30 days and may be a little less; the
        // lower bound of 29 days leaves ample room.
        QVERIFY2(seconds > 29 * 24 * 3600 && seconds <= 30 * 24 * 3600, qPrintable(QString::number(seconds)));
    }
}

void TestSampleMarket::rememberedSessionsOutliveTheMarket()
{
    QTemporaryDir dir;
    Settings s;
    s.sessionsFile = dir.filePath(u"sessions"_s);
    QVERIFY(start(s));
    const QByteArray remembered = signedIn(true);
    const QByteArray forNow = signedIn(false);
    QVERIFY(!remembered.isEmpty() && !forNow.isEmpty());
    QVERIFY2(m_market->sessionsError().isEmpty(), qPrintable(m_market->sessionsError()));
    // Neither the group nor others may read the file, because a token in it is enough to be signed
    // in.
    QCOMPARE(QFile(s.sessionsFile).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
        QFileDevice::Permissions());

    // The market started again: the remembered sign-in holds, the one for the browser's run only does not.
    m_market.reset();
    QVERIFY(start(s));
    QCOMPARE(get(u"/mybubble"_s, remembered).status, 200);
    QCOMPARE(get(u"/mybubble"_s, forNow).status, 302);
    const QByteArray next = signedIn(true);
    // Markets with the same settings hand out the same first token, as
    // sameSeedGivesIdenticalBytes() shows. One that has loaded sessions must not give out a token
    // that is already in use.
    QVERIFY(!next.isEmpty() && next != remembered);
    QCOMPARE(get(u"/mybubble"_s, next).status, 200);

    // Without the file a market knows no sign-in of another.
    m_market.reset();
    QVERIFY(start());
    QCOMPARE(get(u"/mybubble"_s, remembered).status, 302);

    // A session that has ended, and lines that are no session, are left out.
    m_market.reset();
    QFile file(s.sessionsFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray ended = "00000000000000aa-7";
    const QByteArray good = "00000000000000bb-8";
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Each valid line is a token, a space and the end in seconds since the epoch. Written here are
    // one that ended ten seconds ago, a line of words, one good for another hour, and one whose
    // token has a letter too many. Only the third may be loaded, and the bad lines must not stop
    // the reading.
    file.write(ended + ' ' + QByteArray::number(now - 10) + "\nnot a session\n" + good + ' '
        + QByteArray::number(now + 3600) + "\n" + good + "x 99999999999\n");
    file.close();
    QVERIFY(start(s));
    QCOMPARE(get(u"/mybubble"_s, "session=" + ended).status, 302);
    QCOMPARE(get(u"/mybubble"_s, "session=" + good).status, 200);
    // A token with something added to it is unknown, so the comparison must cover the whole text.
    QCOMPARE(get(u"/mybubble"_s, "session=" + good + 'x').status, 302);
}

void TestSampleMarket::severalAccounts()
{
    // One account by default, as it always was: its pages say nothing of others.
    QVERIFY(start());
    QCOMPARE(m_market->accountCount(), 1);
    QCOMPARE(m_market->settings().accounts, QList<AccountSettings>({{u"demo"_s, u"demo"_s, 1}}));
    const QByteArray form = get(u"/signin"_s).body;
    QVERIFY(form.contains(
        "<p class=\"demo\">Demo account: user name <code>demo</code>, password <code>demo</code></p>\n"));
    // With a single account the home page is the one made without arguments and names no user;
    // with several it says who is signed in, as accountPages() checks.
    QCOMPARE(get(u"/mybubble"_s, signedIn()).body, accountHomePage());
    QVERIFY(!accountHomePage().contains("Signed in as"));
    QCOMPARE(m_market->account().works(u"art"_s).constFirst().id, 1001);

    // Two: each its own works from its own seed, with ids of its own; the first one's are the default
    // account's, and the first account is the one of `user`, `password` and `seed`.
    m_market.reset();
    const Settings s = twoAccounts();
    QVERIFY(start(s));
    QCOMPARE(m_market->accountCount(), 2);
    QCOMPARE(m_market->settings().accounts, s.accounts);
    QCOMPARE(m_market->settings().user, u"demo"_s);
    QCOMPARE(m_market->settings().seed, 1u);
    const Account one = Account::generate(1, s.worksPerCategory);
    // The second account starts counting at firstWorkId(1), so a direct generation has to be given
    // that start to yield the same pages.
    const Account two = Account::generate(2, s.worksPerCategory, 25, 0, firstWorkId(1));
    QStringList firstTitles, secondTitles;
    for (const QString &category : categories()) {
        for (int p = 1; p <= one.pageCount(category); ++p)
            QCOMPARE(listingPage(m_market->account(0), category, p), listingPage(one, category, p));
        for (int p = 1; p <= two.pageCount(category); ++p)
            QCOMPARE(listingPage(m_market->account(1), category, p), listingPage(two, category, p));
    }
    QSet<qint64> firstIds;
    for (const Work &w : allWorks(m_market->account(0))) {
        firstIds.insert(w.id);
        firstTitles.append(w.title);
    }
    for (const Work &w : allWorks(m_market->account(1))) {
        QVERIFY2(!firstIds.contains(w.id), qPrintable(QString::number(w.id)));
        // Each account has a range of ids to itself, from its own first id up to but not including
        // that of the next. This lets public pages and thumbnails find a work without knowing the
        // account.
        QVERIFY(w.id >= firstWorkId(1) && w.id < firstWorkId(2));
        secondTitles.append(w.title);
    }
    QVERIFY(firstTitles != secondTitles);
    const QByteArray demoLine = "<p class=\"demo\">Demo accounts: user name <code>demo</code>, password "
                                "<code>demo</code>; user name <code>second</code>, password "
                                "<code>second</code></p>\n";
    QVERIFY2(get(u"/signin"_s).body.contains(demoLine), get(u"/signin"_s).body.constData());

    // Every account moves on with the day.
    m_market->setDay(2);
    const Account later = Account::generate(2, s.worksPerCategory, 25, 2, firstWorkId(1));
    // The expected account is generated for day 2 with the same first id, so moving the day must
    // keep the ids in the range of their account.
    QCOMPARE(m_market->account(1).works(u"art"_s).size(), later.works(u"art"_s).size());
    QCOMPARE(listingPage(m_market->account(1), u"art"_s, 3), listingPage(later, u"art"_s, 3));
    QCOMPARE(listingPage(m_market->account(0), u"art"_s, 3),
        listingPage(Account::generate(1, s.worksPerCategory, 25, 2), u"art"_s, 3));
}

void TestSampleMarket::accountPages_data()
{
    QTest::addColumn<int>("account");
    QTest::newRow("first account") << 0;
    QTest::newRow("second account") << 1;
}

void TestSampleMarket::accountPages()
{
    QFETCH(int, account);
    const Settings s = twoAccounts();
    QVERIFY(start(s));
    // Swaps the two indexes: 0 becomes 1 and 1 becomes 0.
    const int other = 1 - account;
    const AccountSettings &who = s.accounts.at(account);
    // A user name with the other account's password signs in to none.
    const Reply wrong = post(
        u"/signin"_s, "user=" + who.user.toUtf8() + "&password=" + s.accounts.at(other).password.toUtf8());
    QVERIFY(wrong.body.contains("Wrong user name or password"));
    QVERIFY(wrong.setCookie.isEmpty());
    const QByteArray cookie = signedInAs(who);
    QVERIFY(!cookie.isEmpty());

    // The pages answer for the account signed in, never for the other one.
    const Account &mine = m_market->account(account);
    const Account &theirs = m_market->account(other);
    QVERIFY(get(u"/mybubble"_s, cookie)
                .body.contains(QByteArray("Signed in as <b>" + who.user.toUtf8() + "</b>")));
    for (const QString &category : categories()) {
        for (int p = 1; p <= mine.pageCount(category); ++p) {
            const Reply r = get(listingPath(category, p), cookie);
            QCOMPARE(r.status, 200);
            QCOMPARE(r.body, listingPage(mine, category, p));
            // Shows that the two accounts really differ on this page. Without it, the equality
            // above could not tell whose page was served.
            QVERIFY(r.body != listingPage(theirs, category, p));
        }
    }
    const Work own = mine.works(u"writing"_s).at(3);
    const Work foreign = theirs.works(u"writing"_s).at(3);
    QCOMPARE(get(own.editPath(), cookie).body, samplemarket::editPage(own));
    // A work of another account is answered as if it did not exist, with 404 and not with a
    // refusal.
    QCOMPARE(get(foreign.editPath(), cookie).status, 404);
    // Public pages and thumbnails are anybody's.
    QCOMPARE(get(foreign.publicPath(), cookie).body, publicPage(foreign));
    QCOMPARE(get(foreign.publicPath()).status, 200);
    QCOMPARE(get(foreign.thumbPath()).status, 200);

    const Reply report = get(u"/sales/report.csv"_s, cookie);
    QCOMPARE(report.status, 200);
    // Two invalid dates mean a period open at both ends, which is what the address without a query
    // asks for.
    QCOMPARE(report.body, salesReportCsv(m_market->salesLines(account), {}, {}));
    QVERIFY(report.body != salesReportCsv(m_market->salesLines(other), {}, {}));
    QCOMPARE(get(u"/sales"_s, cookie).body, salesPage(m_market->salesLines(account), {}, {}));
}

void TestSampleMarket::sessionsOfTwoAccounts()
{
    const Settings s = twoAccounts();
    QVERIFY(start(s));
    const QByteArray first = signedInAs(s.accounts.at(0));
    const QByteArray second = signedInAs(s.accounts.at(1));
    QVERIFY(!first.isEmpty() && !second.isEmpty() && first != second);
    // Signing in to the second account leaves the first one signed in, each with its own pages.
    const QByteArray firstArt = listingPage(m_market->account(0), u"art"_s, 1);
    const QByteArray secondArt = listingPage(m_market->account(1), u"art"_s, 1);
    QCOMPARE(get(u"/mybubble/art"_s, first).body, firstArt);
    QCOMPARE(get(u"/mybubble/art"_s, second).body, secondArt);
    QCOMPARE(get(u"/mybubble/art"_s, first).body, firstArt);
    // Without a session, or with one the market never gave, it is the sign-in page.
    QCOMPARE(get(u"/mybubble/art"_s).location, "/signin"_ba);
    // The token has the right shape but was not handed out, so it gets the same treatment as no
    // cookie.
    QCOMPARE(get(u"/mybubble/art"_s, "session=0000000000000000-9").location, "/signin"_ba);

    // Open, a page without a session is the first account's; a session still gets its own.
    m_market->faults().openMode = true;
    QCOMPARE(get(u"/mybubble/art"_s).body, firstArt);
    QCOMPARE(get(u"/mybubble/art"_s, second).body, secondArt);
    m_market->faults().openMode = false;

    // A session good for two pages is gone after them, whichever account it belongs to.
    m_market->faults().sessionExpiresAfterPages = 2;
    // A new session, so its page count starts at 0. The first two pages are served and the third
    // request signs it out.
    const QByteArray brief = signedInAs(s.accounts.at(1));
    QCOMPARE(get(u"/mybubble/art"_s, brief).body, secondArt);
    QCOMPARE(get(u"/mybubble/art"_s, brief).status, 200);
    QCOMPARE(get(u"/mybubble/art"_s, brief).status, 302);
}

void TestSampleMarket::rememberedSessionsKeepTheirAccount()
{
    QTemporaryDir dir;
    Settings s = twoAccounts();
    // The user name has a space and a letter outside ASCII, so the sessions file must keep the two
    // apart from its own separators and encoding.
    s.accounts.append({u"J\u00fcrgen Mayer"_s, u"third"_s, 3});
    s.sessionsFile = dir.filePath(u"sessions"_s);
    QVERIFY(start(s));
    const QByteArray first = signedInAs(s.accounts.at(0), true);
    const QByteArray third = signedInAs(s.accounts.at(2), true);
    QVERIFY(!first.isEmpty() && !third.isEmpty());
    QVERIFY2(m_market->sessionsError().isEmpty(), qPrintable(m_market->sessionsError()));

    // Started again, each remembered sign-in is its own account's.
    m_market.reset();
    QVERIFY(start(s));
    QCOMPARE(get(u"/mybubble/art"_s, first).body, listingPage(m_market->account(0), u"art"_s, 1));
    QCOMPARE(get(u"/mybubble/art"_s, third).body, listingPage(m_market->account(2), u"art"_s, 1));

    // A market without that user knows none of its sign-ins; the first account's hold as they did
    // for a market of one account.
    m_market.reset();
    // Default settings: one account with the same user name as the first of the three. Its
    // remembered session still fits, while the third user is unknown here and that session is
    // dropped.
    Settings one;
    one.sessionsFile = s.sessionsFile;
    QVERIFY(start(one));
    QCOMPARE(get(u"/mybubble"_s, first).status, 200);
    QCOMPARE(get(u"/mybubble"_s, third).status, 302);
}

void TestSampleMarket::faultsHoldForEveryAccount()
{
    const Settings s = twoAccounts();
    QVERIFY(start(s));
    const QByteArray first = signedInAs(s.accounts.at(0));
    const QByteArray second = signedInAs(s.accounts.at(1));
    // A reference into the running market, so each assignment takes effect with the next request.
    Faults &f = m_market->faults();
    f.failCategory = u"art"_s;
    f.failPage = 2;
    f.failStatus = 503;
    QCOMPARE(get(u"/mybubble/art?page=2"_s, first).status, 503);
    QCOMPARE(get(u"/mybubble/art?page=2"_s, second).status, 503);
    QCOMPARE(get(u"/mybubble/art"_s, second).status, 200);
    // A status of 0 turns the fault off even though the category and page are still set.
    f.failStatus = 0;
    f.closeCategory = u"writing"_s;
    f.closePage = 0;
    QCOMPARE(get(u"/mybubble/writing"_s, second).status, 0);
    f.closeCategory.clear();
    // A work's fault is that work's, in whichever account it is.
    const Work w = m_market->account(1).works(u"writing"_s).at(1);
    // Work ids are unique across accounts, so the fault meets only this one; the work at the same
    // position in the first account still opens.
    f.failEditWork = w.id;
    QCOMPARE(get(w.editPath(), second).status, 500);
    QCOMPARE(get(m_market->account(0).works(u"writing"_s).at(1).editPath(), first).status, 200);
}

void TestSampleMarket::protectedPages_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("account home") << u"/mybubble"_s;
    QTest::newRow("account home, slash") << u"/mybubble/"_s;
    QTest::newRow("art") << u"/mybubble/art"_s;
    QTest::newRow("clothing, page 2") << u"/mybubble/clothing?page=2"_s;
    QTest::newRow("calendars") << u"/mybubble/calendars"_s;
    QTest::newRow("writing") << u"/mybubble/writing?page=1"_s;
    QTest::newRow("sales") << u"/sales?from=2026-01-01"_s;
    // The address is written out because the data table is filled before a market exists. The test
    // first checks that the default account really has this work.
    QTest::newRow("edit page") << u"/works/1001-tom-jerrys-day-out/edit"_s;
}

void TestSampleMarket::protectedPages()
{
    QFETCH(QString, path);
    QVERIFY(start());
    QCOMPARE(m_market->account().work(1001)->editPath(), u"/works/1001-tom-jerrys-day-out/edit"_s);

    const Reply without = get(path);
    QCOMPARE(without.status, 302);
    QCOMPARE(without.location, "/signin"_ba);
    const Reply forged = get(path, "session=0000000000000000-1");
    QCOMPARE(forged.status, 302);
    QCOMPARE(forged.location, "/signin"_ba);

    const QByteArray cookie = signedIn();
    QVERIFY(!cookie.isEmpty());
    // The session cookie stands between two others, so the market has to pick it out of the header
    // by name.
    const Reply with = get(path, "theme=dark; " + cookie + "; lang=en");
    QCOMPARE(with.status, 200);
    QCOMPARE(with.contentType, "text/html; charset=utf-8"_ba);
    QVERIFY(with.body.startsWith("<!DOCTYPE html>\n"));
}

void TestSampleMarket::publicPages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("contains");
    QTest::newRow("home") << u"/"_s << "text/html; charset=utf-8"_ba
                          << "<a href=\"/signin\">"_ba;
    QTest::newRow("sign-in form") << u"/signin"_s << "text/html; charset=utf-8"_ba
                                  << "<form"_ba;
    QTest::newRow("public work page") << u"/works/1001-tom-jerrys-day-out"_s << "text/html; charset=utf-8"_ba
                                      << "<h1>Tom &amp; Jerry's \"Day\" Out</h1>"_ba;
    // The opening bytes of the PNG signature, enough to show that a picture is served and not an
    // error page.
    QTest::newRow("thumbnail") << u"/thumbs/1001.png"_s << "image/png"_ba
                               << "\x89PNG\r\n"_ba;
}

void TestSampleMarket::publicPages()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, contains);
    QVERIFY(start());
    const Reply r = get(path);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.contentType, contentType);
    QVERIFY(r.body.contains(contains));
}

void TestSampleMarket::notFound_data()
{
    QTest::addColumn<QString>("path");
    // Says whether the row needs a session. The pages of an account answer 302 when signed out, so
    // without a cookie the 404 would not be reached.
    QTest::addColumn<bool>("signIn");
    QTest::newRow("unknown page") << u"/nothing"_s << false;
    QTest::newRow("favicon") << u"/favicon.ico"_s << false;
    QTest::newRow("unknown category") << u"/mybubble/sculpture"_s << true;
    QTest::newRow("page beyond the last") << u"/mybubble/art?page=4"_s << true;
    QTest::newRow("calendars page 2") << u"/mybubble/calendars?page=2"_s << true;
    QTest::newRow("below the account home") << u"/mybubble/art/1"_s << true;
    QTest::newRow("unknown work") << u"/works/999999-x/edit"_s << true;
    // The id exists but the slug does not belong to it. Both have to match for the address to be
    // found.
    QTest::newRow("wrong slug") << u"/works/1001-tom-and-jerry/edit"_s << true;
    QTest::newRow("no slug") << u"/works/1001/edit"_s << true;
    QTest::newRow("below an edit page") << u"/works/1001-tom-jerrys-day-out/edit/more"_s << true;
    QTest::newRow("unknown public work") << u"/works/5-work"_s << false;
    QTest::newRow("unknown thumbnail") << u"/thumbs/5.png"_s << false;
}

void TestSampleMarket::notFound()
{
    QFETCH(QString, path);
    QFETCH(bool, signIn);
    QVERIFY(start());
    const QByteArray cookie = signIn ? signedIn() : QByteArray();
    QVERIFY(!signIn || !cookie.isEmpty());
    const Reply r = get(path, cookie);
    QCOMPARE(r.status, 404);
    QCOMPARE(r.contentType, "text/html; charset=utf-8"_ba);
    QVERIFY(r.body.contains("<h1>Not found</h1>"));
}

void TestSampleMarket::listingPagesAgreeWithAccount_data()
{
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QString>("category");
    for (const QString &category : categories())
        QTest::newRow(qPrintable(u"defaults, "_s + category)) << Settings() << category;
    // With 25 per page, 26 art works leave one on the second page and 50 pieces of writing fill
    // two pages exactly, so no empty third page may be offered. Clothing is not in the map and
    // therefore has no works.
    const Settings odd = settingsWith(77, {{u"art"_s, 26}, {u"calendars"_s, 1}, {u"writing"_s, 50}}, 25);
    QTest::newRow("one work on the last page") << odd << u"art"_s;
    QTest::newRow("no works") << odd << u"clothing"_s;
    QTest::newRow("a single work") << odd << u"calendars"_s;
    QTest::newRow("full last page") << odd << u"writing"_s;
    QTest::newRow("seven per page") << settingsWith(5, {{u"writing"_s, 40}}, 7) << u"writing"_s;
    QTest::newRow("large counts") << settingsWith(8, {{u"art"_s, 2000}}, 500) << u"art"_s;
}

// Follows the next links from the first page to the last. Each page is compared byte for byte with
// the directly rendered one and also read with readListing(), so that the rows can be held against
// the stats block and the works of the account.
void TestSampleMarket::listingPagesAgreeWithAccount()
{
    QFETCH(Settings, settings);
    QFETCH(QString, category);
    QVERIFY(start(settings));
    const QByteArray cookie = signedIn();
    const Account &account = m_market->account();
    const QList<Work> works = account.works(category);
    const bool writing = category == u"writing";

    QList<Row> rows;
    std::optional<ListingPage> first;
    QString address = u"/mybubble/"_s + category;
    int pages = 0;
    while (!address.isEmpty()) {
        ++pages;
        // Ends the test when the links lead to more pages than the account has, so a loop of links
        // cannot run for ever.
        QVERIFY2(pages <= account.pageCount(category), qPrintable(address));
        const Reply r = get(address, cookie);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, samplemarket::listingPage(account, category, pages));
        const ListingPage page = readListing(r.body);
        QVERIFY2(page.problem.isEmpty(), qPrintable(address + u": " + page.problem));
        // The stats block describes the whole category, so every page has to repeat the numbers of
        // the first.
        if (first) {
            QCOMPARE(page.total, first->total);
            QCOMPARE(page.views, first->views);
        } else {
            first = page;
        }
        QVERIFY(page.rows.size() <= account.worksPerPage());
        // A page without rows is allowed only for a category without works.
        QVERIFY(!page.rows.isEmpty() || works.isEmpty());
        rows += page.rows;
        if (!page.next.isEmpty())
            QCOMPARE(page.next, u"/mybubble/%1?page=%2"_s.arg(category).arg(pages + 1));
        address = page.next;
    }
    QCOMPARE(pages, account.pageCount(category));

    // The stats block agrees with the rows of all pages.
    qint64 privateRows = 0, views = 0;
    for (const Row &r : rows) {
        // Uses the rule of accountInvariants(): writing is private when unpublished, the other
        // categories when they show no availability.
        privateRows += writing ? r.unpublished : r.availability.isEmpty();
        views += r.views;
    }
    // Can be checked only now, with the rows of all pages together.
    QCOMPARE(first->total, qint64(rows.size()));
    QCOMPARE(first->privateCount, privateRows);
    QCOMPARE(first->publicCount, qint64(rows.size()) - privateRows);
    QCOMPARE(first->views, views);

    // And every row shows its work.
    QCOMPARE(rows.size(), works.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &r = rows.at(i);
        const Work &w = works.at(i);
        QCOMPARE(r.thumbId, w.id);
        QCOMPARE(r.editPath, w.editPath());
        QCOMPARE(r.title, w.title);
        QCOMPARE(r.unpublished, w.unpublished);
        QCOMPARE(r.availability, w.availability);
        QCOMPARE(r.sales, w.sales);
        QCOMPARE(r.comments, w.comments);
        QCOMPARE(r.commentsAsLink, w.commentsAsLink);
        // The link goes to the public page of the work; the pattern in readListing() has already
        // taken off the part after the hash sign.
        if (r.commentsAsLink)
            QCOMPARE(r.commentsPath, w.publicPath());
        QCOMPARE(r.favoritings, w.favoritings);
        QCOMPARE(r.hasViewsLine, w.hasViewsLine);
        QCOMPARE(r.views, w.views);
    }
}

void TestSampleMarket::editPage_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("titleContains");
    QTest::newRow("writing with markup characters in its body") << u"writing"_s << u"Tom & Jerry"_s;
    QTest::newRow("art with angle brackets in its title") << u"art"_s << u"<than>"_s;
    QTest::newRow("clothing with a literal reference") << u"clothing"_s << u"&amp;"_s;
    QTest::newRow("writing with a long title") << u"writing"_s << u"Very Long Journey"_s;
}

void TestSampleMarket::editPage()
{
    QFETCH(QString, category);
    QFETCH(QString, titleContains);
    QVERIFY(start());
    const QByteArray cookie = signedIn();
    // Keeps a list of its own for the whole test, as `w` below refers to an element of it.
    const QList<Work> works = m_market->account().works(category);
    const auto it = std::find_if(
        works.cbegin(), works.cend(), [&](const Work &w) { return w.title.contains(titleContains); });
    QVERIFY(it != works.cend());
    const Work &w = *it;

    const Reply r = get(w.editPath(), cookie);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, samplemarket::editPage(w));
    const QString html = QString::fromUtf8(r.body);
    QVERIFY2(html.contains(u"<h1>Edit your work: <span>"_s % escapeText(w.title) % u"</span></h1>\n"),
        qPrintable(html));
    const QString body = textareaText(r.body, u"work_body"_s);
    const QString description = textareaText(r.body, u"work_description"_s);
    QVERIFY(html.contains(u"<textarea id=\"work_body\" name=\"work[body]\" rows=\"20\" cols=\"80\">"_s));
    QVERIFY(html.contains(
        u"<textarea id=\"work_description\" name=\"work[description]\" rows=\"5\" cols=\"80\">"_s));
    // No bare angle bracket may be left in the text, or part of it would be read as markup. This
    // also fails when the element was not found, because of the text returned in that case.
    QVERIFY(!body.contains(u'<') && !body.contains(u'>'));
    QCOMPARE(unescape(body), w.body);
    // After unescaping, the text has to be exactly that of the work, so nothing is lost or escaped
    // twice.
    QCOMPARE(unescape(description), w.description);
    QCOMPARE(w.body.isEmpty(), category != u"writing");
}

void TestSampleMarket::sameSeedGivesIdenticalBytes()
{
    const Settings settings = settingsWith(2024, defaultWorksPerCategory(), 25);
    // Both listen at the same time, each on a free port of its own, so nothing in the pages may
    // depend on the port.
    SampleMarket a(settings), b(settings);
    QVERIFY(a.listen());
    QVERIFY(b.listen());

    QStringList paths {u"/"_s, u"/signin"_s, u"/mybubble"_s, u"/nothing"_s};
    for (const QString &category : categories()) {
        for (int p = 1; p <= a.account().pageCount(category); ++p)
            paths.append(listingPath(category, p));
        const Work w = a.account().works(category).constLast();
        paths << w.editPath() << w.publicPath();
    }
    std::array<QByteArray, 2> cookies;
    std::array<SampleMarket *, 2> markets {&a, &b};
    for (int i = 0; i < 2; ++i) {
        // Does not use post(), which talks to m_market; this test has two markets of its own and
        // does not start that one.
        QNetworkRequest req = request(QUrl(markets[i]->siteRootText() + u"/signin"), {});
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded"_ba);
        const Reply r = finish(m_nam->post(req, "user=demo&password=demo"_ba));
        QCOMPARE(r.status, 302);
        cookies[i] = r.setCookie.split(';').constFirst();
    }
    // Tokens follow from the settings and the number of sign-ins, not from the clock or a random
    // source. Equal first cookies show that.
    QCOMPARE(cookies[0], cookies[1]);
    for (const QString &path : std::as_const(paths)) {
        const Reply ra = finish(m_nam->get(request(QUrl(a.siteRootText() + path), cookies[0])));
        const Reply rb = finish(m_nam->get(request(QUrl(b.siteRootText() + path), cookies[1])));
        // Two requests that both failed would also have equal statuses and equal empty bodies, so
        // a real answer is asked for first.
        QVERIFY2(ra.finished && ra.status != 0, qPrintable(path));
        QCOMPARE(ra.status, rb.status);
        QVERIFY2(ra.body == rb.body, qPrintable(path));
    }
}

void TestSampleMarket::salesReportAgreesWithListing_data()
{
    QTest::addColumn<Settings>("settings");
    QTest::newRow("first day") << Settings();
    Settings later;
    later.day = 4;
    QTest::newRow("day 4") << later;
    Settings other;
    other.seed = 7;
    other.day = 1;
    other.worksPerCategory = {{u"art"_s, 12}, {u"writing"_s, 5}};
    QTest::newRow("another account") << other;
}

// Holds three views of the same sales against each other: the counts on the listing pages, the
// lines of the served report as the earnings reader sees them, and the lines the market keeps per
// work.
void TestSampleMarket::salesReportAgreesWithListing()
{
    QFETCH(Settings, settings);
    QVERIFY(start(settings));
    QCOMPARE(get(u"/sales/report.csv"_s).status, 302);
    const QByteArray cookie = signedIn();
    const Reply r = get(u"/sales/report.csv"_s, cookie);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.contentType, "text/csv; charset=utf-8"_ba);
    const QDate today = settings.firstDay.addDays(settings.day);
    // Without a start date the file name says "start", and the end is the market's current day,
    // that is the first day plus the days gone by.
    QCOMPARE(r.disposition,
        "attachment; filename=\"sales-start-to-" + today.toString(Qt::ISODate).toLatin1() + ".csv\"");

    const ReadReport report = readReport(r.body);
    QVERIFY2(report.ok, qPrintable(report.message));
    QVERIFY(!report.lines.isEmpty());

    // Every sale the listing counts is a line: per title, the units of the lines not cancelled are the
    // listing's sales; the other titles are works the listing no longer shows.
    const QMap<QString, qint64> listed = listingSalesByTitle(cookie);
    QVERIFY(!listed.isEmpty());
    QMap<QString, qint64> units = unitsByTitle(report.lines);
    // take() removes each title that was matched and gives 0 for one that is missing, so a listed
    // work without lines fails here. What is left over afterwards are titles the listing does not
    // show.
    for (auto it = listed.cbegin(); it != listed.cend(); ++it)
        QCOMPARE(units.take(it.key()), it.value());
    // The keys of a QMap come sorted, which fixes the order of the expected titles: the one that
    // starts with a quote first, then C, then T.
    QCOMPARE(units.keys(),
        QStringList({u"\"Maid of the Tide\" - Harbour Study"_s, u"Caf\u00e9 du Port, 2019"_s,
            u"The Old Lighthouse (retired)"_s}));

    // And per work, as the market made them.
    QHash<qint64, qint64> byWork;
    for (const SaleLine &l : m_market->salesLines())
        byWork[l.workId] += l.isCancelled() ? 0 : l.quantity;
    // A work that was not sold has no entry, and value() then gives 0, which is what its sales
    // must be. Going by id also tells works with the same title apart, which the comparison by
    // title cannot.
    for (const Work &w : allWorks(m_market->account()))
        QCOMPARE(byWork.value(w.id), w.sales);

    // The hard cases of a real report are there.
    const auto any = [&](const std::function<bool(const earnings::SalesLine &)> &test) {
        return std::any_of(report.lines.cbegin(), report.lines.cend(), test);
    };
    QVERIFY(any([](const earnings::SalesLine &l) { return l.isCancelled() && !l.shipDate.isValid(); }));
    QVERIFY(
        any([](const earnings::SalesLine &l) { return l.status == u"pending" && !l.shipDate.isValid(); }));
    QVERIFY(
        any([](const earnings::SalesLine &l) { return l.status == u"to be paid" && l.shipDate.isValid(); }));
    QVERIFY(any([](const earnings::SalesLine &l) { return l.status == u"paid"; }));
    QVERIFY(any([](const earnings::SalesLine &l) { return l.workText.contains(u"&amp;"_s); }));
    QVERIFY(any([](const earnings::SalesLine &l) { return l.workText.endsWith(u' '); }));
    QVERIFY(
        any([](const earnings::SalesLine &l) { return l.workText.contains(u'"'); })); // doubled in the file
    // In CSV a quoted field writes each quote inside it twice, so a title that begins with a quote
    // starts with three of them. The next check wants the same title written with references as
    // well.
    QVERIFY(r.body.contains("\"\"\"Maid of the Tide\"\" - Harbour Study\""));
    QVERIFY(r.body.contains("&quot;Maid of the Tide&quot; - Harbour Study"));
    // The titles looked for belong to art works that a small account does not reach. The rows of
    // this test have either the default count or 12 art works.
    if (settings.worksPerCategory.value(u"art"_s) >= 11) {
        QVERIFY(any([](const earnings::SalesLine &l) { return l.workText.contains(u"&#39;"_s); }));
        // The title still holds a reference after the reader has decoded the line, so decoding has
        // to happen once and not until nothing is left to decode.
        QVERIFY(any([](const earnings::SalesLine &l) { return l.work == u"Fish &amp; Chips"; }));
    }
    // An order with several lines.
    QSet<qint64> orders;
    for (const earnings::SalesLine &l : report.lines)
        orders.insert(l.orderNumber);
    // There are fewer order numbers than lines, so at least one order has several lines.
    QVERIFY(orders.size() < report.lines.size());

    // The same seed and day give the same report, byte for byte.
    SampleMarket again(settings);
    QCOMPARE(salesReportCsv(again.salesLines(), {}, {}), r.body);
}

void TestSampleMarket::salesOfANewDayAreNewLines()
{
    Settings s;
    s.day = 2;
    QVERIFY(start(s));
    const QByteArray cookie = signedIn();
    const QMap<QString, qint64> soldBefore = listingSalesByTitle(cookie);
    const ReadReport before = readReport(get(u"/sales/report.csv"_s, cookie).body);
    QVERIFY2(before.ok, qPrintable(before.message));
    m_market->setDay(3);
    const QMap<QString, qint64> soldAfter = listingSalesByTitle(cookie);
    const ReadReport after = readReport(get(u"/sales/report.csv"_s, cookie).body);
    QVERIFY2(after.ok, qPrintable(after.message));

    // The lines of the day before are all there again; only the day's new sales are new lines.
    const QStringList earlier = identities(before.lines);
    const QStringList later = identities(after.lines);
    // Maps the identity of each later line to its index. Lines known from the day before are taken
    // out one by one below, so what remains is what the new day added.
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < later.size(); ++i)
        at.insert(later.at(i), i);
    int statusChanged = 0;
    for (qsizetype i = 0; i < earlier.size(); ++i) {
        QVERIFY2(at.contains(earlier.at(i)), qPrintable(earlier.at(i)));
        const earnings::SalesLine &a = before.lines.at(i);
        // Taking the entry out makes sure that no later line is matched twice.
        const earnings::SalesLine &b = after.lines.at(at.take(earlier.at(i)));
        statusChanged += a.status != b.status;
        // From pending a line may only stay as it is or move on to "to be paid" within one day. It
        // does not skip a step and is not cancelled afterwards.
        if (a.status == u"pending")
            QVERIFY(b.status == u"pending" || b.status == u"to be paid");
    }
    QVERIFY(statusChanged > 0);
    QVERIFY(!at.isEmpty());
    qint64 newUnits = 0;
    for (const qsizetype i : std::as_const(at)) {
        const earnings::SalesLine &l = after.lines.at(i);
        // The market moved from day 2 to day 3, so each new line must carry the date three days
        // after the first day. New lines start as pending unless they are cancelled from the
        // outset.
        QCOMPARE(l.orderDate, s.firstDay.addDays(3));
        QCOMPARE(l.status, l.isCancelled() ? u"cancelled"_s : u"pending"_s);
        newUnits += l.isCancelled() ? 0 : l.quantity;
    }
    qint64 gained = 0;
    // Titles sold for the first time are missing from the earlier map and count from 0.
    for (auto it = soldAfter.cbegin(); it != soldAfter.cend(); ++it)
        gained += it.value() - soldBefore.value(it.key());
    QVERIFY(gained > 0);
    // Ties the two pages together: the listing gained exactly as many units as the new lines that
    // are not cancelled hold.
    QCOMPARE(newUnits, gained);
}

void TestSampleMarket::salesPeriods()
{
    QVERIFY(start());
    const QByteArray cookie = signedIn();
    QCOMPARE(get(u"/sales"_s).status, 302);

    // The page of a period links its report.
    const Reply page = get(u"/sales?from=2026-06-01&to=2026-10-31"_s, cookie);
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains(
        "<a id=\"download\" class=\"download\" href=\"/sales/report.csv?from=2026-06-01&amp;to=2026-10-31\">"
        "Download CSV</a>"));
    QVERIFY(page.body.contains("value=\"2026-06-01\"") && page.body.contains("value=\"2026-10-31\""));

    // Two periods that overlap hold the same lines where they overlap, and none outside.
    const Reply first = get(u"/sales/report.csv?from=2026-06-01&to=2026-10-31"_s, cookie);
    const Reply second = get(u"/sales/report.csv?from=2026-10-01&to=2026-11-30"_s, cookie);
    QCOMPARE(first.disposition, "attachment; filename=\"sales-2026-06-01-to-2026-10-31.csv\""_ba);
    const ReadReport a = readReport(first.body);
    const ReadReport b = readReport(second.body);
    QVERIFY2(a.ok && b.ok, qPrintable(a.message + b.message));
    // Both ends of the period count as inside. The sizes below stay the same after filtering only
    // when the report has no line outside its period.
    const auto within = [](const ReadReport &r, QDate from, QDate to) {
        QList<earnings::SalesLine> out;
        for (const earnings::SalesLine &l : r.lines) {
            if (l.orderDate >= from && l.orderDate <= to)
                out.append(l);
        }
        return out;
    };
    QCOMPARE(within(a, QDate(2026, 6, 1), QDate(2026, 10, 31)).size(), a.lines.size());
    QCOMPARE(within(b, QDate(2026, 10, 1), QDate(2026, 11, 30)).size(), b.lines.size());
    const QStringList overlapA = identities(within(a, QDate(2026, 10, 1), QDate(2026, 10, 31)));
    QVERIFY(!overlapA.isEmpty());
    // Equal lists mean the same lines in the same order, whichever period was asked for. A reader
    // that joins overlapping reports depends on this to recognise repeats.
    QCOMPARE(identities(within(b, QDate(2026, 10, 1), QDate(2026, 10, 31))), overlapA);
    // Makes sure the first report also has lines outside the shared part, otherwise the filter
    // would have had nothing to remove.
    QVERIFY(a.lines.size() > overlapA.size());

    // A period without lines is a header alone; dates that are no dates are refused.
    const ReadReport none = readReport(get(u"/sales/report.csv?from=2030-01-01"_s, cookie).body);
    // A report without lines must still be accepted by the reader, so the header has to be there.
    QVERIFY(none.ok && none.lines.isEmpty());
    // Dates that cannot exist, words, and a start after the end are answered with 400 and not read
    // as an open period.
    QCOMPARE(get(u"/sales/report.csv?from=2026-13-01"_s, cookie).status, 400);
    QCOMPARE(get(u"/sales?to=yesterday"_s, cookie).status, 400);
    QCOMPARE(get(u"/sales/report.csv?from=2026-10-02&to=2026-10-01"_s, cookie).status, 400);
}

void TestSampleMarket::failStatus_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("status");
    // The first list holds addresses that must show the fault, the second addresses that must stay
    // as usual while it is switched on.
    QTest::addColumn<QStringList>("failing");
    QTest::addColumn<QStringList>("healthy");
    QTest::newRow("art page 2, 500") << u"art"_s << 2 << 500 << QStringList {u"/mybubble/art?page=2"_s}
                                     << QStringList {u"/mybubble/art"_s, u"/mybubble/art?page=3"_s,
                                            u"/mybubble/clothing?page=2"_s};
    QTest::newRow("every clothing page, 503")
        << u"clothing"_s << 0 << 503 << QStringList {u"/mybubble/clothing"_s, u"/mybubble/clothing?page=2"_s}
        << QStringList {u"/mybubble/art"_s, u"/mybubble"_s};
    // A page number that is no number, or is below 1, is read as page 1. The fault for page 1 must
    // therefore meet these addresses too.
    QTest::newRow("a bad page number is page 1")
        << u"writing"_s << 1 << 429
        << QStringList {u"/mybubble/writing?page=x"_s, u"/mybubble/writing?page=0"_s}
        << QStringList {u"/mybubble/writing?page=2"_s};
    QTest::newRow("a status without a known reason")
        << u"calendars"_s << 1 << 599 << QStringList {u"/mybubble/calendars"_s}
        << QStringList {u"/mybubble/art"_s};
}

void TestSampleMarket::failStatus()
{
    QFETCH(QString, category);
    QFETCH(int, page);
    QFETCH(int, status);
    QFETCH(QStringList, failing);
    QFETCH(QStringList, healthy);
    QVERIFY(start());
    const QByteArray cookie = signedIn();
    m_market->faults().failCategory = category;
    m_market->faults().failPage = page;
    m_market->faults().failStatus = status;
    for (const QString &path : std::as_const(failing)) {
        const Reply r = get(path, cookie);
        QCOMPARE(r.status, status);
        QCOMPARE(r.contentType, "text/html; charset=utf-8"_ba);
        QVERIFY2(r.body.contains(QByteArray("<h1>" + QByteArray::number(status))), r.body.constData());
        // The error page must not look like a listing, or a reader could take it for an empty one.
        QVERIFY(!r.body.contains("<div id=\"stats\">"));
    }
    for (const QString &path : std::as_const(healthy))
        QCOMPARE(get(path, cookie).status, 200);
    // Without a session the sign-in comes first.
    QCOMPARE(get(failing.constFirst()).status, 302);
    m_market->faults().failStatus = 0;
    QCOMPARE(get(failing.constFirst(), cookie).status, 200);
}

void TestSampleMarket::delayedAnswer()
{
    QVERIFY(start());
    const QByteArray cookie = signedIn();
    m_market->faults().delayMs = 150;
    const Reply r = get(u"/mybubble/art?page=2"_s, cookie);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.body, listingPage(m_market->account(), u"art"_s, 2));
    // Redirects are held back like any other answer and still have to arrive whole.
    const Reply redirect = get(u"/mybubble/art"_s);
    QCOMPARE(redirect.status, 302);
}

void TestSampleMarket::delayedAnswerAfterClientLeft()
{
    QVERIFY(start());
    m_market->faults().delayMs = 100;
    for (int i = 0; i < 5; ++i) {
        QNetworkReply *gone = m_nam->get(request(url(u"/signin"_s), {}));
        // Created after the request, yet in time: the manager sends nothing until the event loop
        // runs, and that happens only in the wait below.
        QSignalSpy answered(m_market.get(), &SampleMarket::answered);
        QVERIFY(answered.wait(kWaitMs)); // the server has the request and holds its answer back
        // The client goes away while the answer is still held back, so when the delay is over the
        // server has to cope with a connection that is gone.
        gone->abort();
        delete gone;
    }
    // Answers come in the order they were held back, so this one comes after the abandoned ones were due.
    const Reply r = get(u"/"_s);
    QCOMPARE(r.status, 200);
    QVERIFY(r.body.contains("Sign in"));
}

void TestSampleMarket::markupAtEndOfListing()
{
    QVERIFY(start());
    const QByteArray cookie = signedIn();
    const QByteArray script = "<script src=\"/hang/end.js\"></script>\n";
    m_market->faults().endCategory = u"art"_s;
    m_market->faults().endMarkup = script;
    // After the table and, on a page with a next page, after its link.
    const Reply first = get(u"/mybubble/art"_s, cookie);
    QCOMPARE(first.status, 200);
    QVERIFY2(first.body.endsWith(QByteArray("Next</a></li>\n</ul>\n</div>\n" + script + "</body></html>")),
        first.body.right(200).constData());
    // The last page has no pagination list, so the markup follows the table directly.
    const Reply last = get(u"/mybubble/art?page=3"_s, cookie);
    QCOMPARE(last.status, 200);
    QVERIFY2(last.body.endsWith(QByteArray("</tr>\n</tbody></table>\n</div>\n" + script + "</body></html>")),
        last.body.right(200).constData());
    QVERIFY(!get(u"/mybubble/clothing"_s, cookie).body.contains(script)); // only the category named
}

void TestSampleMarket::closedConnection_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("closed");
    QTest::addColumn<QString>("served");
    QTest::newRow("art page 1") << 1 << 0 << u"/mybubble/art"_s << u"/mybubble/art?page=2"_s;
    QTest::newRow("art page 3, late") << 3 << 100 << u"/mybubble/art?page=3"_s << u"/mybubble/art"_s;
    QTest::newRow("every art page") << 0 << 0 << u"/mybubble/art?page=2"_s << u"/mybubble/clothing"_s;
}

void TestSampleMarket::closedConnection()
{
    QFETCH(int, page);
    QFETCH(int, delayMs);
    QFETCH(QString, closed);
    QFETCH(QString, served);
    QVERIFY(start());
    const QByteArray cookie = signedIn();
    m_market->faults().closeCategory = u"art"_s;
    m_market->faults().closePage = page;
    m_market->faults().delayMs = delayMs;

    const Reply r = get(closed, cookie);
    QVERIFY(r.finished);
    // No status line arrived at all, which is what sets a closed connection apart from an error
    // page with a status of 500.
    QCOMPARE(r.status, 0);
    QVERIFY(r.error != QNetworkReply::NoError);
    QVERIFY(r.body.isEmpty());
    QCOMPARE(get(served, cookie).status, 200);
    m_market->faults().closeCategory.clear();
    QCOMPARE(get(closed, cookie).status, 200);
}

void TestSampleMarket::sessionExpires_data()
{
    QTest::addColumn<int>("pages");
    QTest::newRow("after one page") << 1;
    QTest::newRow("after four pages") << 4;
}

void TestSampleMarket::sessionExpires()
{
    QFETCH(int, pages);
    QVERIFY(start());
    m_market->faults().sessionExpiresAfterPages = pages;
    const QByteArray cookie = signedIn();
    // Covers the account home, two listing pages and an edit page, since all of them count against
    // the limit. With four pages allowed the walk takes each once; the remainder keeps the index
    // in range for other limits.
    const QStringList walk {u"/mybubble"_s, u"/mybubble/art"_s, u"/mybubble/art?page=2"_s,
        m_market->account().works(u"art"_s).constFirst().editPath()};
    for (int i = 0; i < pages; ++i) {
        QCOMPARE(get(walk.at(i % walk.size()), cookie).status, 200);
        QCOMPARE(get(u"/"_s, cookie).status, 200); // pages outside the account do not count
        QCOMPARE(get(u"/thumbs/1001.png"_s, cookie).status, 200);
    }
    const Reply expired = get(u"/mybubble/art"_s, cookie);
    QCOMPARE(expired.status, 302);
    QCOMPARE(expired.location, "/signin"_ba);
    // The session is gone for good and was not just turned away once, so another page of the
    // account redirects as well.
    QCOMPARE(get(u"/mybubble"_s, cookie).status, 302);

    const QByteArray again = signedIn();
    // Signing in again must give a new token, because the expired one is no longer accepted.
    QVERIFY(again != cookie);
    QCOMPARE(get(u"/mybubble/art"_s, again).status, 200);
}

void TestSampleMarket::openMode()
{
    QVERIFY(start());
    m_market->faults().openMode = true;
    const Work w = m_market->account().works(u"writing"_s).constFirst();
    for (const QString &path :
        {u"/mybubble"_s, u"/mybubble/art?page=2"_s, u"/mybubble/writing"_s, w.editPath()}) {
        const Reply r = get(path);
        QCOMPARE(r.status, 200);
        QVERIFY(!r.body.isEmpty());
    }
    // Open mode lifts only the sign-in; a page that does not exist is still not found.
    QCOMPARE(get(u"/mybubble/art?page=9"_s).status, 404);
    m_market->faults().openMode = false;
    QCOMPARE(get(u"/mybubble"_s).status, 302);
}

void TestSampleMarket::failedEditPage()
{
    QVERIFY(start());
    const QByteArray cookie = signedIn();
    const QList<Work> works = m_market->account().works(u"writing"_s);
    m_market->faults().failEditWork = works.at(1).id;
    QCOMPARE(get(works.at(1).editPath(), cookie).status, 500);
    QCOMPARE(get(works.at(1).publicPath(), cookie).status, 200); // only the edit page fails
    QCOMPARE(get(works.at(0).editPath(), cookie).status, 200);

    m_market->faults().failEditWork = 0;
    m_market->faults().failEditOnceWork = works.at(2).id;
    QCOMPARE(get(works.at(2).editPath(), cookie).status, 500);
    QCOMPARE(get(works.at(2).editPath(), cookie).status, 200); // once only
    // The market itself sets the switch back after the one failure, so a test can see that it was
    // used.
    QCOMPARE(m_market->faults().failEditOnceWork, 0);

    m_market->faults().longBodyWork = works.at(0).id;
    m_market->faults().longBodyBytes = 100000;
    const qsizetype usual = get(works.at(1).editPath(), cookie).body.size();
    // The fault lengthens the body to about 100,000 bytes, so the margin of 90,000 leaves room for
    // that "about" and for the different texts of the two works.
    QVERIFY(get(works.at(0).editPath(), cookie).body.size() > usual + 90000);
}

void TestSampleMarket::redirectsAway()
{
    QVERIFY(start());
    const QByteArray cookie = signedIn();
    Faults &f = m_market->faults();
    f.redirectCategory = u"art"_s;
    f.redirectPage = 2;
    f.redirectTo = u"http://127.0.0.1:1/mybubble/art?page=2"_s;
    const Reply listing = get(u"/mybubble/art?page=2"_s, cookie);
    QCOMPARE(listing.status, 302);
    QCOMPARE(listing.location, "http://127.0.0.1:1/mybubble/art?page=2"_ba);
    QCOMPARE(get(u"/mybubble/art"_s, cookie).status, 200); // only that page

    const QList<Work> works = m_market->account().works(u"writing"_s);
    f.redirectEditWork = works.at(1).id;
    // The address contains a closing script tag, to see that it is written properly in both places
    // where it can appear.
    f.redirectEditTo = u"http://127.0.0.1:1/x</script>"_s;
    const Reply edit = get(works.at(1).editPath(), cookie);
    QCOMPARE(edit.status, 302);
    QCOMPARE(edit.location, "http://127.0.0.1:1/x</script>"_ba);
    f.redirectEditByScript = true;
    const Reply scripted = get(works.at(1).editPath(), cookie);
    QCOMPARE(scripted.status, 200);
    // Inside a script element the HTML parser would stop at a literal closing tag, even within a
    // string. The slash is therefore written with a backslash before it, which JavaScript reads as
    // the same slash. The Location header above needs no such change.
    QVERIFY2(scripted.body.contains(
                 "<script>location.replace(\"http://127.0.0.1:1/x<\\/script>\");</script></head>"),
        scripted.body.constData());
    QCOMPARE(get(works.at(0).editPath(), cookie).body, samplemarket::editPage(works.at(0)));
}

void TestSampleMarket::bindsLoopbackOnly()
{
    QVERIFY(start());
    QVERIFY(m_market->port() != 0);
    QCOMPARE(m_market->siteRootText(), u"http://127.0.0.1:"_s + QString::number(m_market->port()));
    QCOMPARE(m_market->siteRoot().toString(), m_market->siteRootText());

    // True when a connection to the market's port comes about. The state is checked before each
    // wait, so a change that happened before the spy was created is not waited for.
    const auto connects = [this](const QHostAddress &address) {
        QTcpSocket socket;
        socket.connectToHost(address, m_market->port());
        QSignalSpy done(&socket, &QTcpSocket::stateChanged);
        while (socket.state() != QAbstractSocket::ConnectedState
            && socket.state() != QAbstractSocket::UnconnectedState)
            if (!done.wait(kWaitMs))
                break;
        return socket.state() == QAbstractSocket::ConnectedState;
    };
    QVERIFY(connects(QHostAddress(QHostAddress::LocalHost)));
    QList<QHostAddress> others {QHostAddress(QHostAddress::LocalHostIPv6)};
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        // Other loopback addresses are skipped, and so are those bound to one network interface by
        // a scope. The rest are the addresses under which other machines could reach this one.
        if (!a.isLoopback() && a.scopeId().isEmpty())
            others.append(a);
    }
    for (const QHostAddress &a : std::as_const(others))
        QVERIFY2(!connects(a), qPrintable(a.toString()));
}

void TestSampleMarket::listenFailure()
{
    QVERIFY(start());
    // A market that already listens refuses a second call and says why.
    QVERIFY(!m_market->listen(0));
    QVERIFY(!m_market->errorString().isEmpty());

    SampleMarket second;
    QCOMPARE(second.port(), quint16(0));
    // The port is held by the first market, so this fails. A failed attempt must leave the port at
    // 0 and the market able to try again, and the later success must clear the message.
    QVERIFY(!second.listen(m_market->port()));
    QVERIFY(!second.errorString().isEmpty());
    QCOMPARE(second.port(), quint16(0));
    QVERIFY(second.listen(0));
    QVERIFY(second.errorString().isEmpty());
}

void TestSampleMarket::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<int>("port");

    QTest::newRow("nothing") << QStringList {} << Settings() << 0;
    Settings counts;
    // The map starts with the default counts, so only the two categories named change and the
    // others keep theirs.
    counts.worksPerCategory[u"art"_s] = 5;
    counts.worksPerCategory[u"writing"_s] = 0;
    QTest::newRow("counts given keep the others")
        << QStringList {u"--works-per-category"_s, u"art=5, writing=0"_s} << counts << 0;
    Settings all;
    // The largest value a quint32 can hold, to show that parsing does not go through a signed
    // type.
    all.seed = 4294967295u;
    all.worksPerPage = 10;
    all.user = u"ann"_s;
    all.password = u"secret word"_s;
    all.faults.failCategory = u"art"_s;
    all.faults.failPage = 2;
    all.faults.failStatus = 503;
    all.faults.delayMs = 250;
    all.faults.closeCategory = u"writing"_s;
    all.faults.closePage = 0;
    all.faults.sessionExpiresAfterPages = 7;
    all.faults.openMode = true;
    Settings later;
    later.day = 3;
    QTest::newRow("a later day") << QStringList {u"--day"_s, u"3"_s} << later << 0;
    Settings two = twoAccounts();
    // With a list of accounts the parsed settings also carry the user, password and seed of the
    // first one, and the expected value has to say the same.
    two.user = u"demo"_s;
    two.password = u"demo"_s;
    two.seed = 1;
    QTest::newRow("two accounts") << QStringList {u"--accounts"_s, u"demo:demo:1,second:second:2"_s} << two
                                  << 0;
    Settings spaced;
    // The space inside the password is kept, while those before a user name and before a seed are
    // dropped. A seed of 0 is valid.
    spaced.accounts = {{u"ann"_s, u"a b"_s, 7}, {u"bo"_s, u"x"_s, 0}};
    spaced.user = u"ann"_s;
    spaced.password = u"a b"_s;
    spaced.seed = 7;
    QTest::newRow("spaces around a user name are dropped")
        << QStringList {u"--accounts"_s, u" ann:a b:7, bo:x: 0"_s} << spaced << 0;
    QTest::newRow("every option") << QStringList {u"--port"_s, u"8123"_s, u"--seed"_s, u"4294967295"_s,
        u"--works-per-page"_s, u"10"_s, u"--user"_s, u"ann"_s, u"--password"_s, u"secret word"_s,
        u"--fail-status"_s, u"art:2:503"_s, u"--delay-ms"_s, u"250"_s, u"--close"_s, u"writing:0"_s,
        u"--session-expires-after"_s, u"7"_s, u"--open"_s}
                                  << all << 8123;
}

void TestSampleMarket::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(Settings, settings);
    QFETCH(int, port);
    // The first entry is the program's name, as in a real argument list, and is not read as an
    // option.
    const CommandLine c = parseCommandLine(QStringList {u"sample-market"_s} + arguments);
    QVERIFY2(c.options, qPrintable(c.error));
    const Settings &s = c.options->settings;
    // The settings are compared field by field, so a new option needs a line of its own here or
    // its value goes unchecked.
    QCOMPARE(c.options->port, quint16(port));
    QCOMPARE(s.seed, settings.seed);
    QCOMPARE(s.worksPerCategory, settings.worksPerCategory);
    QCOMPARE(s.worksPerPage, settings.worksPerPage);
    QCOMPARE(s.day, settings.day);
    QCOMPARE(s.user, settings.user);
    QCOMPARE(s.password, settings.password);
    QCOMPARE(s.accounts, settings.accounts);
    QCOMPARE(s.faults.failCategory, settings.faults.failCategory);
    QCOMPARE(s.faults.failPage, settings.faults.failPage);
    QCOMPARE(s.faults.failStatus, settings.faults.failStatus);
    QCOMPARE(s.faults.delayMs, settings.faults.delayMs);
    QCOMPARE(s.faults.closeCategory, settings.faults.closeCategory);
    QCOMPARE(s.faults.closePage, settings.faults.closePage);
    QCOMPARE(s.faults.sessionExpiresAfterPages, settings.faults.sessionExpiresAfterPages);
    QCOMPARE(s.faults.openMode, settings.faults.openMode);
}

void TestSampleMarket::programListensAndServes()
{
    QProcess program;
    // The path of the built program comes from a macro that the build has to define.
    program.start(QStringLiteral(SAMPLE_MARKET_PROGRAM),
        {u"--port"_s, u"0"_s, u"--seed"_s, u"3"_s, u"--works-per-category"_s, u"art=30"_s,
            u"--works-per-page"_s, u"20"_s, u"--open"_s});
    QVERIFY2(program.waitForStarted(kWaitMs), qPrintable(program.errorString()));
    QByteArray out;
    // Output may arrive in pieces, so it is gathered until a whole line is there. The loop also
    // ends when nothing comes within the wait or the program has stopped, and then the pattern
    // below fails and shows what was read.
    while (!out.contains('\n') && program.waitForReadyRead(kWaitMs))
        out += program.readAllStandardOutput();
    // Covers all the output so far, so the program may print nothing before this line. A script
    // that starts the program reads the address from it.
    static const QRegularExpression line(u"^listening on (http://127\\.0\\.0\\.1:(\\d+))\n$"_s);
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(out));
    QVERIFY2(m.hasMatch(), out.constData());
    // Port 0 was asked for, so the number printed has to be the one the system picked.
    QVERIFY(m.captured(2).toInt() > 0);

    CountMap works = defaultWorksPerCategory();
    works[u"art"_s] = 30;
    const Account expected = Account::generate(3, works, 20);
    const Reply r = finish(m_nam->get(request(QUrl(m.captured(1) + u"/mybubble/art?page=2"), {})));
    QCOMPARE(r.status, 200);
    // The page of the separate process equals one rendered here from the same seed and counts,
    // which shows that the options reached the account.
    QCOMPARE(r.body, listingPage(expected, u"art"_s, 2));

    // The program serves until it is stopped, so it is ended here and then waited for.
    program.kill();
    QVERIFY(program.waitForFinished(kWaitMs));
}

void TestSampleMarket::programServesSeveralAccounts()
{
    QProcess program;
    program.start(QStringLiteral(SAMPLE_MARKET_PROGRAM),
        {u"--accounts"_s, u"demo:demo:1,second:second:2"_s, u"--works-per-category"_s, u"art=30"_s});
    QVERIFY2(program.waitForStarted(kWaitMs), qPrintable(program.errorString()));
    QByteArray out;
    while (!out.contains('\n') && program.waitForReadyRead(kWaitMs))
        out += program.readAllStandardOutput();
    static const QRegularExpression line(u"^listening on (http://127\\.0\\.0\\.1:\\d+)\n$"_s);
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(out));
    QVERIFY2(m.hasMatch(), out.constData());

    QNetworkRequest signIn = request(QUrl(m.captured(1) + u"/signin"), {});
    signIn.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded"_ba);
    const Reply r = finish(m_nam->post(signIn, "user=second&password=second"_ba));
    QCOMPARE(r.status, 302);
    CountMap works = defaultWorksPerCategory();
    works[u"art"_s] = 30;
    // Written out in full because the first id comes last: 25 per page and day 0 are the defaults,
    // and firstWorkId(1) is where the second account begins.
    const Account expected = Account::generate(2, works, 25, 0, firstWorkId(1));
    const Reply page = finish(
        m_nam->get(request(QUrl(m.captured(1) + u"/mybubble/art?page=2"), r.setCookie.split(';').first())));
    QCOMPARE(page.status, 200);
    QCOMPARE(page.body, listingPage(expected, u"art"_s, 2));

    program.kill();
    QVERIFY(program.waitForFinished(kWaitMs));
}

void TestSampleMarket::programRejectsBadOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("port not a number") << QStringList {u"--port"_s, u"x"_s};
    QTest::newRow("port too large") << QStringList {u"--port"_s, u"70000"_s};
    QTest::newRow("negative seed") << QStringList {u"--seed"_s, u"-1"_s};
    QTest::newRow("negative day") << QStringList {u"--day"_s, u"-1"_s};
    QTest::newRow("day not a number") << QStringList {u"--day"_s, u"next"_s};
    QTest::newRow("count not a number") << QStringList {u"--works-per-category"_s, u"art=x"_s};
    QTest::newRow("unknown category") << QStringList {u"--works-per-category"_s, u"sculpture=3"_s};
    QTest::newRow("count without category") << QStringList {u"--works-per-category"_s, u"art"_s};
    // The comma at the end leaves an empty item, which is an error and is not passed over.
    QTest::newRow("empty count item") << QStringList {u"--works-per-category"_s, u"art=3,"_s};
    QTest::newRow("no works per page") << QStringList {u"--works-per-page"_s, u"0"_s};
    QTest::newRow("fail status without status") << QStringList {u"--fail-status"_s, u"art:1"_s};
    // A status of 200 is no failure; the fault takes only 400 to 599.
    QTest::newRow("fail status not an error") << QStringList {u"--fail-status"_s, u"art:1:200"_s};
    QTest::newRow("fail status, unknown category") << QStringList {u"--fail-status"_s, u"sculpture:1:500"_s};
    QTest::newRow("close without page") << QStringList {u"--close"_s, u"art"_s};
    QTest::newRow("close, bad page") << QStringList {u"--close"_s, u"art:-1"_s};
    QTest::newRow("negative delay") << QStringList {u"--delay-ms"_s, u"-5"_s};
    QTest::newRow("negative expiry") << QStringList {u"--session-expires-after"_s, u"-1"_s};
    QTest::newRow("empty user") << QStringList {u"--user"_s, QString()};
    QTest::newRow("account without seed") << QStringList {u"--accounts"_s, u"demo:demo"_s};
    QTest::newRow("account with a bad seed") << QStringList {u"--accounts"_s, u"demo:demo:x"_s};
    QTest::newRow("account without password") << QStringList {u"--accounts"_s, u"demo::1"_s};
    QTest::newRow("account without user") << QStringList {u"--accounts"_s, u":demo:1"_s};
    QTest::newRow("an empty account") << QStringList {u"--accounts"_s, u"demo:demo:1,"_s};
    // Settings allows a user name twice, with the first one winning, but the command line refuses
    // it.
    QTest::newRow("a user twice") << QStringList {u"--accounts"_s, u"demo:a:1,demo:b:2"_s};
    // The list already names user, password and seed for each account, so giving one of them
    // separately as well would be ambiguous and is refused.
    QTest::newRow("accounts and a user")
        << QStringList {u"--accounts"_s, u"demo:demo:1"_s, u"--user"_s, u"ann"_s};
    QTest::newRow("accounts and a seed") << QStringList {u"--seed"_s, u"3"_s, u"--accounts"_s, u"a:b:1"_s};
    QTest::newRow("unknown option") << QStringList {u"--bogus"_s};
    QTest::newRow("value missing") << QStringList {u"--port"_s};
    QTest::newRow("positional argument") << QStringList {u"art"_s};
}

// Each bad command line is tried twice: on the parser directly, for the message, and on the real
// program, which must print that same message and end by itself.
void TestSampleMarket::programRejectsBadOptions()
{
    QFETCH(QStringList, arguments);
    const CommandLine c = parseCommandLine(QStringList {u"sample-market"_s} + arguments);
    QVERIFY(!c.options);
    QVERIFY(!c.error.isEmpty());

    QProcess program;
    program.start(QStringLiteral(SAMPLE_MARKET_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(kWaitMs));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    // Standard output stays empty, so a caller waiting for the address line does not take an error
    // for it. Exit code 2 marks wrong usage.
    QVERIFY(program.readAllStandardOutput().isEmpty());
    QVERIFY(program.readAllStandardError().contains(c.error.toUtf8()));
}

// Builds a main() with a QCoreApplication: sockets, timers and processes need an event loop, but
// the tests need no display.
QTEST_GUILESS_MAIN(TestSampleMarket)
#include "tst_samplemarket.moc"
