// SPDX-License-Identifier: MIT
#include "scheduledrun.h"

#include "browser/browserprofile.h"
#include "browser/webenginebrowser.h"
#include "cli/batchrun.h"
#include "cli/console.h"
#include "cli/historyopen.h"
#include "history/historyversion.h"
#include "session/notifier.h"
#include "session/soldword.h"
#include "site/siteroot.h"

#include <QCoreApplication>
#include <QProcess>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {

// How often a shop whose profile the window has is looked at again.
constexpr int kRetryMsecs = 2000;

} // namespace

// Matches the folders saved in the daily scan's settings against the list of shops, by folder and
// not by name, so a renamed shop is still found. The shops are scanned in the order of the
// settings. A folder without a shop is told and marks the run as failed, but the other shops are
// still scanned.
ScheduledRun::ScheduledRun(const CommandLine &commandLine, const shops::ShopList &list, QObject *parent)
    : QObject(parent)
    , m_commandLine(commandLine)
    , m_daily(session::DailyScanSettings::load())
    , m_notifier(new session::Notifier(this))
{
    // Single shot, because tryShop starts the timer again each time the lock is refused.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &ScheduledRun::tryShop);
    for (const QString &folder : std::as_const(m_daily.shopFolders)) {
        bool found = false;
        for (const shops::Shop &shop : list.shops()) {
            if (shop.folder == folder) {
                m_shops << shop;
                found = true;
            }
        }
        if (!found) {
            console::printLine(
                u"tallywick: the daily scan covers a shop that is no longer in the list of "
                "shops (its folder \"%1\"); turn the daily scan on again to choose its shops"_s.arg(folder));
            m_failed = true;
        }
    }
    connect(m_notifier, &session::Notifier::done, this, [](bool shown, const QString &why) {
        if (!shown)
            console::printLine(u"tallywick: no word on the desktop: %1"_s.arg(why));
    });
    connect(m_notifier, &session::Notifier::openChosen, this, &ScheduledRun::openWindow);
    // Once finish() has handed over a notice, the exit is requested from here, so the run stays
    // alive until the notifier has finished with it.
    connect(m_notifier, &session::Notifier::finished, this, [this] { emit exitRequested(m_failed ? 1 : 0); });
}

ScheduledRun::~ScheduledRun()
{
    // A run that ends in the middle of a shop still holds its browser, profile and lock; they go
    // in the same order as after a finished shop.
    letGoOfShop();
}

void ScheduledRun::start()
{
    if (!m_daily.on) {
        console::printLine(u"tallywick: the daily scan is off; tallywick --daily-scan on turns it on"_s);
        emit exitRequested(1);
        return;
    }
    nextShop();
}

void ScheduledRun::nextShop()
{
    // The index starts at -1, so the first call takes shop 0. With two shops the third call
    // reaches 2 and finishes; with no shops the first call does.
    if (++m_index >= m_shops.size()) {
        finish();
        return;
    }
    m_saidWaiting = false;
    // Only the lock object is made here; tryShop takes the lock, at once or on a later try.
    m_lock = std::make_unique<shops::ProfileLock>(m_shops.at(m_index).profileStoragePath());
    tryShop();
}

void ScheduledRun::tryShop()
{
    const shops::Shop &shop = m_shops.at(m_index);
    if (!m_lock->tryLock()) {
        // The window reads through this profile: two programs on it would lose the sign-in.
        if (!m_saidWaiting)
            console::printLine(u"shop \"%1\": the window is open on this shop (process %2); the daily scan "
                               "waits until it lets go"_s.arg(shop.name)
                                   .arg(m_lock->holder()));
        // Keeps the message to one a shop, however often the timer tries again.
        m_saidWaiting = true;
        m_retry.start(kRetryMsecs);
        return;
    }
    scanShop();
}

void ScheduledRun::scanShop()
{
    const shops::Shop &shop = m_shops.at(m_index);
    // A copy, so what is set for this shop does not carry over to the next. What is not set here,
    // such as the page time limit, stays as given on the command line.
    CommandLine cl = m_commandLine;
    cl.mode = CommandLine::Mode::Batch;
    cl.shop = shop;
    cl.shopName = shop.name;
    cl.SiteRoot = shop.siteRoot.isEmpty() ? defaultSiteRoot() : shop.siteRoot;
    cl.scans = allCategories();
    cl.scan = cl.scans.first();
    cl.includePrivate = m_daily.includePrivate;
    cl.exportPath.clear();
    cl.changesPath.clear();
    cl.saveTextsFolder.clear();
    cl.historyPath = shop.historyPath();
    // The profile comes before the browser that is built on it, and has to outlive it.
    m_profile.reset(createBrowserProfile({shop.profileName(), shop.profileStoragePath(), shop.cachePath()}));
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_store = historyopen::openAt(cl.historyPath, history::needsMigration(cl.historyPath));
    m_browser = std::make_unique<WebEngineBrowser>(m_profile.get());
    m_browser->setUnattended(true);
    m_browser->setLoadTimeLimit(std::chrono::seconds(cl.pageTimeLimitSeconds));
    m_browser->view()->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    m_run = std::make_unique<BatchRun>(cl, m_browser.get(), m_store.get());
    m_run->setProgressLines(false);
    connect(m_run.get(), &BatchRun::scanDone, this, &ScheduledRun::handleScanDone);
    // Queued, because handleShopDone destroys the BatchRun that sends this signal; a direct call
    // would delete it while it is still emitting. scanDone can be direct, as its handler keeps the
    // run.
    connect(m_run.get(), &BatchRun::exitRequested, this, &ScheduledRun::handleShopDone, Qt::QueuedConnection);
    m_run->start();
}

void ScheduledRun::handleScanDone(Category category, const ScanSaved &saved, qsizetype works)
{
    const shops::Shop &shop = m_shops.at(m_index);
    const QString caption = categoryCaption(category);
    // A scan that was not saved fails the run's exit status, but the shop goes on with its other
    // categories.
    if (!saved.ok()) {
        console::printLine(u"shop \"%1\": %2: %3 works, not saved to history: %4"_s.arg(shop.name, caption)
                               .arg(works)
                               .arg(saved.result.errorString));
        m_failed = true;
        return;
    }
    const history::Comparison changes = m_run->session()->changesSincePrevious(saved, m_daily.includePrivate);
    QString since = u"the first scan of %1"_s.arg(caption);
    // Without an earlier scan to compare with, the line keeps the "first scan" words set above.
    if (changes.ok) {
        const session::CategorySales sales = session::salesOf(changes);
        since = u"%1 sold since scan %2"_s.arg(sales.sales).arg(changes.earlier.number);
        // New works alone also earn a line but add nothing to m_sold. With 0 sales and 2 new works
        // the line is kept, and finish() shows it only if something sold elsewhere in the run.
        if (sales.sales > 0 || sales.newWorks > 0) {
            const QString line = session::salesLine(sales, m_run->session()->now().date());
            m_soldLines << (m_shops.size() > 1 ? u"%1, %2"_s.arg(shop.name, line) : line);
            m_sold += sales.sales;
        }
    }
    console::printLine(
        u"shop \"%1\": %2: %3 works, %4"_s.arg(shop.name, saved.result.message()).arg(works).arg(since));
}

void ScheduledRun::handleShopDone(int code)
{
    if (code != 0) {
        m_failed = true;
        // Only the first shop that stopped is named in the notice; later ones just count as
        // failed. The reason is read now because letGoOfShop destroys m_run.
        if (m_stoppedShop.isEmpty()) {
            m_stoppedShop = m_shops.at(m_index).name;
            m_stopLine = m_run->failure();
        }
    }
    letGoOfShop();
    // A shop that stopped does not end the run; the next one still gets its turn.
    nextShop();
}

void ScheduledRun::letGoOfShop()
{
    // The pane, then its profile (which writes its cookies as it goes), then the lock.
    m_run.reset();
    m_browser.reset();
    m_profile.reset();
    m_store.reset();
    // Null until the first nextShop, as when the daily scan is off and only the destructor comes
    // here.
    if (m_lock)
        m_lock->unlock();
}

void ScheduledRun::finish()
{
    // Nothing sold and nothing stopped: nothing to say.
    if (!m_daily.notify || (m_sold == 0 && m_stoppedShop.isEmpty())) {
        // The status can be 1 without a notice: a shop gone from the list or a scan not saved sets
        // m_failed but names no stopped shop.
        emit exitRequested(m_failed ? 1 : 0);
        return;
    }
    session::Notice notice;
    QStringList body;
    // A stopped shop takes the summary even when something sold. The body then gives the reason
    // first and the sold lines after it.
    if (!m_stoppedShop.isEmpty()) {
        notice.summary = u"The daily scan of \"%1\" stopped"_s.arg(m_stoppedShop);
        QString why = m_stopLine;
        if (why.startsWith(u"tallywick: "_s))
            why = why.mid(11);
        // The prefix is 11 characters long with its space, so "tallywick: no answer" becomes "no
        // answer".
        body << why;
        notice.urgent = true;
        notice.openShop = m_stoppedShop;
    } else {
        notice.summary = m_sold == 1 ? u"1 sale"_s : u"%1 sales"_s.arg(m_sold);
    }
    if (m_sold > 0)
        body << m_soldLines;
    notice.body = body.join(u'\n');
    m_notifier->notify(notice);
}

void ScheduledRun::openWindow(const QString &shopName)
{
    QProcess window;
    window.setProgram(session::programPath());
    window.setArguments({u"--shop"_s, shopName});
    // The run itself needs no display; the window does, on the desktop's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.value(u"QT_QPA_PLATFORM"_s) == u"offscreen")
        env.remove(u"QT_QPA_PLATFORM"_s);
    window.setProcessEnvironment(env);
    // Detached, so the window lives on after this run has exited and the local QProcess is gone.
    if (!window.startDetached())
        console::printLine(u"tallywick: the window could not be started: %1"_s.arg(window.errorString()));
}

int runScheduled(const CommandLine &commandLine, const shops::ShopList &list)
{
    ScheduledRun run(commandLine, list);
    // QCoreApplication::exit does nothing before the event loop runs. The timer below starts the
    // run inside the loop, and the queued connection lets the emitting method return before the
    // exit is handled.
    QObject::connect(&run, &ScheduledRun::exitRequested, qApp, &QCoreApplication::exit, Qt::QueuedConnection);
    QTimer::singleShot(0, &run, &ScheduledRun::start);
    return QCoreApplication::exec();
}
