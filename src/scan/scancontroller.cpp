#include "scancontroller.h"

#include "finishing.h"
#include "linelist.h"
#include "listingreader.h"
#include "statstable.h"
#include "text/numberformat.h"
#include "text/textops.h"

#include <QTimer>

using namespace Qt::StringLiterals;

QString ScanStop::message() const
{
    const QString kept = worksRead == 1 ? u"The table holds the 1 work read before it."_s
                                        : u"The table holds the %1 works read before it."_s.arg(worksRead);
    if (kind == NotAListing) {
        return u"The scan stopped at page %1: %2 shows no statistics of your works.\n\n"
               "You may have to sign in again on the \"RedBubble\" tab, then press START.\n\n"_s
                   .arg(page)
                   .arg(address)
            + kept;
    }
    return u"The scan stopped at page %1: %2 could not be loaded (%3).\n\n"
           "Check the connection and press START to try again.\n\n"_s
               .arg(page)
               .arg(address, reason.isEmpty() ? u"no reason given"_s : reason)
        + kept;
}

ScanController::ScanController(Browser *WebBrowser1, StatsTable *table, LineList *lineList, QObject *parent)
    : QObject(parent)
    , m_browser(WebBrowser1)
    , m_table(table)
    , m_lineList(lineList)
{
    qRegisterMetaType<ScanStop>();
    connect(m_browser, &Browser::documentComplete, this, &ScanController::ReadStatsPage);
}

QString ScanController::startAddress(Category category) const
{
    return m_siteRoot + u"/mybubble/"_s + pathWord(category);
}

void ScanController::cmdGO()
{
    setBusy(true);
    InitializeStuff();
    m_scanning = true;
    requestPage(startAddress(m_category));
}

void ScanController::InitializeStuff()
{
    ++m_step;
    m_table->clear();
    m_table->setSortOrder(StatsTable::Descending);
    m_workCount = 0;
    emit captionChanged(u"Tallywick Ruzuvavez - Please wait ..."_s);
    m_pageCount = 0;
    m_expectedPages = 0;
}

void ScanController::requestPage(const QString &address)
{
    m_requested = address;
    m_browser->navigate(address);
}

void ScanController::ReadStatsPage(const LoadResult &result)
{
    if (!m_scanning)
        return;
    ++m_step; // a continuation still pending from the page before is stale now
    ++m_pageCount;
    // Name the listing page the scan asked for, not where a sign-in redirect took it; a page read while
    // no request of the scan is outstanding goes by its own address.
    const QString address = m_requested.isEmpty() ? result.address : m_requested;
    m_requested.clear();
    if (!result.ok) {
        stopScan({ScanStop::LoadFailed, address, result.errorText, m_pageCount});
        return;
    }
    const QString markup = m_browser->bodyMarkup();
    if (text::findCi(markup, u"<div id=stats>") == 0) {
        // A sign-in or error page: nothing on it is a work of the list.
        stopScan({ScanStop::NotAListing, address, QString(), m_pageCount});
        return;
    }

    const qsizetype rowsBefore = m_table->rows();
    const ListingPage page =
        readListingPage(markup, {m_siteRoot, m_pageCount, m_category == Category::Writing}, m_workCount, *m_table);
    if (m_lineList)
        m_lineList->setLines(page.lines);
    if (page.totalNumber)
        emit totalNumberChanged(*page.totalNumber);
    if (page.totalPublic)
        emit totalPublicChanged(*page.totalPublic);
    if (page.totalPrivate)
        emit totalPrivateChanged(*page.totalPrivate);
    if (page.totalViews)
        emit totalViewsChanged(*page.totalViews);

    if (m_pageCount == 1) {
        const qsizetype perPage = m_table->rows() - rowsBefore;
        QString total = page.totalNumber.value_or(QString());
        total.remove(u',');
        const qint64 works = text::leadingCount(total);
        if (page.nextLink.isEmpty())
            m_expectedPages = 1;
        else if (perPage > 0 && works > 0)
            m_expectedPages = qsizetype((works + perPage - 1) / perPage);
    }
    if (m_expectedPages > 0 && m_pageCount > m_expectedPages)
        m_expectedPages = m_pageCount;
    emit progress(m_pageCount, m_workCount, m_expectedPages);

    const quint64 step = m_step;
    if (!page.nextLink.isEmpty()) {
        emit captionChanged(u"Tallywick Stats - Getting "_s + page.nextLink);
        const QString next = m_siteRoot + page.nextLink;
        // Back to the event loop first, so the window shows the rows and the caption before the next load.
        QTimer::singleShot(0, this, [this, step, next] {
            if (step == m_step && m_scanning)
                requestPage(next);
        });
        return;
    }
    m_scanning = false;
    emit captionChanged(u"Tallywick Stats - Tidying Up"_s);
    QTimer::singleShot(0, this, [this, step] {
        if (step == m_step)
            finishScan();
    });
}

void ScanController::finishScan()
{
    emit lastPageRead(m_table->allRows());
    finishTable(*m_table, m_includePrivate);
    emit showStats();
    emit captionChanged(u"Tallywick Stats - Done"_s);
    setBusy(false);
    emit finished();
}

void ScanController::stopScan(ScanStop stop)
{
    ++m_step; // nothing of this scan goes on
    m_scanning = false;
    finishTable(*m_table, m_includePrivate);
    stop.worksRead = m_table->rows();
    emit showStats();
    emit captionChanged(u"Tallywick Stats - Stopped"_s);
    setBusy(false);
    emit stopped(stop);
}

void ScanController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}
