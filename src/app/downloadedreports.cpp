// SPDX-License-Identifier: MIT
#include "downloadedreports.h"

#include "app/downloadbar.h"
#include "app/earningstab.h"
#include "app/statusline.h"
#include "browser/panedownloads.h"
#include "earnings/reportheader.h"
#include "session/scansession.h"

using namespace Qt::StringLiterals;

// Decides what happens to each file a pane has saved. A download arrives through watch()'s
// connection in handleDownload(), which checks in turn the file, the history and the user's
// choice, then tells the bar what to show. An import starts either there, unasked, or from the
// bar's importRequested signal, and both ways go through importReports(). The objects passed in
// are used, not owned, and must outlive this one's use of them.
DownloadedReports::DownloadedReports(
    DownloadBar *bar, ScanSession *session, EarningsTab *earnings, StatusLine *status, QObject *parent)
    : QObject(parent)
    , m_bar(bar)
    , m_session(session)
    , m_earnings(earnings)
    , m_status(status)
{
    connect(m_bar, &DownloadBar::importRequested, this,
        [this](const QStringList &paths) { importReports(paths, true); });
}

// To be called once for each PaneDownloads: a second call would connect again, and every file
// would be handled twice.
void DownloadedReports::watch(
    PaneDownloads *downloads, std::function<bool(const QObject *pane)> refuses, const QString &siteRoot)
{
    downloads->setRefusal(std::move(refuses));
    connect(downloads, &PaneDownloads::finished, this, &DownloadedReports::handleDownload);
    // Only the shop's own site may give the panes a file.
    downloads->setSiteRoot(siteRoot);
}

void DownloadedReports::handleDownload(const PaneDownload &download)
{
    m_status->setText(download.message());
    // A failed download is sorted out first, so its path is never examined as a report.
    if (!download.ok || !earnings::isSalesReportFile(download.path)) {
        m_bar->showDownload(download, false);
        return;
    }
    const history::HistoryStore *store = m_session->store();
    // No store and no reason means the history was left off for this run; no store with a reason,
    // or a store that is not open, is a failure and is told with its error below.
    if (!store && m_session->offReason().isEmpty()) {
        m_bar->showText(download.message()
            + u" It is a sales report, but the history is off for this run, so it cannot be imported now: "
              "start the tool with its history and import it with \"Import Sales Reports...\" on the "
              "Earnings tab."_s);
        return;
    }
    if (!store || !store->isOpen()) {
        m_bar->showText(download.message() + u" It is a sales report, but it cannot be imported now: "_s
            + (store ? store->errorString() : m_session->offReason())
            + u" Once the history opens again, import it with \"Import Sales Reports...\" on the Earnings "
              "tab."_s);
        return;
    }
    // Only the shop's own report goes in unasked; one from anywhere else is the user's to look at.
    if (DownloadBar::importsWithoutAsking() && download.fromShop) {
        // Passing false keeps earningsWanted from being emitted: the user pressed nothing, so the
        // window is not asked to change tabs.
        importReports({download.path}, false);
        m_bar->offerAskingAgain(download);
        return;
    }
    m_bar->showDownload(download, true);
}

void DownloadedReports::importReports(const QStringList &paths, bool showEarnings)
{
    // Each file's own line is on the Earnings tab, and only there.
    m_earnings->importFiles(paths);
    // Emitted after the files were handed over, so the tab is asked for only once it has them.
    if (showEarnings)
        emit earningsWanted();
}
