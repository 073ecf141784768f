#include "browser/webenginebrowser.h"
#include "browser/webengineenvironment.h"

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

#include <csignal>
#include <memory>
#include <vector>

#include <sys/types.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Chromium reads its switches when the first profile is made, after the QApplication of QTEST_MAIN.
const bool kEnvironmentPrepared = [] {
    prepareWebEngineEnvironment();
    return true;
}();

QByteArray page(const QByteArray &body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>" + body
        + "</body></html>";
}

// A small site on loopback with every kind of answer a pane has to deal with.
class TestSite
{
public:
    TestSite()
    {
        m_server.route(u"/page/<arg>"_s, [](const QString &name) {
            return QHttpServerResponse("text/html",
                page("\n<p id=\"name\">" + name.toUtf8()
                    + "</p>\n"
                      "<a id=\"next\" href=\"/page/clicked\">next</a>\n"));
        });
        m_server.route(u"/form"_s, [] {
            return QHttpServerResponse("text/html",
                page("\n<div id=\"stats\" class=\"a b\">\r\n"
                     "<a href=\"/works/1/edit\" class=\"title\">Sun &amp; Sea</a>\r"
                     "<img alt=\"\" src=\"x.png\" title=\"a&gt;b\">\n"
                     "</div>\n<script>var s = \"<li class='x'>\" + (1 < 2);</script>\n"));
        });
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
        m_server.route(u"/closed"_s, [](const QHttpServerRequest &, QHttpServerResponder &&responder) {
            responder.socket()->disconnectFromHost();
        });
        m_server.route(u"/slow"_s, [this](const QHttpServerRequest &, QHttpServerResponder &&responder) {
            QTcpSocket *socket = responder.socket();
            m_held.push_back(
                std::make_unique<Held>(Held {QPointer<QTcpSocket>(socket), std::move(responder)}));
        });
        m_server.route(u"/set-cookie"_s, [] {
            QHttpServerResponse response("text/html", page("<p id=\"set\">set</p>"));
            response.addHeader("Set-Cookie", "remember=kept42; Max-Age=86400; Path=/");
            return response;
        });
        m_server.route(u"/show-cookie"_s, [](const QHttpServerRequest &request) {
            return QHttpServerResponse(
                "text/html", page("<p id=\"cookie\">" + request.value("cookie") + "</p>"));
        });
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return m_port != 0; }
    QString address(const QString &path) const
    {
        return u"http://127.0.0.1:"_s + QString::number(m_port) + path;
    }
    qsizetype slowRequests() const { return qsizetype(m_held.size()); }

    // Answers every held request of the slow page whose client still waits.
    void answerSlow()
    {
        for (const auto &held : m_held) {
            if (held->socket && held->socket->state() == QAbstractSocket::ConnectedState)
                held->responder.write(page("<p id=\"slow\">late</p>"), "text/html");
        }
        m_held.clear();
    }

private:
    struct Held
    {
        QPointer<QTcpSocket> socket;
        QHttpServerResponder responder;
    };

    QHttpServer m_server;
    quint16 m_port = 0;
    std::vector<std::unique_ptr<Held>> m_held;
};

// Chromium goes on writing a profile's folder for a while after the profile is deleted: the folders
// are removed when the process ends, after the web engine has shut down.
QString newProfileFolder()
{
    static QTemporaryDir root;
    static int count = 0;
    const QString path = root.filePath(u"profile-"_s + QString::number(++count));
    return QDir().mkpath(path) ? path : QString();
}

LoadResult resultAt(const QSignalSpy &spy, qsizetype i)
{
    return spy.at(i).at(0).value<LoadResult>();
}

// Every line break CR LF: no CR without LF after it, no LF without CR before it.
bool hasOnlyCrLfBreaks(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\r' && (i + 1 >= s.size() || s[i + 1] != u'\n'))
            return false;
        if (s[i] == u'\n' && (i == 0 || s[i - 1] != u'\r'))
            return false;
    }
    return true;
}

} // namespace

class TestWebEngineBrowser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void loadCompletesOnce();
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

private:
    std::unique_ptr<TestSite> m_site;
    QWebEngineProfile *m_profile = nullptr;
    std::unique_ptr<WebEngineBrowser> m_browser;
    std::unique_ptr<QSignalSpy> m_spy;
};

void TestWebEngineBrowser::initTestCase()
{
    QVERIFY(kEnvironmentPrepared);
    m_site = std::make_unique<TestSite>();
    QVERIFY(m_site->isListening());
    const QString folder = newProfileFolder();
    QVERIFY(!folder.isEmpty());
    m_profile = createPersistentProfile(folder);
}

void TestWebEngineBrowser::init()
{
    m_browser = std::make_unique<WebEngineBrowser>(m_profile);
    m_browser->view()->resize(800, 600);
    m_browser->view()->show();
    m_spy = std::make_unique<QSignalSpy>(m_browser.get(), &Browser::documentComplete);
}

void TestWebEngineBrowser::cleanup()
{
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

void TestWebEngineBrowser::loadCompletesOnce()
{
    m_browser->navigate(m_site->address(u"/page/one"_s));
    QTRY_COMPARE(m_spy->count(), 1);
    const LoadResult result = resultAt(*m_spy, 0);
    QVERIFY(result.ok);
    QCOMPARE(result.httpStatus, 200);
    QCOMPARE(result.errorText, QString());
    QCOMPARE(result.address, m_site->address(u"/page/one"_s));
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
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<QString>("markup"); // what the shown page's markup holds

    QTest::newRow("not found") << u"/missing"_s << 404 << u"HTTP 404 Not Found"_s
                               << u"<p id=error>Not here</p>"_s;
    QTest::newRow("server error") << u"/broken"_s << 500 << u"HTTP 500 Internal Server Error"_s
                                  << u"<p id=error>Broken</p>"_s;
    QTest::newRow("connection closed")
        << u"/closed"_s << 0
        << u"the server closed the connection without an answer (net::ERR_EMPTY_RESPONSE)"_s << QString();
    QTest::newRow("nothing listening")
        << u"refused"_s << 0 << u"the connection was refused (net::ERR_CONNECTION_REFUSED)"_s << QString();
    QTest::newRow("not an address") << u"invalid"_s << 0 << u"not a valid address"_s << QString();
}

void TestWebEngineBrowser::failedLoads()
{
    QFETCH(QString, path);
    QFETCH(int, httpStatus);
    QFETCH(QString, errorText);
    QFETCH(QString, markup);

    QString address = m_site->address(path);
    if (path == u"refused") {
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
    QCOMPARE(result.errorText, errorText);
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
    QVERIFY2(hasOnlyCrLfBreaks(markup), qPrintable(markup));
    QVERIFY2(markup.contains(u"\r\n<div id=stats class=\"a b\">\r\n"_s), qPrintable(markup));
    QVERIFY2(markup.contains(u"<a href=\"/works/1/edit\" class=title>Sun &amp; Sea</a>\r\n"_s),
        qPrintable(markup));
    QVERIFY2(markup.contains(u"<img alt=\"\" src=x.png title=\"a>b\">"_s), qPrintable(markup));
    QVERIFY2(
        markup.contains(u"<script>var s = \"<li class='x'>\" + (1 < 2);</script>"_s), qPrintable(markup));
}

void TestWebEngineBrowser::timeOut()
{
    m_browser->setLoadTimeLimit(1500ms);
    // Carries on from inside the completion, as a scan does: the stopped load must not complete the next one.
    const QString after = m_site->address(u"/page/after-timeout"_s);
    QString markupAtTimeOut = u"not read"_s;
    connect(m_browser.get(), &Browser::documentComplete, m_browser.get(),
        [this, after, &markupAtTimeOut](const LoadResult &r) {
            if (r.errorText != u"timed out")
                return;
            markupAtTimeOut = m_browser->bodyMarkup();
            m_browser->navigate(after);
        });

    m_browser->navigate(m_site->address(u"/page/before"_s));
    QTRY_COMPARE(m_spy->count(), 1);
    m_browser->navigate(m_site->address(u"/slow"_s));
    QTRY_COMPARE_WITH_TIMEOUT(m_spy->count(), 3, 30000);
    const LoadResult result = resultAt(*m_spy, 1);
    QVERIFY(!result.ok);
    QCOMPARE(result.httpStatus, 0);
    QCOMPARE(result.errorText, u"timed out"_s);
    QCOMPARE(result.address, m_site->address(u"/slow"_s));
    QCOMPARE(markupAtTimeOut, QString()); // nothing of an earlier page

    const LoadResult next = resultAt(*m_spy, 2);
    QVERIFY2(next.ok, qPrintable(next.errorText));
    QCOMPARE(next.address, after);
    QVERIFY(m_browser->bodyMarkup().contains(u"after-timeout"_s));
}

void TestWebEngineBrowser::unreadPage()
{
    m_browser->navigate(m_site->address(u"/page/before"_s));
    QTRY_COMPARE(m_spy->count(), 1);

    // The page's renderer dies the moment its load ends, before the pane can ask it for the markup.
    m_browser->setReadTimeLimit(1000ms);
    QWebEnginePage *page = m_browser->page();
    const auto killer = connect(page, &QWebEnginePage::loadFinished, page, [page] {
        if (page->renderProcessPid() > 0)
            ::kill(pid_t(page->renderProcessPid()), SIGKILL);
    });
    m_browser->navigate(m_site->address(u"/page/gone"_s));
    QTRY_COMPARE(m_spy->count(), 2);
    disconnect(killer);
    const LoadResult result = resultAt(*m_spy, 1);
    QVERIFY(!result.ok);
    QCOMPARE(result.httpStatus, 200);
    QCOMPARE(result.errorText, u"the page could not be read"_s);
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
    QTRY_COMPARE(m_site->slowRequests(), qsizetype(1));
    m_browser->navigate(m_site->address(u"/page/second"_s));
    QTRY_COMPARE(m_spy->count(), 1);
    QCOMPARE(resultAt(*m_spy, 0).address, m_site->address(u"/page/second"_s));
    QVERIFY(resultAt(*m_spy, 0).ok);

    // Neither a late answer for the first load nor the first load's time limit completes anything now:
    // the next completion is the third load's, after the first one's time limit has passed.
    m_site->answerSlow();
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
    const QString folder = newProfileFolder();
    QVERIFY(!folder.isEmpty());
    {
        QWebEngineProfile *profile = createPersistentProfile(folder);
        auto browser = std::make_unique<WebEngineBrowser>(profile);
        QSignalSpy spy(browser.get(), &Browser::documentComplete);
        browser->navigate(m_site->address(u"/set-cookie"_s));
        QTRY_COMPARE(spy.count(), 1);
        QVERIFY(resultAt(spy, 0).ok);
        // A clean end: the page, then the profile, which writes the cookies to disk.
        browser.reset();
        delete profile;
    }
    QWebEngineProfile *profile = createPersistentProfile(folder);
    auto browser = std::make_unique<WebEngineBrowser>(profile);
    QSignalSpy spy(browser.get(), &Browser::documentComplete);
    browser->navigate(m_site->address(u"/show-cookie"_s));
    QTRY_COMPARE(spy.count(), 1);
    const QString markup = browser->bodyMarkup();
    browser.reset();
    delete profile;
    QVERIFY2(markup.contains(u"<p id=cookie>remember=kept42</p>"_s), qPrintable(markup));
}

QTEST_MAIN(TestWebEngineBrowser)
#include "tst_webenginebrowser.moc"
