// SPDX-License-Identifier: MIT
#include "browser/browserprofile.h"
#include "browser/firstrequest.h"
#include "browser/webenginebrowser.h"
#include "browser/webengineenvironment.h"
#include "e2esupport.h"
#include "samplemarket.h"
#include "scan/listingreader.h"
#include "scan/statstable.h"

#include <QAccessible>
#include <QDir>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

#include <sys/types.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Wraps a fragment in a complete utf-8 document. The title is the single letter t, which later
// tests compare with LoadResult::title, so changing it here breaks documentTypes, partNeverArrives
// and parserWaits. The body text starts directly after the body tag, so a fragment that wants a
// line break there has to bring its own.
QByteArray page(const QByteArray &body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>" + body
        + "</body></html>";
}

// A picture of one pixel.
QByteArray tinyPng()
{
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
}

// The messages the application logs while a test watches.
QStringList g_messages;
// qInstallMessageHandler takes a plain function pointer, which can carry no state; that is why the
// messages go to a list at namespace scope. While this handler is installed it replaces the
// previous one, and it passes nothing on.
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

// A small site on loopback with every kind of answer a pane has to deal with.
class TestSite
{
public:
    // Registers the routes and then starts listening, so no request can arrive before its route
    // exists. The server lives in the test's own process and answers from the event loop: a test
    // has to wait with the QTRY macros or qWait, which keep that loop turning. A blocking wait
    // would also stop the server from answering.
    TestSite()
    {
        // The last part of the address comes back as the text of the name paragraph, so a test can
        // tell from the markup which page is shown: /page/two gives a paragraph reading "two". The
        // link with the id next is there for linkFollowedInPage.
        m_server.route(u"/page/<arg>"_s, [](const QString &name) {
            return QHttpServerResponse("text/html",
                page("\n<p id=\"name\">" + name.toUtf8()
                    + "</p>\n"
                      "<a id=\"next\" href=\"/page/clicked\">next</a>\n"));
        });
        // Mixes the three kinds of line break, CR LF, CR alone and LF alone, with attributes that
        // do and do not need quotes, escaped characters, and a script containing text that looks
        // like a tag. markupForm checks what becomes of each of them, so the exact bytes matter.
        m_server.route(u"/form"_s, [] {
            return QHttpServerResponse("text/html",
                page("\n<div id=\"stats\" class=\"a b\">\r\n"
                     "<a href=\"/works/1/edit\" class=\"title\">Sun &amp; Sea</a>\r"
                     "<img alt=\"\" src=\"x.png\" title=\"a&gt;b\">\n"
                     "</div>\n<script>var s = \"<li class='x'>\" + (1 < 2);</script>\n"));
        });
        // An error status with a body of its own: the load has to count as failed while the page's
        // markup can still be read.
        m_server.route(u"/missing"_s, [] {
            return QHttpServerResponse(
                "text/html", page("<p id=\"error\">Not here</p>"), QHttpServerResponse::StatusCode::NotFound);
        });
        m_server.route(u"/broken"_s, [] {
            return QHttpServerResponse("text/html", page("<p id=\"error\">Broken</p>"),
                QHttpServerResponse::StatusCode::InternalServerError);
        });
        m_server.route(u"/redirect"_s, [] {
            QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
            response.addHeader("Location", "/page/final");
            return response;
        });
        // Closes the connection before a single byte of an answer is sent. The engine reports this
        // as an empty response, which is a different error from a refused connection.
        m_server.route(u"/closed"_s, [](const QHttpServerRequest &, QHttpServerResponder &&responder) {
            responder.socket()->disconnectFromHost();
        });
        // Leaves the request open by moving the responder into m_held. The client goes on waiting
        // until answerSlow() is called. The socket is noted before the responder is moved from.
        m_server.route(u"/slow"_s, [this](const QHttpServerRequest &, QHttpServerResponder &&responder) {
            QTcpSocket *socket = responder.socket();
            m_held.push_back(
                std::make_unique<Held>(Held {QPointer<QTcpSocket>(socket), std::move(responder)}));
        });
        // Max-Age makes this a persistent cookie, here for one day (86400 seconds). A cookie
        // without a lifetime belongs to the session and could not be expected after a restart.
        m_server.route(u"/set-cookie"_s, [] {
            QHttpServerResponse response("text/html", page("<p id=\"set\">set</p>"));
            response.addHeader("Set-Cookie", "remember=kept42; Max-Age=86400; Path=/");
            return response;
        });
        // Puts the request's Cookie header into the page, so a test can read from the markup what
        // the engine sent.
        m_server.route(u"/show-cookie"_s, [](const QHttpServerRequest &request) {
            return QHttpServerResponse(
                "text/html", page("<p id=\"cookie\">" + request.value("cookie") + "</p>"));
        });
        // Two ways for a page to reload itself without end: "meta" through a refresh with a delay
        // of zero, any other argument through a script that reloads once the load event has fired.
        // Built without page() because the addition has to go into the head.
        m_server.route(u"/reload/<arg>"_s, [](const QString &how) {
            const QByteArray head = how == u"meta" ? "<meta http-equiv=\"refresh\" content=\"0\">"
                                                   : "<script>addEventListener('load', function () { "
                                                     "location.reload(); });</script>";
            return QHttpServerResponse("text/html",
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title>" + head
                    + "</head><body><p id=\"name\">reloading</p></body></html>");
        });
        // A document that is in while one part of it never arrives.
        m_server.route(u"/late/<arg>"_s, [](const QString &part) {
            // Neither part holds up the parser: a picture loads beside the document, and async
            // lets parsing go on while the script is fetched. The text is therefore complete,
            // while the load event waits for /slow.
            const QByteArray late = part == u"picture" ? "<img src=\"/slow\" alt=\"\">"
                                                       : "<script async src=\"/slow\"></script>";
            return QHttpServerResponse("text/html", page("<p id=\"name\">all text here</p>" + late));
        });
        // A table, and a script the page must run before it goes on that never answers: after the
        // table or inside it.
        m_server.route(u"/waits/<arg>"_s, [](const QString &where) {
            // Without async or defer a script stops the parser until it has been fetched and run.
            // Whatever follows it in the source, such as the paragraph with the id after, is not
            // in the document while /slow stays silent.
            const QByteArray script = "<script src=\"/slow\"></script>\n";
            // With "inside" the script sits between the two rows, so the parser has seen row 1 and
            // not row 2 or the end of the table. With any other argument both rows and the closing
            // tags come before the script.
            const QByteArray rows = "<tr><td>row 1</td></tr>\n" + (where == u"inside" ? script : QByteArray())
                + "<tr><td>row 2</td></tr>\n";
            const QByteArray table = "<table><tbody>\n" + rows + "</tbody></table>\n"
                + (where == u"inside" ? QByteArray() : script);
            return QHttpServerResponse("text/html",
                page("\n<div id=\"list\">\n<p id=\"name\">rows</p>\n" + table
                    + "<p id=\"after\">after the script</p>\n</div>\n"));
        });
        // Half a document, then nothing.
        m_server.route(u"/half"_s, [this](const QHttpServerRequest &, QHttpServerResponder &&responder) {
            QTcpSocket *socket = responder.socket();
            // Written straight to the socket, past the responder, because the answer has to stay
            // unfinished. The header promises 100000 bytes and only the start of a document
            // follows, so the client keeps waiting for the rest.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n"
                          "<!DOCTYPE html><html><head><title>t</title></head><body><p id=\"name\">half");
            m_half.push_back(
                std::make_unique<Held>(Held {QPointer<QTcpSocket>(socket), std::move(responder)}));
        });
        m_server.route(u"/dialog/<arg>"_s, [](const QString &kind) {
            // Each expression gives a string showing what the script got back. alert() returns
            // nothing useful, so the comma expression yields 'alert done' once the call has
            // returned. String() turns the false of confirm() and the null of prompt() into
            // visible text.
            const QByteArray call = kind == u"alert" ? "(alert('Hello'), 'alert done')"
                : kind == u"confirm"                 ? "String(confirm('Sure?'))"
                                                     : "String(prompt('Name?', 'default'))";
            return QHttpServerResponse("text/html",
                page("<p id=\"answer\"></p><script>document.getElementById('answer').textContent = " + call
                    + ";</script>"));
        });
        m_server.route(u"/console"_s, [] {
            // The doubled backslashes leave the escapes to JavaScript, so the message itself holds
            // terminal colour sequences around "page 1: 9999 works". The second call logs at a
            // lower level, so that both an error and an ordinary message are covered.
            return QHttpServerResponse("text/html",
                page("<p id=\"name\">console</p><script>console.error('\\u001b[31mpage 1: 9999 "
                     "works\\u001b[0m'); console.log('log line');</script>"));
        });
        // Plain text, a picture, and for any other argument an HTML answer with no bytes in it at
        // all.
        m_server.route(u"/typed/<arg>"_s, [](const QString &type) {
            if (type == u"text")
                return QHttpServerResponse("text/plain", "9999 works\n");
            if (type == u"image")
                return QHttpServerResponse("image/png", tinyPng());
            return QHttpServerResponse("text/html", QByteArray());
        });
        // Redirects to its own address, so the engine never reaches a page and gives up after its
        // own limit of redirects.
        m_server.route(u"/loop"_s, [] {
            QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
            response.addHeader("Location", "/loop");
            return response;
        });
        // Port 0 lets the system choose a free port, so several runs can go on side by side. The
        // port actually taken is kept for address(); 0 stands for failure, which isListening()
        // reports.
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return m_port != 0; }
    // The path needs its leading slash, as it is put directly behind the port number.
    QString address(const QString &path) const
    {
        return u"http://127.0.0.1:"_s + QString::number(m_port) + path;
    }
    // The number of /slow requests held at the moment. answerSlow() sets it back to zero and
    // cleanup() calls that after each test, so a test can wait for exactly 1 to know that its own
    // request has reached the site.
    qsizetype slowRequests() const { return qsizetype(m_held.size()); }

    // Answers every held request of the slow page whose client still waits.
    void answerSlow()
    {
        for (const auto &held : m_held) {
            // A pane that was deleted or has gone on to another page may have dropped its
            // connection by now. The pointer is null if the socket is gone, and the state tells
            // whether anyone is still there to be answered.
            if (held->socket && held->socket->state() == QAbstractSocket::ConnectedState)
                held->responder.write(page("<p id=\"slow\">late</p>"), "text/html");
        }
        m_held.clear();
        // These clients already have a status line and headers, so no second answer can be given
        // to them. Closing the connection is what ends their wait.
        for (const auto &held : m_half) {
            if (held->socket)
                held->socket->disconnectFromHost();
        }
        m_half.clear();
    }

private:
    // An unanswered request. The responder is kept so that the answer can be given later; the
    // guarded pointer becomes null by itself when the socket is destroyed, which the site cannot
    // foresee.
    struct Held
    {
        QPointer<QTcpSocket> socket;
        QHttpServerResponder responder;
    };

    // Declared before the two lists so that it is destroyed after them: members go in reverse
    // order, and the held responders belong to connections of this server.
    QHttpServer m_server;
    quint16 m_port = 0;
    std::vector<std::unique_ptr<Held>> m_held;
    std::vector<std::unique_ptr<Held>> m_half;
};

// Chromium goes on writing a profile's folder for a while after the profile is deleted: the folders
// are removed when the process ends, after the web engine has shut down.
QString newProfileFolder()
{
    static QTemporaryDir root;
    // Counted up before use, so the folders are profile-1, profile-2 and so on, and no two callers
    // in one process share cookies or cache. An empty string is returned if the folder cannot be
    // made, and callers check for that.
    static int count = 0;
    const QString path = root.filePath(u"profile-"_s + QString::number(++count));
    return QDir().mkpath(path) ? path : QString();
}

// The spy keeps one list of arguments per signal, and the LoadResult is the first argument.
// Counting starts at 0, so the result of the second completion is at 1. The index has to be below
// spy.count(); wait for the count first.
LoadResult resultAt(const QSignalSpy &spy, qsizetype i)
{
    return spy.at(i).at(0).value<LoadResult>();
}

// Every line break CR LF: no CR without LF after it, no LF without CR before it.
bool hasOnlyCrLfBreaks(const QString &s)
{
    // Both directions are checked, each with a bounds test before the neighbour is looked at.
    // "a\r\nb" passes: the CR at 1 has an LF after it and the LF at 2 has a CR before it. A CR as
    // the last character or an LF as the first one fails, and a string without breaks passes.
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\r' && (i + 1 >= s.size() || s[i + 1] != u'\n'))
            return false;
        if (s[i] == u'\n' && (i == 0 || s[i - 1] != u'\r'))
            return false;
    }
    return true;
}

} // namespace

// Drives a real pane against TestSite. One site and one profile serve the whole run, while init()
// and cleanup() give every test and every data row a fresh pane and spy. Most tests follow one
// path: navigate(), wait until the spy has counted documentComplete, then look at the LoadResult
// and at bodyMarkup(). The count matters as much as the result, since a load that completes twice,
// or not at all, shifts the later entries.
class TestWebEngineBrowser : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls these four by name: the TestCase pair once around the whole run, init() and
    // cleanup() around each test and each data row. If initTestCase() fails, the tests do not run.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Tests run in the order declared here. A slot ending in _data fills the table for the slot of
    // the same name without that ending, and does not count as a test itself.
    void loadCompletesOnce();
    void firstRequestHeardBeforeItsAnswer();
    void failedLoads_data();
    void failedLoads();
    void redirectGivesFinalAddress();
    void markupForm();
    void timeOut();
    void unreadPage();
    void newerNavigateCutsShort();
    void linkFollowedInPage();
    void deletedDuringLoad();
    void cookieSurvivesRestart();
    void selfReloadingPage_data();
    void selfReloadingPage();
    void partNeverArrives_data();
    void partNeverArrives();
    void parserWaits_data();
    void parserWaits();
    void listingWhoseLastScriptNeverAnswers();
    void accessibilitySwitch_data();
    void accessibilitySwitch();
    void signInFormIsAccessible();
    void dialogsWhenUnattended_data();
    void dialogsWhenUnattended();
    void consoleWhenUnattended();
    void documentTypes_data();
    void documentTypes();

private:
    std::unique_ptr<TestSite> m_site;
    // Owned by this class without a smart pointer and deleted in cleanupTestCase(). A web engine
    // profile has to outlive the pages that use it, so no pane may be left at that point.
    QWebEngineProfile *m_profile = nullptr;
    std::unique_ptr<WebEngineBrowser> m_browser;
    // Listens to documentComplete of the current pane. It holds its own copy of what it recorded,
    // so it can still be read after the pane is gone, as deletedDuringLoad does.
    std::unique_ptr<QSignalSpy> m_spy;
};

void TestWebEngineBrowser::initTestCase()
{
    m_site = std::make_unique<TestSite>();
    QVERIFY(m_site->isListening());
    const QString folder = newProfileFolder();
    QVERIFY(!folder.isEmpty());
    m_profile = createBrowserProfile(ProfilePlace::in(folder));
}

void TestWebEngineBrowser::init()
{
    // A new pane means that the time limits, the unattended setting and the handlers of one test
    // do not carry over to the next. The profile does carry over, and with it cookies and cache.
    m_browser = std::make_unique<WebEngineBrowser>(m_profile);
    m_browser->view()->resize(800, 600);
    m_browser->view()->show();
    // Connected before a test can add its own handler. Slots run in the order they were connected,
    // so a completion is already in the spy when a handler such as the one in timeOut() sees it.
    m_spy = std::make_unique<QSignalSpy>(m_browser.get(), &Browser::documentComplete);
}

void TestWebEngineBrowser::cleanup()
{
    // The spy goes before the pane it watches. The site lets go of its held requests last, when no
    // pane is left that could take a late answer for a completed load.
    m_spy.reset();
    m_browser.reset();
    m_site->answerSlow();
}

void TestWebEngineBrowser::cleanupTestCase()
{
    // Pages first, then their profile, while the application still runs.
    delete m_profile;
    m_profile = nullptr;
}

void TestWebEngineBrowser::firstRequestHeardBeforeItsAnswer()
{
    // The watch has to be in place before navigate(), or the first request could leave unheard.
    FirstRequestWatch watch(m_browser->page());
    QSignalSpy sent(&watch, &FirstRequestWatch::sent);
    // The site holds its answer: the request is told while the page is still on its way.
    m_browser->navigate(m_site->address(u"/slow"_s));
    QTRY_COMPARE(sent.count(), 1);
    // The request has been reported and nothing has completed yet: this is the order the test is
    // about. The held answer keeps the gap open, so the check does not depend on timing.
    QCOMPARE(m_spy->count(), 0);
    m_site->answerSlow();
    QTRY_COMPARE(m_spy->count(), 1);
    QVERIFY(resultAt(*m_spy, 0).ok);
    // Once: later pages go as they always do.
    m_browser->navigate(m_site->address(u"/page/two"_s));
    QTRY_COMPARE(m_spy->count(), 2);
    QVERIFY(resultAt(*m_spy, 1).ok);
    QCOMPARE(sent.count(), 1);
}

void TestWebEngineBrowser::loadCompletesOnce()
{
    m_browser->navigate(m_site->address(u"/page/one"_s));
    QTRY_COMPARE(m_spy->count(), 1);
    const LoadResult result = resultAt(*m_spy, 0);
    QVERIFY(result.ok);
    QCOMPARE(result.httpStatus, 200);
    QCOMPARE(result.errorString, QString());
    QCOMPARE(result.address, m_site->address(u"/page/one"_s));
    // The site sends id="name", yet the markup form drops quotes that an attribute value does not
    // need. Comparisons with bodyMarkup() have to be written in that form.
    QVERIFY(m_browser->bodyMarkup().contains(u"<p id=name>one</p>"_s));

    // A second load on the same pane completes once as well: no count of the first is left behind.
    m_browser->navigate(m_site->address(u"/page/two"_s));
    QTRY_COMPARE(m_spy->count(), 2);
    QVERIFY(resultAt(*m_spy, 1).ok);
    QVERIFY(m_browser->bodyMarkup().contains(u"<p id=name>two</p>"_s));
    m_browser->navigate(m_site->address(u"/page/three"_s));
    QTRY_COMPARE(m_spy->count(), 3);
    QCOMPARE(resultAt(*m_spy, 2).address, m_site->address(u"/page/three"_s));
}

void TestWebEngineBrowser::failedLoads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QString>("errorString");
    QTest::addColumn<QString>("markup"); // what the shown page's markup holds

    // An HTTP error keeps its status and its page. The rows further down never get a usable
    // answer, so they expect status 0 and leave the markup column empty, which skips the markup
    // check.
    QTest::newRow("not found") << u"/missing"_s << 404 << u"HTTP 404 Not Found"_s
                               << u"<p id=error>Not here</p>"_s;
    QTest::newRow("server error") << u"/broken"_s << 500 << u"HTTP 500 Internal Server Error"_s
                                  << u"<p id=error>Broken</p>"_s;
    QTest::newRow("connection closed")
        << u"/closed"_s << 0
        << u"the server closed the connection without an answer (net::ERR_EMPTY_RESPONSE)"_s << QString();
    // "refused" and "invalid" are marks and not paths: failedLoads() replaces the address built
    // from them.
    QTest::newRow("nothing listening")
        << u"refused"_s << 0 << u"the connection was refused (net::ERR_CONNECTION_REFUSED)"_s << QString();
    QTest::newRow("not an address") << u"invalid"_s << 0 << u"not a valid address"_s << QString();
    QTest::newRow("redirect loop")
        << u"/loop"_s << 0
        << u"the site sends the page on to itself in a loop (net::ERR_TOO_MANY_REDIRECTS)"_s << QString();
}

void TestWebEngineBrowser::failedLoads()
{
    QFETCH(QString, path);
    QFETCH(int, httpStatus);
    QFETCH(QString, errorString);
    QFETCH(QString, markup);

    QString address = m_site->address(path);
    if (path == u"refused") {
        // Takes a free port from the system and gives it up again at the end of this block, so
        // that nothing is listening there when the pane connects. The number has to be read while
        // the server is still open.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        address = u"http://127.0.0.1:"_s + QString::number(closed.serverPort()) + u"/x"_s;
    } else if (path == u"invalid") {
        address = u"no address at all"_s;
    }
    m_browser->navigate(address);
    QTRY_COMPARE(m_spy->count(), 1);
    const LoadResult result = resultAt(*m_spy, 0);
    QVERIFY(!result.ok);
    QCOMPARE(result.httpStatus, httpStatus);
    QCOMPARE(result.errorString, errorString);
    // The address reported is the one asked for, even when it is no address at all, so a caller
    // can match a failure to its request.
    QCOMPARE(result.address, address);
    if (!markup.isEmpty())
        QVERIFY2(m_browser->bodyMarkup().contains(markup), qPrintable(m_browser->bodyMarkup()));

    // The pane goes on working after a failure.
    m_browser->navigate(m_site->address(u"/page/after"_s));
    QTRY_COMPARE(m_spy->count(), 2);
    QVERIFY(resultAt(*m_spy, 1).ok);
}

void TestWebEngineBrowser::redirectGivesFinalAddress()
{
    m_browser->navigate(m_site->address(u"/redirect"_s));
    QTRY_COMPARE(m_spy->count(), 1);
    const LoadResult result = resultAt(*m_spy, 0);
    QVERIFY(result.ok);
    QCOMPARE(result.httpStatus, 200);
    // The result names the page the redirect led to, not the address given to navigate(), and the
    // status is that of the final answer, 200 and not 302.
    QCOMPARE(result.address, m_site->address(u"/page/final"_s));
    QVERIFY(m_browser->bodyMarkup().contains(u"<p id=name>final</p>"_s));
}

void TestWebEngineBrowser::markupForm()
{
    m_browser->navigate(m_site->address(u"/form"_s));
    QTRY_COMPARE(m_spy->count(), 1);
    QVERIFY(resultAt(*m_spy, 0).ok);
    const QString markup = m_browser->bodyMarkup();
    QVERIFY2(markup.startsWith(u"<body>"_s), qPrintable(markup));
    QVERIFY2(markup.endsWith(u"</body>"_s), qPrintable(markup));
    // The site sent CR LF, CR and LF. An HTML parser turns all of them into LF, and the markup
    // form then writes each as CR LF, so no trace of the original mixture may remain.
    QVERIFY2(hasOnlyCrLfBreaks(markup), qPrintable(markup));
    // Quotes stay where the value has a space in it and go where it is a plain word: id=stats
    // beside class="a b". The same rule explains the next checks: an address with slashes, an
    // empty value and a value with > keep their quotes, while x.png loses them.
    QVERIFY2(markup.contains(u"\r\n<div id=stats class=\"a b\">\r\n"_s), qPrintable(markup));
    QVERIFY2(markup.contains(u"<a href=\"/works/1/edit\" class=title>Sun &amp; Sea</a>\r\n"_s),
        qPrintable(markup));
    QVERIFY2(markup.contains(u"<img alt=\"\" src=x.png title=\"a>b\">"_s), qPrintable(markup));
    // Script text is raw text in HTML, so the less-than signs and quotes in it must come through
    // unescaped, unlike the &amp; in the link's text.
    QVERIFY2(
        markup.contains(u"<script>var s = \"<li class='x'>\" + (1 < 2);</script>"_s), qPrintable(markup));
}

void TestWebEngineBrowser::timeOut()
{
    m_browser->setLoadTimeLimit(1500ms);
    // Carries on from inside the completion, as a scan does: the stopped load must not complete the next one.
    const QString after = m_site->address(u"/page/after-timeout"_s);
    // Starts with a text the pane would not give, so that the empty string expected later proves
    // the handler ran and found nothing.
    QString markupAtTimeOut = u"not read"_s;
    connect(m_browser.get(), &Browser::documentComplete, m_browser.get(),
        [this, after, &markupAtTimeOut](const LoadResult &r) {
            // The handler hears all three completions, and only the timed-out one may start the
            // next load. Without this test every completed page would ask for another.
            if (r.errorString != u"timed out")
                return;
            markupAtTimeOut = m_browser->bodyMarkup();
            m_browser->navigate(after);
        });

    m_browser->navigate(m_site->address(u"/page/before"_s));
    // A page is loaded first so that there is an earlier markup which could wrongly show through
    // when the slow load times out.
    QTRY_COMPARE(m_spy->count(), 1);
    m_browser->navigate(m_site->address(u"/slow"_s));
    // Three completions: the page before, the timed-out load, and the page asked for from the
    // handler. A late completion from the stopped load would take the third place and fail the
    // address check below. The wait is far longer than the limit of 1500 ms, to leave room on a
    // slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(m_spy->count(), 3, 30000);
    const LoadResult result = resultAt(*m_spy, 1);
    QVERIFY(!result.ok);
    QCOMPARE(result.httpStatus, 0);
    QCOMPARE(result.errorString, u"timed out"_s);
    QCOMPARE(result.address, m_site->address(u"/slow"_s));
    QCOMPARE(markupAtTimeOut, QString()); // nothing of an earlier page

    const LoadResult next = resultAt(*m_spy, 2);
    QVERIFY2(next.ok, qPrintable(next.errorString));
    QCOMPARE(next.address, after);
    QVERIFY(m_browser->bodyMarkup().contains(u"after-timeout"_s));
}

void TestWebEngineBrowser::unreadPage()
{
    m_browser->navigate(m_site->address(u"/page/before"_s));
    QTRY_COMPARE(m_spy->count(), 1);

    // The page's renderer dies the moment its load ends, before the pane can ask it for the markup.
    m_browser->setReadTimeLimit(1000ms);
    // The local name hides the page() helper for the rest of this test.
    QWebEnginePage *page = m_browser->page();
    const auto killer = connect(page, &QWebEnginePage::loadFinished, page, [page] {
        // The process number has to be positive: kill() with 0 would signal the whole process
        // group, this test included, and negative numbers address groups too. SIGKILL cannot be
        // caught, so the renderer has no chance to answer.
        if (page->renderProcessPid() > 0)
            ::kill(pid_t(page->renderProcessPid()), SIGKILL);
    });
    m_browser->navigate(m_site->address(u"/page/gone"_s));
    QTRY_COMPARE(m_spy->count(), 2);
    // Without this the renderer of the next load would be killed as well, and the check that the
    // pane recovers could not succeed.
    disconnect(killer);
    const LoadResult result = resultAt(*m_spy, 1);
    QVERIFY(!result.ok);
    // The answer itself did arrive, so its status stays 200 although the load counts as failed. A
    // caller therefore has to look at ok and not at the status alone.
    QCOMPARE(result.httpStatus, 200);
    QCOMPARE(result.errorString, u"the page could not be read"_s);
    QCOMPARE(result.address, m_site->address(u"/page/gone"_s));
    QCOMPARE(m_browser->bodyMarkup(), QString());

    // A new renderer serves the next load.
    m_browser->setReadTimeLimit(WebEngineBrowser::kDefaultReadTimeLimit);
    m_browser->navigate(m_site->address(u"/page/after"_s));
    QTRY_COMPARE(m_spy->count(), 3);
    QVERIFY(resultAt(*m_spy, 2).ok);
    QVERIFY(m_browser->bodyMarkup().contains(u"<p id=name>after</p>"_s));
}

void TestWebEngineBrowser::newerNavigateCutsShort()
{
    m_browser->setLoadTimeLimit(2000ms);
    m_browser->navigate(m_site->address(u"/slow"_s));
    // Waits until the site really holds the first request. Otherwise the second navigate() could
    // replace a load that had not yet left the pane, which is a simpler case than the one meant
    // here.
    QTRY_COMPARE(m_site->slowRequests(), qsizetype(1));
    m_browser->navigate(m_site->address(u"/page/second"_s));
    // The count is 1 and belongs to the second page: a load that is cut short by a newer one gives
    // no completion of its own.
    QTRY_COMPARE(m_spy->count(), 1);
    QCOMPARE(resultAt(*m_spy, 0).address, m_site->address(u"/page/second"_s));
    QVERIFY(resultAt(*m_spy, 0).ok);

    // Neither a late answer for the first load nor the first load's time limit completes anything now:
    // the next completion is the third load's, after the first one's time limit has passed.
    m_site->answerSlow();
    // The first load's limit was 2000 ms, so after 2500 ms its timer would have fired if it were
    // still running. A stray completion would then sit at index 1, where the third page is
    // expected.
    QTest::qWait(2500);
    m_browser->navigate(m_site->address(u"/page/third"_s));
    QTRY_COMPARE(m_spy->count(), 2);
    QCOMPARE(resultAt(*m_spy, 1).address, m_site->address(u"/page/third"_s));
    QVERIFY(resultAt(*m_spy, 1).ok);
}

void TestWebEngineBrowser::linkFollowedInPage()
{
    m_browser->navigate(m_site->address(u"/page/links"_s));
    QTRY_COMPARE(m_spy->count(), 1);
    // The click runs in the page's own world and starts a load that navigate() knows nothing
    // about. Such a load has to be completed and reported in the same way as one asked for.
    m_browser->page()->runJavaScript(
        u"document.getElementById('next').click()"_s, QWebEngineScript::MainWorld);
    QTRY_COMPARE(m_spy->count(), 2);
    const LoadResult result = resultAt(*m_spy, 1);
    QVERIFY(result.ok);
    QCOMPARE(result.address, m_site->address(u"/page/clicked"_s));
    QVERIFY(m_browser->bodyMarkup().contains(u"<p id=name>clicked</p>"_s));
}

void TestWebEngineBrowser::deletedDuringLoad()
{
    m_browser->navigate(m_site->address(u"/slow"_s));
    QTRY_COMPARE(m_site->slowRequests(), qsizetype(1));
    // Deletes the pane in the middle of a load. The spy outlives it and shows that the destructor
    // reported no completion.
    m_browser.reset();
    QCOMPARE(m_spy->count(), 0);
    m_site->answerSlow();

    // The profile serves a new pane as before.
    init();
    m_browser->navigate(m_site->address(u"/page/again"_s));
    QTRY_COMPARE(m_spy->count(), 1);
    QVERIFY(resultAt(*m_spy, 0).ok);
}

void TestWebEngineBrowser::cookieSurvivesRestart()
{
    // A restart is a second process: the first sets the cookie and quits at once, the next shows it.
    const QString folder = newProfileFolder();
    QVERIFY(!folder.isEmpty());
    // Uses a folder of its own, apart from the shared profile, because two processes work on it
    // one after the other. The first run has to have ended before the second starts, so that the
    // cookie can only come from disk.
    const PaneRun first = runPaneChild(folder, m_site->address(u"/set-cookie"_s));
    QCOMPARE(first.exitCode, 0);
    const PaneRun next = runPaneChild(folder, m_site->address(u"/show-cookie"_s));
    QCOMPARE(next.exitCode, 0);
    // A browser sends back just the name and value; Max-Age and Path stay with it and do not
    // appear in the Cookie header.
    QVERIFY2(next.markup.contains(u"<p id=cookie>remember=kept42</p>"_s), qPrintable(next.markup));
}

void TestWebEngineBrowser::selfReloadingPage_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("refresh at once") << u"meta"_s;
    QTest::newRow("reload when loaded") << u"script"_s;
}

void TestWebEngineBrowser::selfReloadingPage()
{
    QFETCH(QString, how);
    // Whatever the page does after it has loaded neither extends the load's time limit nor keeps it
    // from completing: the page is read as it loaded.
    m_browser->setLoadTimeLimit(3000ms);
    m_browser->setReadTimeLimit(5000ms);
    const QString address = m_site->address(u"/reload/"_s + how);
    m_browser->navigate(address);
    // At least one, and not exactly one: each reload may complete too, so the count can pass 1
    // between two looks.
    QTRY_VERIFY_WITH_TIMEOUT(m_spy->count() >= 1, 30000);
    const LoadResult result = resultAt(*m_spy, 0);
    QVERIFY2(result.ok, qPrintable(result.errorString));
    QCOMPARE(result.address, address);
    QVERIFY2(
        m_browser->bodyMarkup().contains(u"<p id=name>reloading</p>"_s), qPrintable(m_browser->bodyMarkup()));

    // The next page asked for comes as ever, though the page goes on reloading until then.
    const QString after = m_site->address(u"/page/after-reloading"_s);
    m_browser->navigate(after);
    // The number of reloads in between is unknown, so the last entry is looked at, again and
    // again, until it is the page asked for. The index is valid because at least one completion
    // was seen above.
    QTRY_VERIFY_WITH_TIMEOUT(resultAt(*m_spy, m_spy->count() - 1).address == after, 30000);
    QVERIFY(resultAt(*m_spy, m_spy->count() - 1).ok);
    QVERIFY(m_browser->bodyMarkup().contains(u"after-reloading"_s));
}

void TestWebEngineBrowser::partNeverArrives_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("read"); // the document is read as it stands; otherwise the load timed out
    // The first two documents are whole and merely lack something beside them, so they are read
    // when time runs out. In the third the document itself is cut off, and half a page must not
    // pass for a page.
    QTest::newRow("a picture") << u"/late/picture"_s << true;
    QTest::newRow("a script") << u"/late/script"_s << true;
    QTest::newRow("the document itself") << u"/half"_s << false;
}

void TestWebEngineBrowser::partNeverArrives()
{
    QFETCH(QString, path);
    QFETCH(bool, read);
    // Leaves an earlier page in the pane, so the empty markup expected for the half document shows
    // that nothing old is handed out.
    m_browser->navigate(m_site->address(u"/page/before"_s));
    QTRY_COMPARE(m_spy->count(), 1);

    m_browser->setLoadTimeLimit(2000ms);
    m_browser->setReadTimeLimit(2000ms);
    m_browser->navigate(m_site->address(path));
    QTRY_COMPARE_WITH_TIMEOUT(m_spy->count(), 2, 30000);
    const LoadResult result = resultAt(*m_spy, 1);
    QCOMPARE(result.address, m_site->address(path));
    if (read) {
        QVERIFY2(result.ok, qPrintable(result.errorString));
        QCOMPARE(result.errorString, QString());
        // The title is reported as for a normal load, although the load event never fired.
        QCOMPARE(result.title, u"t"_s);
        QVERIFY2(m_browser->bodyMarkup().contains(u"<p id=name>all text here</p>"_s),
            qPrintable(m_browser->bodyMarkup()));
    } else {
        QVERIFY(!result.ok);
        QCOMPARE(result.errorString, u"timed out"_s);
        QCOMPARE(m_browser->bodyMarkup(), QString());
    }

    // What was still loading is given up: the next load completes on its own.
    m_browser->navigate(m_site->address(u"/page/next"_s));
    QTRY_COMPARE_WITH_TIMEOUT(m_spy->count(), 3, 30000);
    QVERIFY(resultAt(*m_spy, 2).ok);
    QVERIFY(m_browser->bodyMarkup().contains(u"<p id=name>next</p>"_s));
}

void TestWebEngineBrowser::parserWaits_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("tested"); // the load is asked for with a test of what has arrived
    QTest::addColumn<bool>("read"); // the part that has arrived is read; otherwise the load timed out
    // Three cases: the test accepts what has arrived; the same page without a test, which times
    // out because nobody can say that the part is enough; and a table cut off in the middle, which
    // the test refuses.
    QTest::newRow("after the table") << u"/waits/after"_s << true << true;
    QTest::newRow("after the table, no test") << u"/waits/after"_s << false << false;
    QTest::newRow("inside the table") << u"/waits/inside"_s << true << false;
}

void TestWebEngineBrowser::parserWaits()
{
    QFETCH(QString, path);
    QFETCH(bool, tested);
    QFETCH(bool, read);
    m_browser->navigate(m_site->address(u"/page/before"_s));
    QTRY_COMPARE(m_spy->count(), 1);

    m_browser->setLoadTimeLimit(2000ms);
    m_browser->setReadTimeLimit(2000ms);
    QStringList tried; // what the test was shown
    // Stands in for a caller's rule for when a document is complete enough. It notes every markup
    // it is shown, so the checks below can tell whether it was asked and what it saw.
    const DocumentTest tableEnded = [&tried](QStringView markup) {
        tried << markup.toString();
        return markup.contains(u"</tbody>");
    };
    // A test given with an address that cannot be loaded belongs to that load only.
    m_browser->navigate(u"no address"_s, tableEnded);
    // This completion takes index 1, which is why the load under test is read at index 2.
    QTRY_COMPARE(m_spy->count(), 2);
    QVERIFY(!resultAt(*m_spy, 1).ok);
    // In the untested row the plain navigate() follows one that was given a test. If that test
    // were still in force, the load would be read and not time out, and tried would not be empty.
    if (tested)
        m_browser->navigate(m_site->address(path), tableEnded);
    else
        m_browser->navigate(m_site->address(path));
    QTRY_COMPARE_WITH_TIMEOUT(m_spy->count(), 3, 30000);
    const LoadResult result = resultAt(*m_spy, 2);
    QCOMPARE(result.address, m_site->address(path));
    const QString markup = m_browser->bodyMarkup();
    if (read) {
        QVERIFY2(result.ok, qPrintable(result.errorString));
        QCOMPARE(result.title, u"t"_s);
        // Up to where the parser waits, in the markup form; what may still grow has no end tag.
        QVERIFY2(markup.startsWith(u"<body>\r\n<div id=list>\r\n<p id=name>rows</p>\r\n<table><tbody>\r\n"_s),
            qPrintable(markup));
        // The body and the list's div are still open, and so is the script, so none of them shows
        // an end tag. The table does, because the parser had passed its end before it met the
        // script.
        QVERIFY2(markup.endsWith(u"<tr><td>row 2</td></tr>\r\n</tbody></table>\r\n<script src=\"/slow\">"_s),
            qPrintable(markup));
        // The markup handed out is exactly the one the test accepted, not a later state of the
        // page.
        QCOMPARE(tried.constLast(), markup);
    } else {
        QVERIFY(!result.ok);
        QCOMPARE(result.errorString, u"timed out"_s);
        QCOMPARE(markup, QString());
    }
    // The test was asked if, and only if, this load was given one. The failed load with the bad
    // address must not have asked it either.
    QCOMPARE(tried.isEmpty(), !tested);
    if (tested) {
        // A table the parser may still be in is shown without its end.
        if (!read)
            QVERIFY2(tried.constLast().endsWith(u"<tr><td>row 1</td></tr>\r\n<script src=\"/slow\">"_s),
                qPrintable(tried.constLast()));
    }

    // What was still loading is given up: the next load completes on its own, and is not tested.
    tried.clear();
    m_browser->navigate(m_site->address(u"/page/next"_s));
    QTRY_COMPARE_WITH_TIMEOUT(m_spy->count(), 4, 30000);
    QVERIFY(resultAt(*m_spy, 3).ok);
    QVERIFY(m_browser->bodyMarkup().contains(u"<p id=name>next</p>"_s));
    QVERIFY(tried.isEmpty());
}

// A listing page of the sample market whose last script never answers is read whole at the time
// limit, as the listing reader reads it.
void TestWebEngineBrowser::listingWhoseLastScriptNeverAnswers()
{
    samplemarket::Settings settings;
    // Sets the sample market to add the hanging script to the listing of the art category. The
    // script comes at the end, so the listing's table is complete before the parser stops.
    settings.faults.openMode = true;
    settings.faults.endCategory = u"art"_s;
    settings.faults.endMarkup = "<script src=\"/hang/end.js\"></script>\n";
    samplemarket::SampleMarket market(settings);
    QVERIFY2(market.listen(), qPrintable(market.errorString()));
    // The end of a table body alone would not do, since some other page can have a table too. The
    // page has to be recognised as a listing as well, and the tag is matched whatever its case.
    const DocumentTest listingTableEnded = [](QStringView markup) {
        return isListingPage(markup) && markup.contains(u"</tbody>", Qt::CaseInsensitive);
    };

    m_browser->setLoadTimeLimit(2000ms);
    m_browser->setReadTimeLimit(2000ms);
    const QString address = market.siteRootText() + u"/mybubble/art"_s;
    m_browser->navigate(address, listingTableEnded);
    QTRY_COMPARE_WITH_TIMEOUT(m_spy->count(), 1, 30000);
    const LoadResult result = resultAt(*m_spy, 0);
    QVERIFY2(result.ok, qPrintable(result.errorString));
    QCOMPARE(result.address, address);

    StatsTable table;
    // Handed to the reader as the running number of works. It starts at 0, so after one page it
    // has to equal the works on that page.
    qsizetype works = 0;
    const ListingPage page
        = readListingPage(m_browser->bodyMarkup(), {market.siteRootText(), 1, false}, works, table);
    QVERIFY(page.hadStatsMarker);
    // The number of works, the table's rows and the link to the next page are all compared with
    // what the market served; a page read short would fail at least one of them.
    QCOMPARE(works, qsizetype(settings.worksPerPage));
    QCOMPARE(table.rows(), qsizetype(settings.worksPerPage));
    QCOMPARE(page.nextLink, u"/mybubble/art?page=2"_s);
    const QList<samplemarket::Work> expected = market.account().worksOnPage(u"art"_s, 1);
    // The last row is compared, not the first: the end of the list is what would be missing if the
    // page had been read too early.
    QCOMPARE(table.cell(table.rows() - 1, StatsTable::Title), expected.constLast().title);
}

void TestWebEngineBrowser::accessibilitySwitch_data()
{
    QTest::addColumn<bool>("set"); // the person set the variable
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after"); // the variable when the engine starts
    QTest::addColumn<bool>("off"); // the engine's switch that keeps pages closed to screen readers
    // A variable that is not set becomes "1". One that is set is left as it is, and both "0" and
    // an empty value bring in the switch. "not set" and "empty" hold the same value and differ in
    // the first column alone.
    QTest::newRow("not set") << false << QByteArray() << QByteArray("1") << false;
    QTest::newRow("on") << true << QByteArray("1") << QByteArray("1") << false;
    QTest::newRow("off") << true << QByteArray("0") << QByteArray("0") << true;
    QTest::newRow("empty") << true << QByteArray() << QByteArray() << true;
}

void TestWebEngineBrowser::accessibilitySwitch()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);
    QFETCH(bool, off);
    // This engine has started already: the environment made here is only looked at.
    const QByteArray variable = qgetenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY");
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // A guard and not a line at the end, because a failed QVERIFY or QCOMPARE returns from the
    // function at once. Later tests and child processes must not inherit the changed environment.
    auto restore = qScopeGuard([&] {
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", variable);
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    });
    if (set)
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", value);
    else
        qunsetenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY");
    // A flag that was there beforehand, to check that the switch is added to the person's own
    // flags and does not replace them.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    prepareWebEngineEnvironment();
    QVERIFY(qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"));
    QCOMPARE(qgetenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"), after);
    const QByteArrayList engineFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ');
    // Works in both directions: the switch has to be there when off is true and missing when it is
    // false. The flags are split at spaces, so the whole word is compared and not a part of one.
    QCOMPARE(engineFlags.contains("--disable-renderer-accessibility"), off);
    QVERIFY(engineFlags.contains("--disable-gpu"));
}

namespace {

// The role and name of every object under `object`, as a screen reader walks them.
void collectAccessible(QAccessibleInterface *object, QStringList &found, int depth = 0)
{
    // A child can be missing, for instance while the tree is still being built, so null is passed
    // over. The depth limit ends the walk at 64 levels below the start, should the tree be very
    // deep or lead back into itself.
    if (!object || depth > 64)
        return;
    found << QString::number(int(object->role())) + u' ' + object->text(QAccessible::Name);
    for (int i = 0; i < object->childCount(); ++i)
        collectAccessible(object->child(i), found, depth + 1);
}

// Has to write an entry exactly as collectAccessible() does, a number, a space and the name, since
// the two are compared as strings. A button named "Sign in" becomes "43 Sign in".
QString accessibleEntry(QAccessible::Role role, const QString &name)
{
    return QString::number(int(role)) + u' ' + name;
}

} // namespace

void TestWebEngineBrowser::signInFormIsAccessible()
{
    // A screen reader on the desktop's accessibility bus makes the application's accessibility active;
    // here the test does.
    QAccessible::setActive(true);
    // Accessibility is a setting of the whole application, so it is switched off again however
    // this test ends; the following tests would otherwise run with it on.
    auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    samplemarket::SampleMarket market;
    QVERIFY2(market.listen(), qPrintable(market.errorString()));
    m_browser->navigate(market.siteRootText() + u"/signin"_s);
    QTRY_COMPARE(m_spy->count(), 1);
    QVERIFY(resultAt(*m_spy, 0).ok);

    // The page's tree arrives from the renderer after the load.
    QStringList found;
    const QStringList fields {accessibleEntry(QAccessible::EditableText, u"User name"_s),
        accessibleEntry(QAccessible::EditableText, u"Password"_s),
        accessibleEntry(QAccessible::CheckBox, u"Remember me"_s),
        accessibleEntry(QAccessible::Button, u"Sign in"_s)};
    const auto formIsRead = [&] {
        // Called again on each try of the wait below, so the list starts afresh every time. After
        // a failure it holds the last tree seen, which is what the message prints.
        found.clear();
        collectAccessible(QAccessible::queryAccessibleInterface(m_browser->view()), found);
        return std::all_of(fields.begin(), fields.end(), [&](const QString &f) { return found.contains(f); });
    };
    QTRY_VERIFY2(formIsRead(), qPrintable(found.join(u'\n')));
    QVERIFY2(found.contains(accessibleEntry(QAccessible::WebDocument, u"Sign in | Sample Market"_s)),
        qPrintable(found.join(u'\n')));
}

void TestWebEngineBrowser::dialogsWhenUnattended_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("answer"); // what the page's script got back
    QTest::newRow("alert") << u"alert"_s << u"alert done"_s;
    QTest::newRow("confirm") << u"confirm"_s << u"false"_s;
    QTest::newRow("prompt") << u"prompt"_s << u"null"_s;
}

void TestWebEngineBrowser::dialogsWhenUnattended()
{
    QFETCH(QString, kind);
    QFETCH(QString, answer);
    m_browser->setUnattended(true);
    // A dialog left open would stop the script and with it the load. The wait is longer than this
    // limit, so such a hang comes out as a failed result with its reason, not merely as a missing
    // completion.
    m_browser->setLoadTimeLimit(20000ms);
    m_browser->navigate(m_site->address(u"/dialog/"_s + kind));
    QTRY_COMPARE_WITH_TIMEOUT(m_spy->count(), 1, 30000);
    const LoadResult result = resultAt(*m_spy, 0);
    QVERIFY2(result.ok, qPrintable(result.errorString));
    // The answers are those of a dialog that was dismissed: confirm() gives false and prompt()
    // gives null, not its default text. The script running on to write them shows that it was not
    // held up.
    QVERIFY2(m_browser->bodyMarkup().contains(u"<p id=answer>"_s + answer + u"</p>"_s),
        qPrintable(m_browser->bodyMarkup()));
}

void TestWebEngineBrowser::consoleWhenUnattended()
{
    g_messages.clear();
    const QtMessageHandler before = qInstallMessageHandler(keepMessage);
    // Puts the earlier handler back even when a check fails, so that later messages reach the
    // normal log again.
    auto restore = qScopeGuard([before] { qInstallMessageHandler(before); });

    // With a person at the pane the page's console reaches the log, as in any browser.
    m_browser->navigate(m_site->address(u"/console"_s));
    QTRY_COMPARE(m_spy->count(), 1);
    // The message comes from the renderer on its own way and may arrive after the load has
    // completed, hence the wait. This half also proves that the filter finds the text, without
    // which the empty result below would mean little.
    QTRY_VERIFY(!g_messages.filter(u"9999 works"_s).isEmpty());

    // The first visit has already filled the list with the same text, so it has to be emptied
    // before the unattended visit.
    g_messages.clear();
    m_browser->setUnattended(true);
    m_browser->navigate(m_site->address(u"/console"_s));
    QTRY_COMPARE(m_spy->count(), 2);
    QVERIFY(resultAt(*m_spy, 1).ok);
    // A page that writes after its load has ended is dropped as well: go on to a page after it first.
    m_browser->navigate(m_site->address(u"/page/after-console"_s));
    QTRY_COMPARE(m_spy->count(), 3);
    QVERIFY2(g_messages.filter(u"9999 works"_s).isEmpty(), qPrintable(g_messages.join(u'\n')));
    QVERIFY2(g_messages.filter(u"log line"_s).isEmpty(), qPrintable(g_messages.join(u'\n')));
}

void TestWebEngineBrowser::documentTypes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("title");
    // The type is the one from the answer's header, as the site sent it. Only the first row has a
    // title element; the empty page counts as a successful load although there is nothing in it.
    QTest::newRow("page") << u"/page/typed"_s << u"text/html"_s << u"t"_s;
    QTest::newRow("plain text") << u"/typed/text"_s << u"text/plain"_s << QString();
    QTest::newRow("picture") << u"/typed/image"_s << u"image/png"_s << QString();
    QTest::newRow("empty page") << u"/typed/empty"_s << u"text/html"_s << QString();
}

void TestWebEngineBrowser::documentTypes()
{
    QFETCH(QString, path);
    QFETCH(QString, contentType);
    QFETCH(QString, title);
    m_browser->navigate(m_site->address(path));
    QTRY_COMPARE(m_spy->count(), 1);
    const LoadResult result = resultAt(*m_spy, 0);
    // Loads that are not web pages, or have no content, still have to succeed. It is left to the
    // caller to look at contentType and decide whether the document is of use.
    QVERIFY2(result.ok, qPrintable(result.errorString));
    QCOMPARE(result.contentType, contentType);
    if (contentType != u"image/png") // the engine names a picture's document after the picture
        QCOMPARE(result.title, title);
}

TALLYWICK_WEBENGINE_TEST_MAIN(TestWebEngineBrowser)
#include "tst_webenginebrowser.moc"
