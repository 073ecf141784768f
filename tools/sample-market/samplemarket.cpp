// SPDX-License-Identifier: MIT
#include "samplemarket.h"

#include "httpfront.h"

#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace samplemarket {

// Serves the sample market over HTTP. HttpFront hands each request to handleRequest, which gets an
// Answer from answer() and writes it to the socket as raw HTTP/1.1, at once or after a delay.
// answer() routes by path, public pages first, then those that need a session, and applies the
// configured faults on the way. Accounts and sessions meet through an index: m_accounts runs
// parallel to m_settings.accounts, and a session stores the position. The constructor must
// therefore settle the account list before it loads saved sessions.
struct SampleMarket::Answer
{
    // A negative status means no answer at all, with the connection left open.
    int status = 200; // 0: close without an answer
    QByteArray contentType = "text/html; charset=utf-8";
    // Sent besides the type, length and cache headers that handleRequest writes itself.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

namespace {

// The fallback matters because a fault may set a status not listed here, and the status line still
// gets a phrase.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 410:
        return "Gone";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Error";
    }
}

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    default:
        return "OTHER";
    }
}

// Returns the first match, and an empty value both for a missing cookie and for an empty one. Only
// the first '=' splits, so a value may contain more; parts without a name or without '=' are
// skipped.
QByteArray cookieValue(const QByteArray &header, const QByteArray &name)
{
    for (const QByteArray &part : header.split(';')) {
        const QByteArray pair = part.trimmed();
        const qsizetype eq = pair.indexOf('=');
        if (eq > 0 && pair.first(eq).trimmed() == name)
            return pair.sliced(eq + 1).trimmed();
    }
    return {};
}

// A form body as browsers send it; QUrlQuery leaves '+' alone, so it is made a space first.
QUrlQuery formFields(const QByteArray &body)
{
    // Must happen before decoding: a typed plus arrives as %2B and has to survive. "a+b%2Bc" is
    // read as "a b+c".
    QString text = QString::fromUtf8(body);
    text.replace(u'+', u"%20"_s);
    return QUrlQuery(text);
}

// The page number of a listing address; anything that is not a page number means the first page.
int pageNumber(const QString &text)
{
    bool ok = false;
    const int page = text.toInt(&ok);
    // "0", "-3", "abc", an empty text and a number too large for int all give 1.
    return ok && page >= 1 ? page : 1;
}

// A JavaScript string literal of `text`, safe inside a script element.
QByteArray jsonString(const QString &text)
{
    // QJsonDocument takes an array here rather than a bare string, so the text is wrapped in one
    // and the brackets are cut off again. In the result "<\/" means the same to JavaScript as "</"
    // but cannot end the script element.
    QByteArray out = QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact);
    out = out.mid(1, out.size() - 2);
    return out.replace("</", "<\\/");
}

// An empty fault category turns the fault off; fault page 0 stands for every page of the category.
bool faultHits(const QString &faultCategory, int faultPage, const QString &category, int page)
{
    return !faultCategory.isEmpty() && faultCategory == category && (faultPage == 0 || faultPage == page);
}

} // namespace

// Never returns an empty list: without listed accounts, the single user, password and seed make
// one. The constructor and loadSessions depend on there being a first account.
QList<AccountSettings> accountsOf(const Settings &settings)
{
    if (!settings.accounts.isEmpty())
        return settings.accounts;
    return {AccountSettings {settings.user, settings.password, settings.seed}};
}

SampleMarket::SampleMarket(const Settings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_tokens(0)
{
    m_settings.accounts = accountsOf(settings);
    const AccountSettings &first = m_settings.accounts.constFirst();
    // The single-account fields are made to agree with the first account, whichever way the
    // settings were given.
    m_settings.user = first.user;
    m_settings.password = first.password;
    m_settings.seed = first.seed;
    // Without a sessions file the tokens follow from the seed, so a run can be repeated with the
    // same ones.
    m_tokens = SplitMix64(quint64(m_settings.seed) ^ 0x5E5510A5C0FFEEULL);
    generateAccounts();

    if (!m_settings.sessionsFile.isEmpty()) {
        // Tokens that outlive the market must not be the same in the next run, nor guessable.
        m_tokens = SplitMix64(QRandomGenerator::system()->generate64());
        loadSessions();
    }
    m_front = new HttpFront(
        [this](const QHttpServerRequest &request, QTcpSocket *socket) { handleRequest(request, socket); },
        this);
}

SampleMarket::~SampleMarket() = default;

// Negative days count as day 0. Sessions survive the change, since they hold an account's index
// and not a pointer into the list rebuilt here.
void SampleMarket::setDay(int day)
{
    m_settings.day = qMax(0, day);
    generateAccounts();
}

// Keeps m_accounts in the order of m_settings.accounts; the session index is used on both. Each
// account gets its own first work id, because anyAccountsWork takes the first account that knows
// an id.
void SampleMarket::generateAccounts()
{
    m_accounts.clear();
    for (qsizetype i = 0; i < m_settings.accounts.size(); ++i) {
        m_accounts.append(Account::generate(m_settings.accounts.at(i).seed, m_settings.worksPerCategory,
            m_settings.worksPerPage, m_settings.day, firstWorkId(int(i))));
    }
}

// Public pages and thumbnails are anybody's: a work of any account.
std::optional<Work> SampleMarket::anyAccountsWork(qint64 id) const
{
    for (const Account &account : m_accounts) {
        if (std::optional<Work> w = account.work(id))
            return w;
    }
    return std::nullopt;
}

// Port 0 lets the system choose one, which port() then reports. A second call while listening
// fails and leaves the running server alone.
bool SampleMarket::listen(quint16 port)
{
    if (m_tcp) {
        m_error = u"The sample market is already listening on port %1"_s.arg(m_tcp->serverPort());
        return false;
    }
    // Kept in a local until listening works, so that a set m_tcp means a server that listens and a
    // failed attempt can be repeated.
    auto *tcp = new QTcpServer(this);
    if (!tcp->listen(QHostAddress::LocalHost, port)) {
        m_error = tcp->errorString();
        delete tcp;
        return false;
    }
    m_tcp = tcp;
    m_front->bind(tcp);
    m_error.clear();
    return true;
}

quint16 SampleMarket::port() const
{
    return m_tcp ? m_tcp->serverPort() : 0;
}

// Of use only after listen() has succeeded; before that the port in it is 0.
QUrl SampleMarket::siteRoot() const
{
    return QUrl(siteRootText());
}

QString SampleMarket::siteRootText() const
{
    return u"http://127.0.0.1:"_s % QString::number(port());
}

void SampleMarket::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Decoded once here, so the routes and the signal see plain characters. The query is not part
    // of it.
    const QString path = request.url().path(QUrl::FullyDecoded);
    const Answer a = answer(request, path);
    if (a.status < 0) {
        // Never answered: the connection stays open until the client gives up.
        Q_EMIT answered(QString::fromLatin1(methodName(request.method())), path, a.status);
        return;
    }
    // A HEAD answer states the length of the body a GET would get, but leaves the body out.
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    const bool closeAfter
        = a.status == 0 || request.value("connection").compare("close", Qt::CaseInsensitive) == 0;

    QByteArray bytes;
    // Status 0 leaves `bytes` empty, so all that `deliver` does is close the connection.
    if (a.status != 0) {
        bytes = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reasonPhrase(a.status) + "\r\n";
        bytes += "Content-Type: " + a.contentType + "\r\n";
        bytes += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        bytes += "Cache-Control: no-store\r\n";
        for (const auto &[name, value] : a.headers)
            bytes += name + ": " + value + "\r\n";
        if (closeAfter)
            bytes += "Connection: close\r\n";
        bytes += "\r\n";
        if (!head)
            bytes += a.body;
    }
    // Emitted before anything is written and before any delay, so a listener may hear of an answer
    // the client has yet to receive.
    Q_EMIT answered(QString::fromLatin1(methodName(request.method())), path, a.status);

    // Holds copies, because a delayed delivery runs after this function has returned.
    // disconnectFromHost() waits for written data to go out, so the close does not cut the answer
    // short.
    const auto deliver = [bytes, closeAfter](QTcpSocket *s) {
        if (!bytes.isEmpty())
            s->write(bytes);
        if (closeAfter)
            s->disconnectFromHost();
    };
    const int delay = m_settings.faults.delayMs;
    if (delay <= 0) {
        deliver(socket);
        return;
    }
    // The client may give up and its socket go away before the time is up.
    QTimer::singleShot(delay, this, [guard = QPointer<QTcpSocket>(socket), deliver] {
        if (guard && guard->state() == QAbstractSocket::ConnectedState)
            deliver(guard.data());
    });
}

SampleMarket::Answer SampleMarket::answer(const QHttpServerRequest &request, const QString &path)
{
    // At most 18 digits, so an id always fits a qint64 and the conversion cannot overflow.
    static const QRegularExpression thumbPattern(u"^/thumbs/(\\d{1,18})\\.png$"_s);
    static const QRegularExpression listingPattern(u"^/mybubble/([^/]+)$"_s);
    // "/works/12-blue-cat/edit" gives id 12, slug "blue-cat" and the edit part. The slug matches
    // as little as it can and holds no slash.
    static const QRegularExpression workPattern(u"^/works/(\\d{1,18})-([^/]+?)(/edit)?$"_s);

    const auto notFound = [] { return Answer {404, "text/html; charset=utf-8", {}, notFoundPage()}; };
    const auto toSignIn = [] {
        return Answer {302, "text/html; charset=utf-8", {{"Location", "/signin"}},
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Sign in</title></head>"
            "<body><p><a href=\"/signin\">Sign in</a></p></body></html>"};
    };

    if (path == u"/")
        return {200, "text/html; charset=utf-8", {}, homePage()};
    if (path == u"/signin")
        return signIn(request);
    if (path.startsWith(u"/hang/"))
        return {-1, {}, {}, {}};
    if (const auto m = thumbPattern.match(path); m.hasMatch()) {
        if (!anyAccountsWork(m.captured(1).toLongLong()))
            return notFound();
        return {200, "image/png", {}, thumbnailPng()};
    }

    // Other paths get their 404 before the session is looked at, so they do not use up its pages.
    const bool accountPage = path == u"/mybubble" || path.startsWith(u"/mybubble/")
        || path.startsWith(u"/works/") || path == u"/sales" || path.startsWith(u"/sales/");
    if (!accountPage)
        return notFound();
    // Called once per request, since each call counts a page. A public work page fetched with a
    // session cookie counts too.
    const std::optional<int> session = sessionAccount(request.value("cookie"));

    // Comes before the general session check because the public page of a work needs no session;
    // only "/edit" does.
    if (const auto m = workPattern.match(path); m.hasMatch()) {
        const bool edit = !m.captured(3).isEmpty();
        if (edit && !session)
            return toSignIn();
        // An edit page is its owner's only: another account's work is not there for this one.
        const qint64 id = m.captured(1).toLongLong();
        const std::optional<Work> w = edit ? m_accounts.at(*session).work(id) : anyAccountsWork(id);
        // The id alone is not enough: an address with another slug is not found.
        if (!w || w->slug != m.captured(2))
            return notFound();
        const Faults &f = m_settings.faults;
        // The edit faults are tried in order and the first that fits answers. An id of 0 switches
        // a fault off.
        if (edit && f.failEditWork != 0 && w->id == f.failEditWork)
            return {500, "text/html; charset=utf-8", {}, errorPage(500, reasonPhrase(500))};
        if (edit && m_settings.faults.failEditOnceWork != 0 && w->id == m_settings.faults.failEditOnceWork) {
            // Cleared before answering, so the first request fails and the next one for the same
            // work gets past this check.
            m_settings.faults.failEditOnceWork = 0;
            return {500, "text/html; charset=utf-8", {}, errorPage(500, reasonPhrase(500))};
        }
        if (edit && m_settings.faults.longBodyWork != 0 && w->id == m_settings.faults.longBodyWork) {
            Work longer = *w;
            const QString line = u"All work and no play makes a long story.\n"_s;
            // Whole lines only, at least one: the line has 41 characters, so 100000 bytes asked
            // for give 2439 repeats, 99999 characters. The body is set on a copy; the account's
            // work keeps its own.
            longer.body = line.repeated(qMax(1, m_settings.faults.longBodyBytes / int(line.size())));
            return {200, "text/html; charset=utf-8", {}, editPage(longer)};
        }
        if (edit && f.redirectEditWork != 0 && w->id == f.redirectEditWork) {
            if (!f.redirectEditByScript)
                return {302, "text/html; charset=utf-8", {{"Location", f.redirectEditTo.toUtf8()}}, {}};
            // A client that runs scripts is sent on, while one that does not gets a normal edit
            // page with status 200.
            QByteArray body = editPage(*w);
            const QByteArray script
                = "<script>location.replace(" + jsonString(f.redirectEditTo) + ");</script>";
            body.replace("</head>", QByteArray(script + "</head>"));
            return {200, "text/html; charset=utf-8", {}, body};
        }
        return {200, "text/html; charset=utf-8", {}, edit ? editPage(*w) : publicPage(*w)};
    }
    // A malformed work address is a 404 even without a session, not a redirect to the sign-in
    // page.
    if (path.startsWith(u"/works/"))
        return notFound();

    // All routes below use *session and depend on this check.
    if (!session)
        return toSignIn();
    if (path == u"/mybubble" || path == u"/mybubble/") {
        // With several accounts the home says whose it is; one account's home is as it always was.
        const QString user = m_accounts.size() > 1 ? m_settings.accounts.at(*session).user : QString();
        return {200, "text/html; charset=utf-8", {}, accountHomePage(user)};
    }
    if (const auto m = listingPattern.match(path); m.hasMatch())
        return listing(*session, m.captured(1), request.query().queryItemValue(u"page"_s));
    if (path == u"/sales" || path == u"/sales/report.csv")
        return sales(*session, path, request);
    return notFound();
}

// Made anew for each request, and equal each time while the day stays the same. The namespace is
// spelled out because this member hides the free function of the same name.
QList<SaleLine> SampleMarket::salesLines(int index) const
{
    return samplemarket::salesLines(
        m_accounts.at(index), m_settings.accounts.at(index).seed, m_settings.firstDay, m_settings.day);
}

// The sales page and its report, for the period the query names: "from" and "to" as YYYY-MM-DD, both
// days included, either left out or empty for no bound.
SampleMarket::Answer SampleMarket::sales(int account, const QString &path, const QHttpServerRequest &request)
{
    const QUrlQuery query = request.query();
    QDate ends[2];
    const QString names[2] = {u"from"_s, u"to"_s};
    for (int i = 0; i < 2; ++i) {
        const QString text = query.queryItemValue(names[i], QUrl::FullyDecoded).trimmed();
        if (text.isEmpty())
            continue;
        // Text that is no real day, such as 2026-02-30, is refused with a 400 rather than taken as
        // no bound.
        ends[i] = QDate::fromString(text, Qt::ISODate);
        if (!ends[i].isValid())
            return {400, "text/html; charset=utf-8", {},
                errorPage(400, "The period's \"" + names[i].toLatin1() + "\" is not a day (YYYY-MM-DD)")};
    }
    // Equal ends are fine and mean a single day.
    if (ends[0].isValid() && ends[1].isValid() && ends[0] > ends[1])
        return {400, "text/html; charset=utf-8", {}, errorPage(400, "The period ends before it starts")};
    const QList<SaleLine> lines = salesLines(account);
    if (path == u"/sales")
        return {200, "text/html; charset=utf-8", {}, salesPage(lines, ends[0], ends[1])};
    // A period without an end ends today: no sale is later.
    const QDate to = ends[1].isValid() ? ends[1] : m_settings.firstDay.addDays(m_settings.day);
    // Only the file name gets today's date for an open end; the report is still filtered without a
    // bound. On day 10 after a first day of 2026-12-01, no ends give
    // "sales-start-to-2026-12-11.csv".
    const QByteArray disposition
        = "attachment; filename=\"" + salesReportFileName(ends[0], to).toLatin1() + '"';
    return {200, "text/csv; charset=utf-8", {{"Content-Disposition", disposition}},
        salesReportCsv(lines, ends[0], ends[1])};
}

SampleMarket::Answer SampleMarket::signIn(const QHttpServerRequest &request)
{
    const QList<AccountSettings> &accounts = m_settings.accounts;
    if (request.method() != QHttpServerRequest::Method::Post)
        return {200, "text/html; charset=utf-8", {}, signInPage(accounts, false)};

    const QUrlQuery form = formFields(request.body());
    const QString typedUser = form.queryItemValue(u"user"_s, QUrl::FullyDecoded);
    const QString typedPassword = form.queryItemValue(u"password"_s, QUrl::FullyDecoded);
    // Name and password must both match the same account exactly; the iterator's distance from the
    // start becomes the session's account index.
    const auto account = std::find_if(accounts.cbegin(), accounts.cend(),
        [&](const AccountSettings &a) { return a.user == typedUser && a.password == typedPassword; });
    // A failed attempt is answered with status 200 and the form again, with the typed name kept,
    // and no session is made.
    if (account == accounts.cend())
        return {200, "text/html; charset=utf-8", {}, signInPage(accounts, true, typedUser)};

    const QByteArray token = newSessionToken();
    m_sessions.insert(token, Session {int(account - accounts.cbegin()), 0});
    // Without a Max-Age the browser drops the cookie when its own session ends; "remember me" adds
    // one below.
    QByteArray cookie = "session=" + token + "; Path=/; HttpOnly";
    const QString remember = form.queryItemValue(u"remember_me"_s, QUrl::FullyDecoded);
    // The field must be there and be neither empty nor "0" to count as ticked.
    if (form.hasQueryItem(u"remember_me"_s) && !remember.isEmpty() && remember != u"0") {
        cookie += "; Max-Age=" + QByteArray::number(kRememberMeSeconds);
        // Without a sessions file the cookie still gets its lifetime, but the session is gone when
        // the market stops.
        if (!m_settings.sessionsFile.isEmpty()) {
            m_remembered.insert(token, QDateTime::currentSecsSinceEpoch() + kRememberMeSeconds);
            saveSessions();
        }
    }
    return {302, "text/html; charset=utf-8", {{"Set-Cookie", cookie}, {"Location", "/mybubble"}},
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Your account</title></head>"
        "<body><p><a href=\"/mybubble\">Your account</a></p></body></html>"};
}

SampleMarket::Answer SampleMarket::listing(int account, const QString &category, const QString &pageText)
{
    if (!categories().contains(category))
        return {404, "text/html; charset=utf-8", {}, notFoundPage()};
    const int page = pageNumber(pageText);
    const Faults &f = m_settings.faults;
    // These faults come before the check of the page count, so they also work for a page the
    // listing does not have. The first that hits gives the whole answer.
    if (f.failStatus != 0 && faultHits(f.failCategory, f.failPage, category, page))
        return {f.failStatus, "text/html; charset=utf-8", {},
            errorPage(f.failStatus, reasonPhrase(f.failStatus))};
    if (faultHits(f.closeCategory, f.closePage, category, page))
        return {0, {}, {}, {}};
    // Redirects to the very address that was asked for, so a client that follows it comes back
    // here.
    if (faultHits(f.redirectLoopCategory, f.redirectLoopPage, category, page))
        return {302, "text/html; charset=utf-8", {{"Location", listingPath(category, page).toUtf8()}}, {}};
    if (faultHits(f.redirectCategory, f.redirectPage, category, page))
        return {302, "text/html; charset=utf-8", {{"Location", f.redirectTo.toUtf8()}}, {}};
    if (faultHits(f.replaceCategory, f.replacePage, category, page))
        return {200, f.replaceType, {}, f.replaceBody};
    const Account &works = m_accounts.at(account);
    if (page > works.pageCount(category))
        return {404, "text/html; charset=utf-8", {}, notFoundPage()};
    QByteArray body = listingPage(works, category, page);
    // Page 0 makes this hit every page of the category. This and the next two faults edit a real
    // page, so they can combine.
    if (faultHits(f.headCategory, 0, category, page))
        body.replace("</head>", QByteArray(f.headMarkup + "</head>"));
    if (faultHits(f.endCategory, 0, category, page))
        body.replace("</body>", QByteArray(f.endMarkup + "</body>"));
    if (faultHits(f.nextLinkCategory, f.nextLinkPage, category, page)) {
        // Replaces only what stands between the quotes of the next link. On a page without that
        // link `at` is -1, `end` becomes -1 too, and the body stays as it is.
        const QByteArray start = "<li class=\"next\"><a href=\"";
        const qsizetype at = body.indexOf(start);
        const qsizetype end = at < 0 ? -1 : body.indexOf('"', at + start.size());
        if (end > 0)
            body.replace(at + start.size(), end - at - start.size(), escapeAttribute(f.nextLink).toUtf8());
    }
    return {200, "text/html; charset=utf-8", {}, body};
}

// Each account page asked for with a session counts against its allowance. Open, every page is
// served: for the session's account, or without one for the first account.
std::optional<int> SampleMarket::sessionAccount(const QByteArray &cookieHeader)
{
    const QByteArray token = cookieValue(cookieHeader, "session");
    const auto it = m_sessions.find(token);
    // An unknown or missing token means the first account here. Nothing is counted and nothing
    // expires in this mode.
    if (m_settings.faults.openMode)
        return token.isEmpty() || it == m_sessions.end() ? 0 : it->account;
    if (token.isEmpty() || it == m_sessions.end())
        return std::nullopt;
    if (const auto end = m_remembered.constFind(token);
        end != m_remembered.cend() && *end <= QDateTime::currentSecsSinceEpoch()) {
        // A remembered session ends on its day, as its cookie does.
        m_remembered.erase(end);
        m_sessions.erase(it);
        saveSessions();
        return std::nullopt;
    }
    const int limit = m_settings.faults.sessionExpiresAfterPages;
    // With a limit of 2, two requests are served and the third finds the count at 2, which ends
    // the session. A limit of 0 or less never does.
    if (limit > 0 && it->pages >= limit) {
        m_sessions.erase(it);
        // The file is rewritten only if it held this session. m_remembered is filled only when a
        // sessions file is set, so there is a file name to save to.
        if (m_remembered.remove(token) > 0)
            saveSessions();
        return std::nullopt;
    }
    ++it->pages;
    return it->account;
}

// Sixteen hex digits, padded with zeros, then a running number, as in "00000000000000ab-3". The
// number keeps tokens distinct even if the random part repeats. loadSessions matches this exact
// shape, so the two must change together.
QByteArray SampleMarket::newSessionToken()
{
    return QByteArray::number(m_tokens.next(), 16).rightJustified(16, '0') + '-'
        + QByteArray::number(++m_tokenCount);
}

// One remembered session a line: its token, when it ends and, for an account after the first, its user
// name (percent-encoded). Lines that are not that, sessions that have ended and those of a user the
// market does not have are left out; a file that is not there is no session at all.
void SampleMarket::loadSessions()
{
    QFile file(m_settings.sessionsFile);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_sessionsError = u"%1: %2"_s.arg(m_settings.sessionsFile, file.errorString());
        return;
    }
    static const QRegularExpression line(u"^([0-9a-f]{16}-(\\d{1,18})) (\\d{1,18})(?: (\\S+))?$"_s);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QList<AccountSettings> &accounts = m_settings.accounts;
    while (!file.atEnd()) {
        const QString text = QString::fromLatin1(file.readLine(4096)).trimmed();
        const QRegularExpressionMatch m = line.match(text);
        // The same test for the end as in sessionAccount: a session that ends this second has
        // ended.
        if (!m.hasMatch() || m.captured(3).toLongLong() <= now)
            continue;
        int account = 0;
        // A line without a name belongs to the first account, which is why the search below starts
        // at the second.
        if (m.hasCaptured(4)) {
            const QString user = QUrl::fromPercentEncoding(m.captured(4).toLatin1());
            const auto it = std::find_if(accounts.cbegin() + 1, accounts.cend(),
                [&](const AccountSettings &a) { return a.user == user; });
            if (it == accounts.cend())
                continue;
            account = int(it - accounts.cbegin());
        }
        const QByteArray token = m.captured(1).toLatin1();
        m_remembered.insert(token, m.captured(3).toLongLong());
        // The count of pages is not saved, so a loaded session starts with its full allowance.
        m_sessions.insert(token, Session {account, 0});
        // Keeps the counter at or above every loaded number, so new tokens continue after them.
        m_tokenCount = qMax(m_tokenCount, m.captured(2).toULongLong());
    }
}

void SampleMarket::saveSessions()
{
    // Written to a temporary file that replaces the old one on commit, so a failed save leaves the
    // earlier sessions in place.
    QSaveFile file(m_settings.sessionsFile);
    if (!file.open(QIODevice::WriteOnly)) {
        m_sessionsError = u"%1: %2"_s.arg(m_settings.sessionsFile, file.errorString());
        return;
    }
    // The tokens sign in: nobody else on the machine reads them.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (auto it = m_remembered.cbegin(); it != m_remembered.cend(); ++it) {
        // The token, a space and the end in seconds since the epoch. A user name is
        // percent-encoded because a space in it would break the pattern loadSessions reads by.
        QByteArray line = it.key() + ' ' + QByteArray::number(it.value());
        // The first account's lines stay as a market of one account writes and reads them.
        if (const int account = m_sessions.value(it.key()).account; account > 0)
            line += ' ' + QUrl::toPercentEncoding(m_settings.accounts.at(account).user);
        file.write(line + '\n');
    }
    if (!file.commit()) {
        m_sessionsError = u"%1: %2"_s.arg(m_settings.sessionsFile, file.errorString());
        return;
    }
    // Reached only after a complete save, which also clears an error left by an earlier load.
    m_sessionsError.clear();
}

} // namespace samplemarket
