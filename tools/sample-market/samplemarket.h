// SPDX-License-Identifier: MIT
#pragma once

#include "account.h"
#include "pages.h"
#include "salesreport.h"
#include "splitmix.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

QT_BEGIN_NAMESPACE
class QHttpServerRequest;
class QTcpServer;
class QTcpSocket;
QT_END_NAMESPACE

namespace samplemarket {

class HttpFront;

// Ways for the site to misbehave, each off by default. They may be changed while the server runs.
struct Faults
{
    // That listing page answers failStatus (400..599) with a small HTML page; page 0: every page of it.
    QString failCategory;
    int failPage = 0;
    int failStatus = 0;
    int delayMs = 0; // every answer (and every closing) comes this much later
    // That listing page closes the connection without an answer; page 0: every page of it.
    QString closeCategory;
    int closePage = 0;
    // A session is good for this many account pages (/mybubble..., /works...); the next one signs it out.
    int sessionExpiresAfterPages = 0;
    bool openMode = false; // every page without a sign-in
    // The edit page of the work with this id answers 500 (0: none does).
    qint64 failEditWork = 0;
    // The edit page of the work with this id answers 500 once, then as usual (the switch goes back to 0).
    qint64 failEditOnceWork = 0;
    // The edit page of the work with this id has a body of about this many bytes (a file size limit).
    qint64 longBodyWork = 0;
    int longBodyBytes = 0;
    // That listing page's next link is this text instead (a loop, another site); page 0: every page.
    QString nextLinkCategory;
    int nextLinkPage = 0;
    QString nextLink;
    // Markup put at the end of the head of every listing page of that category: a refresh, a script
    // that reloads, shows a dialog or writes to the console, a picture from /hang/.
    QString headCategory;
    QByteArray headMarkup;
    // Markup put at the end of the body of every listing page of that category, after the table and the
    // next link: a script from /hang/ that the page must run before it ends, and that never answers.
    QString endCategory;
    QByteArray endMarkup;
    // That listing page answers 200 with this type and body instead (empty, plain text, a picture).
    QString replaceCategory;
    int replacePage = 0;
    QByteArray replaceType;
    QByteArray replaceBody;
    // That listing page redirects to itself, for ever.
    QString redirectLoopCategory;
    int redirectLoopPage = 0;
    // That listing page answers 302 to this address (another site's page, say); page 0: every page.
    QString redirectCategory;
    int redirectPage = 0;
    QString redirectTo;
    // The edit page of the work with this id sends the browser on to this address: with a 302, or,
    // with `redirectEditByScript`, with a page whose script replaces it while it loads.
    qint64 redirectEditWork = 0;
    QString redirectEditTo;
    bool redirectEditByScript = false;
};

struct Settings
{
    quint32 seed = 1;
    QMap<QString, int> worksPerCategory = defaultWorksPerCategory(); // a category left out has no works
    int worksPerPage = 25;
    int day = 0; // days the account has lived since it was made (see Account::generate)
    QDate firstDay = defaultFirstDay(); // the calendar day of day 0, for the sales reports' dates
    QString user = QStringLiteral("demo");
    QString password = QStringLiteral("demo");
    // Where the sessions signed in with "Remember me" are kept, so a market started again later (on
    // another port: cookies ignore it) still knows them; empty: in memory only, gone with the market.
    QString sessionsFile;
    Faults faults;
};

// The site: the account of `Settings` served over HTTP on 127.0.0.1.
class SampleMarket : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRememberMeSeconds = 30 * 24 * 60 * 60;

    explicit SampleMarket(const Settings &settings = {}, QObject *parent = nullptr);
    ~SampleMarket() override;

    bool listen(quint16 port = 0); // 127.0.0.1 only; port 0 picks a free one; false: see errorString()
    quint16 port() const; // 0 until listening
    QUrl siteRoot() const; // http://127.0.0.1:PORT
    QString siteRootText() const; // "http://127.0.0.1:PORT"
    const Account &account() const { return m_account; }
    // What the sales page's reports hold on the market's day, newest first.
    QList<SaleLine> salesLines() const;
    Faults &faults() { return m_settings.faults; }
    const Settings &settings() const { return m_settings; }
    // Moves the account to another day while the server runs; sessions stay signed in.
    void setDay(int day);
    QString errorString() const { return m_error; }
    // Why the sessions file could not be read or written; empty when all went well (or there is none).
    QString sessionsError() const { return m_sessionsError; }

Q_SIGNALS:
    // After each request has been decided on; status 0: the connection is closed without an answer;
    // -1: it is never answered.
    void answered(const QString &method, const QString &path, int status);

private:
    struct Answer;
    void handleRequest(const QHttpServerRequest &request, QTcpSocket *socket);
    Answer answer(const QHttpServerRequest &request, const QString &path);
    Answer signIn(const QHttpServerRequest &request);
    Answer listing(const QString &category, const QString &pageText);
    Answer sales(const QString &path, const QHttpServerRequest &request);
    bool hasSession(const QByteArray &cookieHeader);
    QByteArray newSessionToken();
    void loadSessions();
    void saveSessions();

    Settings m_settings;
    Account m_account;
    HttpFront *m_front = nullptr;
    QTcpServer *m_tcp = nullptr;
    QString m_error;
    QHash<QByteArray, int> m_sessions; // token -> account pages served with it
    QHash<QByteArray, qint64> m_remembered; // token -> when it ends (seconds since the epoch, UTC)
    QString m_sessionsError;
    SplitMix64 m_tokens;
    quint64 m_tokenCount = 0;
};

} // namespace samplemarket
