// SPDX-License-Identifier: MIT
#include "webenginebrowser.h"

#include "markupform.h"

#include <QEvent>
#include <QUrl>
#include <QVariant>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {

// Run in the application's own world, where the page's scripts cannot redefine what it reads nor see
// the mark of the load that made the document. A document still being parsed also gives the part that
// has arrived: the parser may still add to the body's last element and to every last element inside
// it, so those are written without their end tags. That part is copied into a document of its own,
// where nothing loads or runs.
constexpr QStringView kReadScript
    = u"(function () {"
      u"  function arrived(b) {"
      u"    var inert = document.implementation.createHTMLDocument(''), out = '';"
      u"    for (var e = b; e; ) {"
      u"      var s = inert.importNode(e, false), last = e.lastChild;"
      u"      for (var c = e.firstChild; c !== last; c = c.nextSibling) s.appendChild(inert.importNode(c, "
      u"true));"
      u"      var h = s.outerHTML, end = '</' + s.localName + '>';"
      u"      out += h.slice(-end.length) === end ? h.slice(0, h.length - end.length) : h;"
      u"      if (last && last.nodeType !== Node.ELEMENT_NODE) {"
      u"        var t = inert.importNode(e, false);"
      u"        t.appendChild(inert.importNode(last, true));"
      u"        out += t.innerHTML;"
      u"        break;"
      u"      }"
      u"      e = last;"
      u"    }"
      u"    return out;"
      u"  }"
      u"  var b = document.body;"
      u"  return [document.readyState, window.tallywickLoad === undefined ? -1 : window.tallywickLoad,"
      u"    document.contentType, document.title, b ? b.outerHTML : '',"
      u"    b && document.readyState === 'loading' ? arrived(b) : ''];"
      u"})()";
constexpr QStringView kLoadMarkName = u"tallywick-load-mark";
constexpr std::chrono::milliseconds kLookAgain {100};

// What the read script gives back.
struct Reading
{
    bool ok = false; // false: no answer of that shape (the script failed, the page went away)
    QString readyState;
    qint64 load = -1; // the load whose navigation made the document; -1: unknown
    QString contentType;
    QString title;
    QString markup;
    QString arrived; // a document still being parsed: the part that has arrived (see kReadScript)
};

Reading readingOf(const QVariant &answer)
{
    const QVariantList list = answer.toList();
    if (answer.typeId() != QMetaType::QVariantList || list.size() != 6
        || list.at(4).typeId() != QMetaType::QString)
        return {};
    bool numeric = false;
    const qint64 load = list.at(1).toLongLong(&numeric);
    return {true, list.at(0).toString(), numeric ? load : -1, list.at(2).toString(), list.at(3).toString(),
        list.at(4).toString(), list.at(5).toString()};
}

QString httpErrorString(int status)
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
    QString text = u"HTTP "_s + QString::number(status);
    for (const Reason &r : kReasons) {
        if (r.status == status)
            return text + u' ' + r.phrase;
    }
    return text;
}

// Chromium names network errors by code ("net::ERR_EMPTY_RESPONSE"); the common ones get words too.
QString networkErrorString(const QString &code)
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
        {u"net::ERR_TOO_MANY_REDIRECTS", u"the site sends the page on to itself in a loop"},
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

// The pane's page: shows dialogs and reports console messages as any page does, unless nobody is there.
class WebEngineBrowser::Page : public QWebEnginePage
{
public:
    Page(QWebEngineProfile *profile, WebEngineBrowser *browser)
        : QWebEnginePage(profile, browser)
        , m_browser(browser)
    {
    }

    bool unattended = false;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (isMainFrame && type != NavigationTypeTyped
            && m_browser->refusesMoveOfPage(type == NavigationTypeRedirect))
            return false;
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override
    {
        if (!unattended)
            QWebEnginePage::javaScriptAlert(securityOrigin, msg);
    }
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override
    {
        return !unattended && QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
    }
    bool javaScriptPrompt(
        const QUrl &securityOrigin, const QString &msg, const QString &defaultValue, QString *result) override
    {
        return !unattended && QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
        const QString &sourceID) override
    {
        if (!unattended)
            QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
    }

private:
    const WebEngineBrowser *m_browser;
};

// Notes the user's mouse and key presses in the view: they arrive at the widget the view shows the page
// in (its focus proxy, which the engine may replace), so every child the view gets is watched too. It
// only looks; every event goes on as before.
class WebEngineBrowser::InputWatch : public QObject
{
public:
    InputWatch(QWidget *view, WebEngineBrowser *browser)
        : QObject(browser)
        , m_browser(browser)
    {
        view->installEventFilter(this);
        for (QObject *child : view->children())
            child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (watched == m_browser->m_view)
                static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::TouchBegin:
            m_browser->m_userInput.start();
            break;
        default:
            break;
        }
        return false;
    }

private:
    WebEngineBrowser *m_browser;
};

WebEngineBrowser::WebEngineBrowser(QWebEngineProfile *profile, QObject *parent)
    : Browser(parent)
    , m_view(new QWebEngineView)
    , m_page(new Page(profile, this))
{
    m_view->setPage(m_page);
    new InputWatch(m_view, this);
    m_loadTimer.setSingleShot(true);
    m_readTimer.setSingleShot(true);
    connect(&m_loadTimer, &QTimer::timeout, this, &WebEngineBrowser::handleLoadTimeout);
    connect(&m_readTimer, &QTimer::timeout, this, &WebEngineBrowser::handleReadTimeout);
    connectPage();
}

void WebEngineBrowser::connectPage()
{
    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebEngineBrowser::handleLoadingChanged);
    // Where the pane is and where it can step to change as a load starts, commits and ends.
    connect(m_page, &QWebEnginePage::urlChanged, this, &Browser::historyChanged);
    connect(m_page, &QWebEnginePage::loadingChanged, this, &Browser::historyChanged);
    // A pane has no windows of its own: a link the user opens "in a new window" opens right here. A page
    // that opens windows by itself is not followed.
    connect(m_page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        if (request.isUserInitiated())
            m_page->load(request.requestedUrl());
    });
}

void WebEngineBrowser::setProfile(QWebEngineProfile *profile)
{
    if (profile == m_page->profile())
        return;
    // Whatever the old page still answers belongs to no load any more, and the load it had never
    // completes: the pane starts afresh on the other profile.
    ++m_load;
    m_state = State::Idle;
    m_loadTimer.stop();
    m_readTimer.stop();
    m_bodyMarkup.clear();
    Page *old = m_page;
    disconnect(old, nullptr, this, nullptr);
    m_page = new Page(profile, this);
    m_page->unattended = old->unattended;
    connectPage();
    if (m_view)
        m_view->setPage(m_page);
    delete old;
    emit historyChanged();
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

void WebEngineBrowser::takeStep(Step step)
{
    switch (step) {
    case Step::Back:
        m_page->triggerAction(QWebEnginePage::Back);
        break;
    case Step::Forward:
        m_page->triggerAction(QWebEnginePage::Forward);
        break;
    case Step::Reload:
        m_page->triggerAction(QWebEnginePage::Reload);
        break;
    }
}

bool WebEngineBrowser::canTake(Step step) const
{
    switch (step) {
    case Step::Back:
        return m_page->history()->canGoBack();
    case Step::Forward:
        return m_page->history()->canGoForward();
    case Step::Reload:
        return !m_page->url().isEmpty();
    }
    return false;
}

QString WebEngineBrowser::shownAddress() const
{
    return m_page->url().toString();
}

QWebEngineView *WebEngineBrowser::view() const
{
    return m_view;
}

QWebEnginePage *WebEngineBrowser::page() const
{
    return m_page;
}

void WebEngineBrowser::setUnattended(bool unattended)
{
    m_page->unattended = unattended;
}

bool WebEngineBrowser::unattended() const
{
    return m_page->unattended;
}

bool WebEngineBrowser::takeUserInput(std::chrono::milliseconds within)
{
    const bool recent = m_userInput.isValid() && m_userInput.elapsed() <= within.count();
    m_userInput.invalidate();
    return recent;
}

bool WebEngineBrowser::isAsked() const
{
    switch (m_state) {
    case State::AskedInvalid:
    case State::AskedInvalidBehindStop:
    case State::AskedLoading:
    case State::AskedBehindStop:
    case State::AskedReading:
    case State::AskedReadingBehindStop:
    case State::AskedReadingGivenUp:
    case State::AskedReadingAtTimeLimit:
        return true;
    default:
        return false;
    }
}

bool WebEngineBrowser::redirectsAllowed() const
{
    switch (m_state) {
    case State::AskedInvalid:
    case State::AskedInvalidBehindStop:
    case State::AskedLoading:
    case State::AskedBehindStop:
    case State::AskedReadingBehindStop:
        return true;
    default:
        return false;
    }
}

bool WebEngineBrowser::isLoading() const
{
    return m_state == State::Loading || m_state == State::AskedLoading || m_state == State::AskedBehindStop;
}

bool WebEngineBrowser::isReading() const
{
    return m_state == State::Reading || m_state == State::AskedReading
        || m_state == State::AskedReadingBehindStop || m_state == State::AskedReadingGivenUp;
}

bool WebEngineBrowser::isReadingAtTimeLimit() const
{
    return m_state == State::ReadingAtTimeLimit || m_state == State::AskedReadingAtTimeLimit;
}

bool WebEngineBrowser::stopAwaited() const
{
    return m_state == State::Stopping || m_state == State::AskedBehindStop
        || m_state == State::AskedInvalidBehindStop;
}

// Until a page asked for has been read, the page itself cannot send the pane elsewhere (a refresh, a
// reload, a click made by a script). The engine counts the server's redirects and a script's move made
// while the page loads as redirects: those stay part of the load and its time limit.
bool WebEngineBrowser::refusesMoveOfPage(bool redirect) const
{
    return isAsked() && !(redirect && redirectsAllowed());
}

void WebEngineBrowser::navigate(const QString &address)
{
    DocumentTest readable = takeReadableTest(); // this load's, whatever becomes of it
    const QUrl url(address);
    const bool valid = url.isValid() && !url.isRelative();
    const bool behindStop = stopAwaited();
    if (valid)
        beginLoad(address, behindStop ? State::AskedBehindStop : State::AskedLoading, std::move(readable));
    else
        beginLoad(address, behindStop ? State::AskedInvalidBehindStop : State::AskedInvalid);
    markDocumentsOfLoad();
    if (!valid) {
        // Nothing to load: complete as a separate event, as every load does.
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

void WebEngineBrowser::beginLoad(const QString &address, State state, DocumentTest readable)
{
    ++m_load;
    m_state = state;
    m_address = address;
    m_readable = std::move(readable);
    m_readTimer.stop();
    m_loadTimer.start(m_loadTimeLimit);
}

void WebEngineBrowser::handleLoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        // A navigate() has begun its load already; anything else is a load the user or the page started.
        // The page cannot move the time limit of a load asked for, nor keep it from being read: a
        // page that reloads itself is read as it was when its load ended.
        switch (m_state) {
        case State::Loading:
        case State::ReadingAtTimeLimit:
        case State::AskedLoading:
        case State::AskedReading:
        case State::AskedReadingBehindStop:
        case State::AskedReadingGivenUp:
        case State::AskedReadingAtTimeLimit:
        case State::AskedBehindStop: // the end of the stop may still come after this start, or never
            return;
        case State::Idle:
        case State::Stopping:
        case State::Reading:
        case State::AskedInvalid:
        case State::AskedInvalidBehindStop:
            beginLoad(info.url().toString(), State::Loading);
            return;
        }
    }
    // The stop after a time limit ends its load later, often after the next load has been asked for.
    if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus && stopAwaited()) {
        if (m_state == State::Stopping)
            m_state = State::Idle;
        else if (m_state == State::AskedBehindStop)
            m_state = State::AskedLoading;
        else
            m_state = State::AskedInvalid;
        return;
    }
    // The end of a load that already completed or was cut short. One that ends while its document is
    // read at the time limit is read as any ended load.
    if (!isLoading() && !isReadingAtTimeLimit())
        return;
    // A stopped load whose awaited script the stop cancelled may end as loaded, with the address of the
    // page before, after the next load has begun; sometimes its end never comes. Which load ended is told
    // by the document shown: until then the next load keeps its time limit.
    const bool behindStop = m_state == State::AskedBehindStop;
    if (!behindStop)
        m_loadTimer.stop();
    if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus && isAsked()) {
        // Nobody here stopped it: the engine gave the load up when the page was refused a move of its
        // own. Its document is read as it stands.
        if (m_state == State::AskedLoading)
            readAsItStands(u"stopped"_s);
        return;
    }
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus
        && info.errorDomain() == QWebEngineLoadingInfo::NoErrorDomain && isAsked() && isLoading()) {
        // A page that moves on by itself while it loads (a refresh at once) can make the engine give the
        // load up without any error, before that move is refused. What it shows is read as loaded when
        // it is this load's own document, parsed.
        m_loaded = LoadResult {false, 0, networkErrorString(info.errorString()), m_address};
        m_readTimer.start(m_readTimeLimit);
        m_state = State::AskedReadingGivenUp;
        requestMarkup();
        return;
    }

    LoadResult result;
    result.address = info.url().isEmpty() ? m_address : info.url().toString();
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        result.httpStatus = info.errorCode();
    if (result.httpStatus >= 400)
        result.errorString = httpErrorString(result.httpStatus);
    else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
        result.ok = true;
    else if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus)
        result.errorString = u"stopped"_s;
    else
        result.errorString = networkErrorString(info.errorString());

    // A failed load still shows a page (the server's error page or the browser's): read it too.
    // The page is read as it loaded; it cannot replace itself now.
    m_loaded = result;
    if (!isReadingAtTimeLimit())
        m_readTimer.start(m_readTimeLimit);
    m_state = behindStop ? State::AskedReadingBehindStop : isAsked() ? State::AskedReading : State::Reading;
    requestMarkup();
}

void WebEngineBrowser::requestMarkup()
{
    const QPointer<WebEngineBrowser> self(this);
    const quint64 load = m_load;
    m_page->runJavaScript(
        kReadScript.toString(), QWebEngineScript::ApplicationWorld, [self, load](const QVariant &answer) {
            if (self)
                self->handleMarkup(load, answer);
        });
}

// Every document the navigation of this load makes carries its number, so that at the time limit the
// document shown can be told from the one before it.
void WebEngineBrowser::markDocumentsOfLoad()
{
    QWebEngineScriptCollection &scripts = m_page->scripts();
    for (const QWebEngineScript &old : scripts.find(kLoadMarkName.toString()))
        scripts.remove(old);
    QWebEngineScript mark;
    mark.setName(kLoadMarkName.toString());
    mark.setWorldId(QWebEngineScript::ApplicationWorld);
    mark.setInjectionPoint(QWebEngineScript::DocumentCreation);
    mark.setRunsOnSubFrames(false);
    mark.setSourceCode(u"window.tallywickLoad = %1;"_s.arg(m_load));
    scripts.insert(mark);
}

void WebEngineBrowser::handleMarkup(quint64 load, const QVariant &answer)
{
    // An answer for a load that a newer one cut short, or that completed meanwhile.
    if (load != m_load)
        return;
    const Reading reading = readingOf(answer);
    if (isReadingAtTimeLimit()) {
        // Only this load's own document, and only once it has been parsed, stands for the page.
        const bool parsed = reading.readyState == u"interactive" || reading.readyState == u"complete";
        if (reading.ok && reading.load >= 0 && reading.load != qint64(m_load)) {
            // The page before is still shown: this load's document never arrived.
            completeTimedOut();
            return;
        }
        if (!reading.ok || reading.load != qint64(m_load)) {
            lookAgain();
            return;
        }
        if (parsed) {
            completeAtTimeLimit(reading.title, reading.contentType, markupForm(reading.markup));
            return;
        }
        // The parser waits (for a script that never answers): what has arrived may be all that matters.
        if (m_readable && reading.readyState == u"loading") {
            const QString arrived = markupForm(reading.arrived);
            if (m_readable(arrived)) {
                completeAtTimeLimit(reading.title, reading.contentType, arrived);
                return;
            }
        }
        lookAgain();
        return;
    }
    if (m_state == State::AskedReadingGivenUp) {
        const bool parsed = reading.readyState == u"interactive" || reading.readyState == u"complete";
        if (reading.ok && reading.load == qint64(m_load) && parsed) {
            LoadResult result;
            result.ok = true;
            result.address = m_page->url().isEmpty() ? m_address : m_page->url().toString();
            result.title = reading.title;
            result.contentType = reading.contentType;
            complete(result, markupForm(reading.markup));
        } else if (reading.ok && reading.load >= 0 && reading.load != qint64(m_load)) {
            complete(m_loaded, QString()); // the page before is still shown: this load's document never came
        } else {
            lookAgain();
        }
        return;
    }
    if (!isReading())
        return;
    if (m_state == State::AskedReadingBehindStop && reading.ok
        && ((reading.load >= 0 && reading.load != qint64(m_load))
            || (reading.load == qint64(m_load) && reading.readyState == u"loading"))) {
        // The page before is still shown, or this load's document is still being parsed: the end was
        // the stop's, and this load goes on.
        m_readTimer.stop();
        m_state = State::AskedLoading;
        return;
    }
    if (!reading.ok) {
        completeUnread();
        return;
    }
    if (reading.readyState == u"loading") {
        // A document that replaced the loaded one just before the page was held to it.
        lookAgain();
        return;
    }
    LoadResult result = m_loaded;
    result.title = reading.title;
    result.contentType = reading.contentType;
    complete(result, markupForm(reading.markup));
}

// A page that kept replacing itself may be caught between two documents: look again shortly, until the
// read time limit says the document never came.
void WebEngineBrowser::lookAgain()
{
    const quint64 load = m_load;
    const State state = m_state;
    QTimer::singleShot(kLookAgain, this, [this, load, state] {
        if (load == m_load && m_state == state)
            requestMarkup();
    });
}

// The document of a load that has not ended is read: what still loads is given up.
void WebEngineBrowser::completeAtTimeLimit(
    const QString &title, const QString &contentType, const QString &markup)
{
    // The end the stop brings belongs to no load.
    m_state = State::Stopping;
    m_page->triggerAction(QWebEnginePage::Stop);
    LoadResult result;
    result.ok = true;
    result.address = m_page->url().isEmpty() ? m_address : m_page->url().toString();
    result.title = title;
    result.contentType = contentType;
    complete(result, markup);
}

void WebEngineBrowser::handleLoadTimeout()
{
    // A load whose end may have been the stop's of the load before is read as it stands too.
    if (!isLoading() && m_state != State::AskedReadingBehindStop)
        return;
    readAsItStands(u"timed out"_s);
}

// A document that is in is read as it stands; the load is given up only once that answer is in.
void WebEngineBrowser::readAsItStands(const QString &errorStringIfNone)
{
    m_state = isAsked() ? State::AskedReadingAtTimeLimit : State::ReadingAtTimeLimit;
    m_unfinishedErrorString = errorStringIfNone;
    m_readTimer.start(m_readTimeLimit);
    requestMarkup();
}

void WebEngineBrowser::completeTimedOut()
{
    // The end the stop brings belongs to no load.
    m_state = State::Stopping;
    LoadResult result;
    result.errorString = m_unfinishedErrorString;
    result.address = m_address;
    m_page->triggerAction(QWebEnginePage::Stop);
    complete(result, QString());
}

void WebEngineBrowser::handleReadTimeout()
{
    // A renderer that died or moved on to another site answers never.
    if (isReading())
        completeUnread();
    else if (isReadingAtTimeLimit())
        completeTimedOut();
}

void WebEngineBrowser::completeUnread()
{
    LoadResult result = m_loaded;
    if (result.ok) {
        result.ok = false;
        result.errorString = u"the page could not be read"_s;
    }
    complete(result, QString());
}

void WebEngineBrowser::complete(const LoadResult &result, const QString &markup)
{
    // A pane that stopped its load, or asked for this one behind such a stop, still awaits the stop's end.
    m_state = stopAwaited() ? State::Stopping : State::Idle;
    m_loadTimer.stop();
    m_readTimer.stop();
    m_bodyMarkup = markup;
    emit documentComplete(result);
}
