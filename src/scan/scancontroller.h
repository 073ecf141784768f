// SPDX-License-Identifier: MIT
#pragma once

#include "browser/browser.h"
#include "listingreader.h"
#include "site/category.h"
#include "statstable.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class LineList;

// Why a scan ended before its last page.
struct ScanStop
{
    enum Kind {
        LoadFailed, // network error, HTTP error status, time-out
        NotAListing, // the page has no statistics block: an error page, a picture, plain text
        NotSignedIn, // the site's sign-in page came instead
        AlreadyRead, // the next link leads to a page this scan has read: the pages go round in a loop
        OffSite, // the next link leads away from the site
        LeftSite, // the load ended away from the site: a redirect (the server's or a script's) took it there
    };
    Kind kind = LoadFailed;
    // The page that stopped the scan; for AlreadyRead the page read already, for OffSite the link as
    // the page gave it, for LeftSite the page the scan asked for.
    QString address;
    QString errorString; // LoadFailed: the browser's reason; OffSite: why the link is refused
    QString what; // NotAListing, NotSignedIn: what came back instead ("plain text (text/plain)")
    QString siteRoot; // OffSite, LeftSite: the site the scan keeps to
    QString endedOn; // LeftSite: the address the load ended on
    qsizetype page = 0; // the page that stopped the scan; AlreadyRead, OffSite: the page whose link it was
    qsizetype readAsPage = 0; // AlreadyRead: the page under which it was read
    qsizetype worksRead = 0;

    static ScanStop loadFailed(const QString &address, qsizetype page, const QString &errorString);
    static ScanStop notSignedIn(const QString &address, qsizetype page);
    static ScanStop notAListing(const QString &address, qsizetype page, const QString &what);
    static ScanStop alreadyRead(const QString &address, qsizetype page, qsizetype readAsPage);
    static ScanStop offSite(
        const QString &link, qsizetype page, const QString &siteRoot, const QString &errorString);
    static ScanStop leftSite(
        const QString &address, const QString &endedOn, qsizetype page, const QString &siteRoot);

    // The message for the person at the window: what happened and what to do.
    QString message() const;
};
Q_DECLARE_METATYPE(ScanStop)

// What one scan came to, handed up once at its end, whether it read every page or stopped.
struct ScanOutcome
{
    Category category = Category::Art; // the list the scan walked: the category selected at START
    bool includePrivate = false; // the box as the finishing pass read it
    // Every work the scan read, private ones included, before the finishing pass.
    StatsTable::Rows everyWorkRead;
    qsizetype pages = 0; // PageCount: the listing pages loaded, the one that stopped the scan included
    qsizetype works = 0; // WorkCount: the works read
    qsizetype worksInTable = 0; // the rows the finished table holds
    std::optional<ScanStop> stop; // why the scan ended before its last page; empty when it got there

    // The scan read its last page: only such a scan is a whole account's list, fit for the history.
    bool completed() const { return !stop.has_value(); }
};
Q_DECLARE_METATYPE(ScanOutcome)

// Walks every listing page of one category in the main browser pane, reads each into the stats table
// and finishes the table after the last. Event-driven: START asks for the first page and every
// documentComplete of the pane carries the scan on; nothing here waits.
class ScanController : public QObject
{
    Q_OBJECT
public:
    ScanController(Browser *WebBrowser1, StatsTable *table, LineList *lineList, QObject *parent = nullptr);

    void setSiteRoot(const QString &siteRoot) { m_siteRoot = siteRoot; }
    QString siteRoot() const { return m_siteRoot; }
    // Read when they are needed: the category at START and while reading, the box at the finishing pass.
    void setCategory(Category category) { m_category = category; }
    Category category() const { return m_category; }
    void setIncludePrivate(bool include) { m_includePrivate = include; }
    bool includePrivate() const { return m_includePrivate; }

    // From START to the end of the last page read.
    bool Scanning() const { return m_state == State::Loading || m_state == State::Following; }
    qsizetype WorkCount() const { return m_workCount; }
    qsizetype PageCount() const { return m_pageCount; }

public slots:
    // Begins a scan from the first page, also while one is running.
    void start();

signals:
    void captionChanged(const QString &caption);
    void busyChanged(bool busy);
    // The totals as the page read last writes them; a total the page lacks is absent and keeps its label.
    void totalsRead(const ListingTotals &totals);
    // After each page: pages read, works read, and the pages to expect (0 while unknown).
    void progress(qsizetype pages, qsizetype works, qsizetype expectedPages);
    // The scan is over and its table finished, after the last page or at a stop: once per scan (a START
    // during a scan ends the old one without an outcome). It comes while the scan is still busy (not
    // Scanning(), but before busyChanged(false)) and before the caption says "Done" or "Stopped".
    void finished(const ScanOutcome &outcome);

private:
    enum class State {
        Idle, // no scan, or the last one finished or stopped: loads in the pane are not read
        Loading, // a page is asked for; the load that completes next is read as it
        Following, // a page is read; its next page is asked for once back in the event loop
        TidyingUp, // the last page is read; the finishing pass runs once back in the event loop
    };

    void InitializeStuff();
    void ReadStatsPage(const LoadResult &result);
    void stopScan(ScanStop stop);
    void endScan(std::optional<ScanStop> stop);
    bool hasItsParts() const { return m_browser && m_table; }
    void setState(State state);
    void requestPage(const QString &address);
    void showLines(QStringList lines);

    // The pane and the table belong to the window or the batch run, which may take them down before
    // the controller: a scan without them does nothing. The line list is optional.
    QPointer<Browser> m_browser;
    QPointer<StatsTable> m_table;
    QPointer<LineList> m_lineList;
    QString m_siteRoot;
    Category m_category = Category::Art;
    bool m_includePrivate = false;
    Category m_scanCategory = Category::Art; // the category at START of the scan under way

    State m_state = State::Idle;
    qsizetype m_workCount = 0;
    qsizetype m_pageCount = 0;
    qsizetype m_expectedPages = 0;
    QString m_requested; // Loading: the page the scan asked for
    QHash<QString, qsizetype>
        m_read; // the pages of this scan, by address, with the page number they were read as
    quint64 m_step = 0; // a START, a page read or a stop makes every pending continuation stale
};
