#include "webenginebrowser.h"

#include "markupform.h"

#include <QUrl>
#include <QVariant>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {

// Run in the application's own world, where the page's scripts cannot redefine what it reads.
constexpr QStringView kBodyMarkupScript = u"document.body ? document.body.outerHTML : \"\"";

QString httpErrorText(int status)
{
    struct Reason
    {
        int status;
        QStringView phrase;
    };
    static constexpr Reason kReasons[] = {
        {400, u"Bad Request"},
        {401, u"Unauthorized"},
        {403, u"Forbidden"},
        {404, u"Not Found"},
        {405, u"Method Not Allowed"},
        {408, u"Request Timeout"},
        {410, u"Gone"},
        {429, u"Too Many Requests"},
        {500, u"Internal Server Error"},
        {501, u"Not Implemented"},
        {502, u"Bad Gateway"},
        {503, u"Service Unavailable"},
        {504, u"Gateway Timeout"},
    };
    const QString text = u"HTTP "_s + QString::number(status);
    for (const Reason &r : kReasons) {
        if (r.status == status)
            return text + u' ' + r.phrase;
    }
    return text;
}

// Chromium names network errors by code ("net::ERR_EMPTY_RESPONSE"); the common ones get words too.
QString networkErrorText(const QString &code)
{
    struct Words
    {
        QStringView code;
        QStringView words;
    };
    static constexpr Words kWords[] = {
        {u"net::ERR_EMPTY_RESPONSE", u"the server closed the connection without an answer"},
        {u"net::ERR_CONNECTION_CLOSED", u"the server closed the connection"},
        {u"net::ERR_CONNECTION_RESET", u"the connection was reset"},
        {u"net::ERR_CONNECTION_REFUSED", u"the connection was refused"},
        {u"net::ERR_CONNECTION_TIMED_OUT", u"the connection timed out"},
        {u"net::ERR_TIMED_OUT", u"the connection timed out"},
        {u"net::ERR_NAME_NOT_RESOLVED", u"the server's name was not found"},
        {u"net::ERR_INTERNET_DISCONNECTED", u"there is no network connection"},
        {u"net::ERR_ADDRESS_UNREACHABLE", u"the server cannot be reached"},
    };
    if (code.isEmpty())
        return u"the page could not be loaded"_s;
    for (const Words &w : kWords) {
        if (w.code == code)
            return w.words + u" ("_s + code + u')';
    }
    return code;
}

} // namespace

WebEngineBrowser::WebEngineBrowser(QWebEngineProfile *profile, QObject *parent)
    : Browser(parent)
    , m_view(new QWebEngineView)
    , m_page(new QWebEnginePage(profile, this))
{
    m_view->setPage(m_page);
    m_loadTimer.setSingleShot(true);
    m_readTimer.setSingleShot(true);
    connect(&m_loadTimer, &QTimer::timeout, this, &WebEngineBrowser::handleLoadTimeout);
    connect(&m_readTimer, &QTimer::timeout, this, &WebEngineBrowser::handleReadTimeout);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebEngineBrowser::handleLoadingChanged);
    // A pane has no windows of its own: a link the user opens "in a new window" opens right here. A page
    // that opens windows by itself is not followed.
    connect(m_page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        if (request.isUserInitiated())
            m_page->load(request.requestedUrl());
    });
}

WebEngineBrowser::~WebEngineBrowser()
{
    // A markup answer can arrive while the page is being deleted: it belongs to no load any more.
    ++m_load;
    m_state = State::Idle;
    disconnect(m_page, nullptr, this, nullptr);
    delete m_view; // null when the window has deleted it already
    delete m_page;
}

QWebEngineView *WebEngineBrowser::view() const
{
    return m_view;
}

void WebEngineBrowser::navigate(const QString &address)
{
    beginLoad(address);
    const QUrl url(address);
    if (!url.isValid() || url.isRelative()) {
        // Nothing to load: complete as a separate event, as every load does.
        m_state = State::Idle;
        m_loadTimer.stop();
        const quint64 load = m_load;
        QTimer::singleShot(0, this, [this, load, address] {
            if (load == m_load)
                complete(LoadResult {false, 0, u"not a valid address"_s, address}, QString());
        });
        return;
    }
    m_page->load(url);
}

void WebEngineBrowser::beginLoad(const QString &address)
{
    ++m_load;
    m_state = State::Loading;
    m_address = address;
    m_readTimer.stop();
    m_loadTimer.start(m_loadTimeLimit);
}

void WebEngineBrowser::handleLoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        // A navigate() has begun its load already; anything else is a load the user or the page started.
        if (m_state != State::Loading)
            beginLoad(info.url().toString());
        return;
    }
    // The stop after a time limit ends its load later, often after the next load has begun.
    if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus && m_stopPending) {
        m_stopPending = false;
        return;
    }
    // The end of a load that already completed or was cut short.
    if (m_state != State::Loading)
        return;
    m_loadTimer.stop();

    LoadResult result;
    result.address = info.url().isEmpty() ? m_address : info.url().toString();
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        result.httpStatus = info.errorCode();
    if (result.httpStatus >= 400)
        result.errorText = httpErrorText(result.httpStatus);
    else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
        result.ok = true;
    else if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus)
        result.errorText = u"stopped"_s;
    else
        result.errorText = networkErrorText(info.errorString());

    // A failed load still shows a page (the server's error page or the browser's): read it too.
    m_loaded = result;
    m_state = State::Reading;
    m_readTimer.start(m_readTimeLimit);
    const QPointer<WebEngineBrowser> self(this);
    const quint64 load = m_load;
    m_page->runJavaScript(kBodyMarkupScript.toString(), QWebEngineScript::ApplicationWorld,
        [self, load](const QVariant &answer) {
            if (self)
                self->handleMarkup(load, answer);
        });
}

void WebEngineBrowser::handleMarkup(quint64 load, const QVariant &answer)
{
    // An answer for a load that a newer one cut short, or that timed out meanwhile.
    if (load != m_load || m_state != State::Reading)
        return;
    // No string: the script failed or the page went away.
    if (answer.typeId() != QMetaType::QString) {
        completeUnread();
        return;
    }
    complete(m_loaded, markupForm(answer.toString()));
}

void WebEngineBrowser::handleLoadTimeout()
{
    if (m_state != State::Loading)
        return;
    // The end the stop brings belongs to no load.
    m_state = State::Idle;
    m_stopPending = true;
    const LoadResult result {false, 0, u"timed out"_s, m_address};
    m_page->triggerAction(QWebEnginePage::Stop);
    complete(result, QString());
}

void WebEngineBrowser::handleReadTimeout()
{
    // A renderer that died or moved on to another site answers never.
    if (m_state == State::Reading)
        completeUnread();
}

void WebEngineBrowser::completeUnread()
{
    LoadResult result = m_loaded;
    if (result.ok) {
        result.ok = false;
        result.errorText = u"the page could not be read"_s;
    }
    complete(result, QString());
}

void WebEngineBrowser::complete(const LoadResult &result, const QString &markup)
{
    m_state = State::Idle;
    m_loadTimer.stop();
    m_readTimer.stop();
    m_bodyMarkup = markup;
    emit documentComplete(result);
}
