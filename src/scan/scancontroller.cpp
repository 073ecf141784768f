// SPDX-License-Identifier: MIT
#include "scancontroller.h"

#include "finishing.h"
#include "linelist.h"
#include "listingreader.h"
#include "pageestimate.h"
#include "statstable.h"

#include "site/siteaddress.h"

#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// One key for all spellings of a page: a fragment or a "./" in the path does not make another page.
QString pageKey(const QString &address)
{
    return QUrl(address, QUrl::TolerantMode)
        .adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments)
        .toString(QUrl::FullyEncoded);
}

// What came back instead of a listing page, in words: its type, or its title.
QString describePage(const LoadResult &result, QStringView markup)
{
    // The content type is tried first, since a picture or a PDF says more by its type than by a
    // title; HTML and an empty type fall through to the title.
    const QString type = result.contentType.trimmed().toLower();
    if (type.startsWith(u"image/"))
        return u"an image (%1)"_s.arg(type);
    if (type == u"application/pdf")
        return u"a PDF document (%1)"_s.arg(type);
    if (type == u"text/plain")
        return u"plain text (text/plain)"_s;
    if (!type.isEmpty() && type != u"text/html" && type != u"application/xhtml+xml")
        return u"a file of type %1"_s.arg(type);
    const QString title = result.title.simplified();
    if (!title.isEmpty())
        return u"a page titled \"%1\""_s.arg(title.size() > 80 ? title.left(79) + u'\u2026' : title);
    QString inside = markup.toString();
    // Only bare body tags are taken out, so a body tag with attributes counts as content and the
    // page is not called empty.
    inside.remove(u"<body>"_s, Qt::CaseInsensitive).remove(u"</body>"_s, Qt::CaseInsensitive);
    if (inside.trimmed().isEmpty())
        return u"an empty page"_s;
    return u"a page without a title"_s;
}

} // namespace

QString ScanStop::message() const
{
    // worksRead is filled in by endScan() after the finishing pass, so a message made from a stop
    // that has not gone through it would report 0 works.
    const QString kept = worksRead == 1 ? u"The table holds the 1 work read before it."_s
                                        : u"The table holds the %1 works read before it."_s.arg(worksRead);
    switch (kind) {
    case NotSignedIn:
        return u"The scan stopped at page %1: %2 shows the sign-in page instead of the statistics of your "
               "works.\n\nYou may have to sign in again on the \"RedBubble\" tab, then press START.\n\n"_s
                   .arg(page)
                   .arg(address)
            + kept;
    // Address and description go in with one arg() call: an encoded address may hold "%2", which a
    // second call would take for a place to fill.
    case NotAListing:
        return u"The scan stopped at page %1: %2 shows no statistics of your works; it came back as %3.\n\n"
               "Look at the page on the \"RedBubble\" tab and check that the site's address is right, then "
               "press START.\n\n"_s.arg(page)
                   .arg(address, what)
            + kept;
    case AlreadyRead:
        // The numbers are turned into strings so that all three values can go in at once, which
        // keeps a "%3" inside the address from being replaced.
        return u"The scan stopped after page %1: its next link leads to %2, which was read already (page "
               u"%3); "
               "the pages would go round in a loop.\n\nLook at the pages on the \"RedBubble\" tab; press "
               "START to try again once the site shows them in order.\n\n"_s.arg(
                   QString::number(page), address, QString::number(readAsPage))
            + kept;
    case OffSite:
        return u"The scan stopped after page %1: its next link \"%2\" leads away from %3, and only pages of "
               "%3 are opened.\n\nLook at the pages on the \"RedBubble\" tab; press START to try again once "
               "the site links its pages in order.\n\n"_s.arg(page)
                   .arg(address, siteRoot)
            + kept;
    case LeftSite: {
        // Without a redirect both addresses are the same, and naming it once is enough.
        const QString where = endedOn == address
            ? u"%1 is not on %2"_s.arg(address, siteRoot)
            : u"%1 was sent on to %2, which is not on %3"_s.arg(address, endedOn, siteRoot);
        const QString text = u"The scan stopped at page %1: %2; only pages of %3 are read.\n\n"
                             "Look at the page on the \"RedBubble\" tab, then press START to try again. "
                             "If the site has moved to that address, start Tallywick with --site-root "
                             "and the new address.\n\n"_s;
        return text.arg(QString::number(page), where, siteRoot) + kept;
    }
    // This kind leaves the switch for the return below, which also gives the function a result on
    // every path.
    case LoadFailed:
        break;
    }
    return u"The scan stopped at page %1: %2 could not be loaded (%3).\n\n"
           "Check the connection and press START to try again.\n\n"_s.arg(page)
               .arg(address, errorString.isEmpty() ? u"no reason given"_s : errorString)
        + kept;
}

ScanStop ScanStop::loadFailed(const QString &address, qsizetype page, const QString &errorString)
{
    // The kind is not set here because LoadFailed is the default of a new ScanStop.
    ScanStop stop;
    stop.address = address;
    stop.errorString = errorString;
    stop.page = page;
    return stop;
}

ScanStop ScanStop::notSignedIn(const QString &address, qsizetype page)
{
    ScanStop stop;
    stop.kind = NotSignedIn;
    stop.address = address;
    stop.what = u"the sign-in page"_s;
    stop.page = page;
    return stop;
}

ScanStop ScanStop::notAListing(const QString &address, qsizetype page, const QString &what)
{
    ScanStop stop;
    stop.kind = NotAListing;
    stop.address = address;
    stop.what = what;
    stop.page = page;
    return stop;
}

ScanStop ScanStop::alreadyRead(const QString &address, qsizetype page, qsizetype readAsPage)
{
    ScanStop stop;
    stop.kind = AlreadyRead;
    stop.address = address;
    stop.page = page;
    stop.readAsPage = readAsPage;
    return stop;
}

ScanStop ScanStop::offSite(
    const QString &link, qsizetype page, const QString &siteRoot, const QString &errorString)
{
    ScanStop stop;
    stop.kind = OffSite;
    stop.address = link;
    // message() does not quote this reason; it is there for whoever receives the outcome.
    stop.errorString = errorString;
    stop.siteRoot = siteRoot;
    stop.page = page;
    return stop;
}

ScanStop ScanStop::leftSite(
    const QString &address, const QString &endedOn, qsizetype page, const QString &siteRoot)
{
    ScanStop stop;
    stop.kind = LeftSite;
    stop.address = address;
    stop.endedOn = endedOn;
    stop.siteRoot = siteRoot;
    stop.page = page;
    return stop;
}

ScanController::ScanController(Browser *WebBrowser1, StatsTable *table, LineList *lineList, QObject *parent)
    : QObject(parent)
    , m_browser(WebBrowser1)
    , m_table(table)
    , m_lineList(lineList)
{
    // Registered so that these structs can travel as signal arguments through queued connections
    // as well.
    qRegisterMetaType<ScanStop>();
    qRegisterMetaType<ScanOutcome>();
    qRegisterMetaType<ListingTotals>();
    // Connected once for the controller's whole life: loads that belong to no scan arrive too, and
    // ReadStatsPage() sorts them out by the state.
    connect(m_browser, &Browser::documentComplete, this, &ScanController::ReadStatsPage);
}

void ScanController::start()
{
    if (!hasItsParts())
        return;
    // Set before the table is cleared, so listeners hear busyChanged(true) first; a START during a
    // scan changes nothing in that respect and emits no second one.
    setState(State::Loading);
    InitializeStuff();
    // Kept apart from m_category, which may change during the scan, so that the outcome names the
    // list that was walked.
    m_scanCategory = m_category;
    requestPage(listingAddress(m_siteRoot, m_scanCategory));
}

void ScanController::InitializeStuff()
{
    ++m_step;
    m_table->clear();
    // SortByColumn() turns the order round before it sorts, so the first sort after a scan begins
    // comes out ascending.
    m_table->setSortOrder(StatsTable::Descending);
    m_workCount = 0;
    emit captionChanged(u"Tallywick Ruzuvavez - Please wait ..."_s);
    m_pageCount = 0;
    m_expectedPages = 0;
    // Pages left from a scan that START cut short would make the new scan's second page look like
    // a loop.
    m_read.clear();
}

void ScanController::requestPage(const QString &address)
{
    if (!hasItsParts()) {
        setState(State::Idle);
        return;
    }
    // State and address are in place before navigate(), so a load that completes at once is
    // already taken for this page. The check given to navigate() copies the work count as it
    // stands before the page is read.
    setState(State::Loading);
    m_requested = address;
    // A listing whose last script never answers is still read at the time limit once all of it is in.
    m_browser->navigate(address,
        [worksRead = m_workCount](QStringView markup) { return listingArrivedWhole(markup, worksRead); });
}

// Carries the scan on by one page. The checks run from site to load to content, and the first that
// fails stops the scan; a page that passes is read into the table, and then its next link is
// requested or the finishing pass is scheduled.
void ScanController::ReadStatsPage(const LoadResult &result)
{
    // The pane also completes loads while no scan runs or while the table is being tidied up;
    // those are left alone.
    if (!Scanning())
        return;
    if (!hasItsParts()) {
        setState(State::Idle); // the table went before its scan ended: nothing to read into
        return;
    }
    ++m_step; // a continuation still pending from the page before is stale now
    // Counted before the checks, so a page that stops the scan has its own number in the message
    // and in the outcome.
    ++m_pageCount;
    // Name the listing page the scan asked for, not where a sign-in redirect took it; a page read while
    // no request of the scan is outstanding goes by its own address.
    const QString address = m_state == State::Loading ? m_requested : result.address;
    m_requested.clear();
    // Must follow the choice of address above, which depends on the state still being Loading.
    setState(State::Following);
    const QString markup = m_browser->bodyMarkup();
    // Checked before result.ok, so a failed load that ended on another site is reported as having
    // left the site.
    if (!isOnSite(m_siteRoot, result.address)) {
        // Another site's page is never read into the table, whatever it holds.
        stopScan(ScanStop::leftSite(address, result.address, m_pageCount, m_siteRoot));
        return;
    }
    if (!result.ok) {
        showLines(bodyLines(markup));
        stopScan(ScanStop::loadFailed(address, m_pageCount, result.errorString));
        return;
    }
    if (!isListingPage(markup)) {
        // A sign-in or error page: nothing on it is a work of the list.
        showLines(bodyLines(markup));
        stopScan(holdsPasswordField(markup)
                ? ScanStop::notSignedIn(address, m_pageCount)
                : ScanStop::notAListing(address, m_pageCount, describePage(result, markup)));
        return;
    }
    // Recorded under the address asked for and the one the load ended on, since a redirect makes
    // them differ and a link back to either is a loop. Doing it before the next link is looked at
    // also catches a page that links to itself.
    m_read.insert(pageKey(address), m_pageCount);
    m_read.insert(pageKey(result.address), m_pageCount);

    const qsizetype rowsBefore = m_table->rows();
    // The reader raises m_workCount itself, through the reference, as it appends rows.
    ListingPage page = readListingPage(
        markup, {m_siteRoot, m_pageCount, m_category == Category::Writing}, m_workCount, *m_table);
    showLines(std::move(page.lines));
    emit totalsRead(page.totals);

    // Only the first page gives the estimate, as the last one may be shorter. With 250 works in
    // all and 100 rows added here, 3 pages are expected; with a next link but no total the
    // estimate stays 0.
    if (m_pageCount == 1) {
        m_expectedPages = expectedPageCount(page.totals.totalNumber.value_or(QString()),
            m_table->rows() - rowsBefore, !page.nextLink.isEmpty());
    }
    // If 3 pages were expected and a fourth is read, the estimate becomes 4, so progress does not
    // report more pages read than expected. An unknown 0 stays 0.
    if (m_expectedPages > 0 && m_pageCount > m_expectedPages)
        m_expectedPages = m_pageCount;
    emit progress(m_pageCount, m_workCount, m_expectedPages);

    const quint64 step = m_step;
    if (!page.nextLink.isEmpty()) {
        const SiteAddress next = resolveOnSite(m_siteRoot, page.nextLink);
        if (!next.ok()) {
            stopScan(ScanStop::offSite(page.nextLink, m_pageCount, m_siteRoot, next.errorString));
            return;
        }
        if (const auto seen = m_read.constFind(pageKey(next.address)); seen != m_read.cend()) {
            stopScan(ScanStop::alreadyRead(next.address, m_pageCount, *seen));
            return;
        }
        emit captionChanged(u"Tallywick Stats - Getting "_s + page.nextLink);
        // Back to the event loop first, so the window shows the rows and the caption before the next load.
        QTimer::singleShot(0, this, [this, step, address = next.address] {
            // The state alone is not enough: a new scan may be in Following as well by the time
            // this runs, and only the step tells that the link belongs to an older page.
            if (step == m_step && m_state == State::Following)
                requestPage(address);
        });
        return;
    }
    // Scanning() is false from here on, so a load that completes now is not read, while the
    // controller still counts as busy.
    setState(State::TidyingUp);
    emit captionChanged(u"Tallywick Stats - Tidying Up"_s);
    QTimer::singleShot(0, this, [this, step] {
        // After a START in between, ending here would finish the new scan's table too early.
        if (step == m_step && m_state == State::TidyingUp)
            endScan(std::nullopt);
    });
}

void ScanController::showLines(QStringList lines)
{
    if (m_lineList)
        m_lineList->setLines(std::move(lines));
}

// A stop goes through the same ending as a full scan, so the works read so far are finished and
// kept in the table.
void ScanController::stopScan(ScanStop stop)
{
    ++m_step; // nothing of this scan goes on
    endScan(std::move(stop));
}

void ScanController::endScan(std::optional<ScanStop> stop)
{
    if (!hasItsParts()) {
        setState(State::Idle);
        return;
    }
    // The pages seen are needed only while the scan goes on; the rows every work read share the
    // table's, so neither holds room for more rows.
    m_read = {};
    m_table->squeeze();
    ScanOutcome outcome;
    outcome.category = m_scanCategory;
    outcome.includePrivate = m_includePrivate;
    outcome.everyWorkRead = m_table->allRows();
    outcome.pages = m_pageCount;
    outcome.works = m_workCount;
    finishTable(*m_table, outcome.includePrivate);
    outcome.worksInTable = m_table->rows();
    if (stop)
        stop->worksRead = outcome.worksInTable;
    outcome.stop = std::move(stop);
    // Whoever takes the outcome (the window saves it and shows the Stats tab) does so while the scan is
    // still busy, so the pointer covers the save; the caption and the pointer come back after.
    setState(State::TidyingUp);
    const quint64 step = ++m_step;
    emit finished(outcome);
    if (step != m_step)
        return; // a new scan began meanwhile: the caption and the state are its own
    emit captionChanged(outcome.completed() ? u"Tallywick Stats - Done"_s : u"Tallywick Stats - Stopped"_s);
    setState(State::Idle);
}

void ScanController::setState(State state)
{
    const bool wasBusy = m_state != State::Idle;
    m_state = state;
    const bool busy = m_state != State::Idle;
    // Moves between Loading, Following and TidyingUp are silent; only entering or leaving Idle is
    // told, after m_state already holds the new value.
    if (busy != wasBusy)
        emit busyChanged(busy);
}
