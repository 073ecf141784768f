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

#include <optional>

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
    // The first account's seed, user and password; with `accounts` given, the first of them wins.
    quint32 seed = 1;
    QMap<QString, int> worksPerCategory = defaultWorksPerCategory(); // a category left out has no works
    int worksPerPage = 25;
    int day = 0; // days the account has lived since it was made (see Account::generate)
    QDate firstDay = defaultFirstDay(); // the calendar day of day 0, for the sales reports' dates
    QString user = QStringLiteral("demo");
    QString password = QStringLiteral("demo");
    // Every account of the site, the first one first; empty: one account, of `user`, `password` and
    // `seed`. The counts, the day and the faults hold for every account. A user name taken twice signs in
    // the first of them.
    QList<AccountSettings> accounts;
    // Where the sessions signed in with "Remember me" are kept, so a market started again later (on
    // another port: cookies ignore it) still knows them; empty: in memory only, gone with the market.
    QString sessionsFile;
    Faults faults;
};

// The accounts `settings` describes: `accounts`, or the one of `user`, `password` and `seed`.
QList<AccountSettings> accountsOf(const Settings &settings);

// The site: the accounts of `Settings` served over HTTP on 127.0.0.1. Each account has its own works,
// listing, edit and sales pages; a session belongs to the account that signed in, and the account pages
// answer for it.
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
    const Account &account() const { return m_accounts.constFirst(); } // the first account
    // The account at `index`, in the order of Settings::accounts; see accountCount().
    const Account &account(int index) const { return m_accounts.at(index); }
    int accountCount() const { return int(m_accounts.size()); }
    // What the sales page's reports hold on the market's day, newest first: the first account's, or
    // the account's at `index`.
    QList<SaleLine> salesLines() const { return salesLines(0); }
    QList<SaleLine> salesLines(int index) const;
    Faults &faults() { return m_settings.faults; }
    // As given, but `accounts` always lists every account, and `user`, `password` and `seed` are the
    // first one's.
    const Settings &settings() const { return m_settings; }
    // Moves every account to another day while the server runs; sessions stay signed in.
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
    struct Session
    {
        int account = 0; // index into m_accounts
        int pages = 0; // account pages served with it
    };
    void handleRequest(const QHttpServerRequest &request, QTcpSocket *socket);
    Answer answer(const QHttpServerRequest &request, const QString &path);
    Answer signIn(const QHttpServerRequest &request);
    Answer listing(int account, const QString &category, const QString &pageText);
    Answer sales(int account, const QString &path, const QHttpServerRequest &request);
    // The account whose session the cookie carries; none without a valid one.
    std::optional<int> sessionAccount(const QByteArray &cookieHeader);
    std::optional<Work> anyAccountsWork(qint64 id) const;
    void generateAccounts();
    QByteArray newSessionToken();
    void loadSessions();
    void saveSessions();

    Settings m_settings;
    QList<Account> m_accounts; // one per Settings::accounts, in that order
    HttpFront *m_front = nullptr;
    QTcpServer *m_tcp = nullptr;
    QString m_error;
    QHash<QByteArray, Session> m_sessions; // by token
    QHash<QByteArray, qint64> m_remembered; // token -> when it ends (seconds since the epoch, UTC)
    QString m_sessionsError;
    SplitMix64 m_tokens;
    quint64 m_tokenCount = 0;
};

} // namespace samplemarket
